// The table of the sixteen container codes: index 0 to 11 are the story
// locations 1 to 12, index 12 to 15 the bonus locations 13 to 16. A code
// matches only when it equals an entry exactly. The blitz best-time tables
// use the same order.
#pragma once

#include <string>

constexpr int CONTAINER_CODE_COUNT = 16;
constexpr int STORY_LOCATION_COUNT = 12;

extern const char* const ContainerCodes[CONTAINER_CODE_COUNT];

// The index of the code in the table, or -1 when no entry equals it.
int containerCodeIndex(const std::string& code);

// The resource section of the location at that index: the code itself
// ("LEM", ..., "BOO"), the name the round's scene description gives as its
// section and the one a round unloads when it is left; empty outside the
// table.
std::string locationSectionName(int index);
