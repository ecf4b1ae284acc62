// The hub's game-wide values, shared by the attic, the round launcher, the
// scrapbook, the vignettes and the round scenes. They live for the whole run
// and are never saved with the player.
#pragma once

#include <cstdint>

#include "engine/core/UTF8String.h"

// The story's vignette stage: 0 none, 1 to 3 the opening pictures, 4 to 7 the
// closing pictures, 8 the end of the closing pictures, 9 the story completed.
// It starts at 0; the attic sets it to 9 or 0 from the player's game-completed
// flag each time it is entered.
extern int32_t g_VignetteStage;
// The location code of the round to launch ("UNK" for a brand-new player).
extern Kb2::UTF8String g_CurrentContainerCode;
// The round digit of the round to launch (1 to 5; 0 before any selection).
extern int32_t g_RoundToPlay;
// Set when the attic must refresh its keepsakes and titles on its next update.
extern bool g_AtticRefresh;
// Set when the scrapbook closes because a round is being launched from it.
extern bool g_ClosingForPlay;

// Story-stage names used by the vignettes and the round scenes.
enum StoryStage : int32_t {
    STORY_NONE = 0,
    STORY_OPENING_1 = 1,
    STORY_OPENING_2 = 2,
    STORY_OPENING_3 = 3,
    STORY_CLOSING_1 = 4,
    STORY_CLOSING_2 = 5,
    STORY_CLOSING_3 = 6,
    STORY_CLOSING_4 = 7,
    STORY_CLOSING_END = 8,
    STORY_COMPLETED = 9,
};
