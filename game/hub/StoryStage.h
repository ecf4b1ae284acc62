// The story's stage, one value for the whole game (main thread only): 0 no
// vignette yet, 1 to 3 the opening pictures, 4 to 7 the closing pictures, 8
// the end of the closing pictures, 9 the story completed. The hub, the
// vignettes and the round scenes read and write it under either name.
#pragma once

#include <cstdint>

extern int32_t g_VignetteStage;
// The same value.
extern int32_t& StoryStage;
