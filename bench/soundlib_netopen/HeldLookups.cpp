#include "bench/soundlib_netopen/HeldLookups.h"

#include "tests/platform/ws2_32/TestResolver.h"

void HoldLookups()
{
    TestResolver::instance().install(0, TestResolver::address(127, 0, 0, 1), true);
}

void ReleaseLookups()
{
    TestResolver::instance().uninstall();
}
