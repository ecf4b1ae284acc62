// The hub's game-wide values, shared by the attic, the round launcher, the
// scrapbook, the vignettes and the round scenes (main thread only). They live
// for the whole run and are never saved with the player.
#pragma once

#include <cstdint>

#include "engine/core/UTF8String.h"

// The story's stage, one value for the whole game: 0 no vignette yet, 1 to 3
// the opening pictures, 4 to 7 the closing pictures, 8 the end of the closing
// pictures, 9 the story completed. It starts at 0; the attic sets it to 9 or
// 0 from the player's game-completed flag each time it is entered. The hub,
// the vignettes and the round scenes read and write it under either name.
extern int32_t g_VignetteStage;
// The same value.
extern int32_t& StoryStage;
// The location code of the round to launch ("UNK" for a brand-new player).
extern Kb2::UTF8String g_CurrentContainerCode;
// The round digit of the round to launch (1 to 5; 0 before any selection).
extern int32_t g_RoundToPlay;
// Set when the attic must refresh its keepsakes and titles on its next update.
extern bool g_AtticRefresh;
// Set when the scrapbook closes because a round is being launched from it.
extern bool g_ClosingForPlay;

// The stages by name.
enum : int32_t {
    VIGNETTE_NONE = 0,
    VIGNETTE_OPENING_1 = 1,
    VIGNETTE_OPENING_2 = 2,
    VIGNETTE_OPENING_3 = 3,
    VIGNETTE_CLOSING_1 = 4,
    VIGNETTE_CLOSING_2 = 5,
    VIGNETTE_CLOSING_3 = 6,
    VIGNETTE_CLOSING_4 = 7,
    VIGNETTE_CLOSING_END = 8,
    VIGNETTE_COMPLETED = 9,
};
