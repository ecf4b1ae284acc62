/*
 * Reads and writes the story stage and the scrapbook page globals for the bonus rounds;
 * turnScrapbookTo keeps the replaced page as the previous one.
 */
#include "game/round/BonusProgress.h"

#include "game/hub/DialogScrapbook.h"
#include "game/hub/StoryStage.h"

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
    g_ScrapbookPreviousPage = g_ScrapbookPage;
    g_ScrapbookPage = page;
}

int32_t scrapbookPage()
{
    return g_ScrapbookPage;
}

int32_t previousScrapbookPage()
{
    return g_ScrapbookPreviousPage;
}

} // namespace BonusProgress
