#include <cstdio>

#include "platform/kernel32/WinTypes.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    std::puts("Vellumore5Main");
    return 0;
}
