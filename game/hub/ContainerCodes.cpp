/*
 * Maps the sixteen container codes to table indices and back, giving -1 or an empty string outside
 * the table.
 */
#include "game/hub/ContainerCodes.h"

const char* const ContainerCodes[CONTAINER_CODE_COUNT] = {"LEM", "BIK", "ICE", "REC", "LOC", "NEW", "DRI", "DOR",
                                                          "SUM", "CUR", "BAR", "CUB", "COR", "TOO", "JUN", "BOO"};

int containerCodeIndex(const std::string& code)
{
    // A linear search that compares whole strings exactly, case included.
    for (int i = 0; i < CONTAINER_CODE_COUNT; ++i) {
        if (code == ContainerCodes[i])
            return i;
    }
    return -1;
}

std::string locationSectionName(int index)
{
    if (index < 0 || index >= CONTAINER_CODE_COUNT)
        return std::string();
    return ContainerCodes[index];
}
