#include "game/hub/StoryStage.h"

int32_t g_VignetteStage = 1;
int32_t& StoryStage = g_VignetteStage;
