// Debug output: to standard error, or to a hook that tests install.
#include <cstdio>
#include <mutex>

#include "platform/kernel32/LayerSupport.h"
#include "platform/kernel32/kernel32.h"

namespace {

std::mutex g_hookMutex;
Kb2DebugOutputHook g_hook = nullptr;
void* g_hookContext = nullptr;

} // namespace

Kb2DebugOutputHook Kb2SetDebugOutputHook(Kb2DebugOutputHook hook, void* context)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    Kb2DebugOutputHook previous = g_hook;
    g_hook = hook;
    g_hookContext = context;
    return previous;
}

void WINAPI OutputDebugStringA(LPCSTR text)
{
    if (!text)
        return;
    std::lock_guard<std::mutex> lock(g_hookMutex);
    if (g_hook) {
        g_hook(text, g_hookContext);
        return;
    }
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void WINAPI OutputDebugStringW(LPCWSTR text)
{
    if (!text)
        return;
    OutputDebugStringA(kb2layer::wideToUtf8(text).c_str());
}
