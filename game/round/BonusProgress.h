// The hub's game-wide values that the end of a bonus round changes: the
// story stage and the scrapbook's current and previous page.
#pragma once

#include <cstdint>

namespace BonusProgress {

int32_t storyStage();
void setStoryStage(int32_t stage);
// The scrapbook's previous page becomes its current one, and the current
// one the page given.
void turnScrapbookTo(int32_t page);
int32_t scrapbookPage();
int32_t previousScrapbookPage();

} // namespace BonusProgress
