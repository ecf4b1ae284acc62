#include "game/round/BonusProgress.h"

#include "game/hub/StoryStage.h"

// GAP: the scrapbook's pages belong to DialogScrapbook (the hub's
// scrapbook); until it is in the game they are kept here.
namespace {
int32_t s_page = 0;
int32_t s_previousPage = 0;
} // namespace

namespace BonusProgress {

int32_t storyStage()
{
    return g_VignetteStage;
}

void setStoryStage(int32_t stage)
{
    g_VignetteStage = stage;
}

void turnScrapbookTo(int32_t page)
{
    s_previousPage = s_page;
    s_page = page;
}

int32_t scrapbookPage()
{
    return s_page;
}

int32_t previousScrapbookPage()
{
    return s_previousPage;
}

} // namespace BonusProgress
