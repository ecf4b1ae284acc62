/*
 * Defines the hub's game-wide values; StoryStage is bound to g_VignetteStage, so both names share
 * one variable.
 */
#include "game/hub/StoryStage.h"

int32_t g_VignetteStage = VIGNETTE_NONE;
int32_t& StoryStage = g_VignetteStage;
Kb2::UTF8String g_CurrentContainerCode;
int32_t g_RoundToPlay = 0;
bool g_AtticRefresh = false;
bool g_ClosingForPlay = false;
