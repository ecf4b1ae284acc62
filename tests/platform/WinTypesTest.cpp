/*
 * Checks that DWORD, WORD and HANDLE have the sizes Windows code relies on.
 */
#include <gtest/gtest.h>

#include "platform/kernel32/WinTypes.h"

TEST(WinTypes, FixedWidths)
{
    EXPECT_EQ(sizeof(DWORD), 4u);
    EXPECT_EQ(sizeof(WORD), 2u);
    EXPECT_EQ(sizeof(HANDLE), sizeof(void*));
}
