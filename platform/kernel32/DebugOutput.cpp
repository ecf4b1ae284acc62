// Debug output: to standard error, or to a hook that tests install.
#include <cstdio>

#include "platform/kernel32/LayerSupport.h"
#include "platform/kernel32/kernel32.h"

namespace {

// Holds the installed hook and its context; with none installed, text goes to standard error.
kb2layer::HookSlot<Kb2DebugOutputHook> g_hook;

} // namespace

Kb2DebugOutputHook Kb2SetDebugOutputHook(Kb2DebugOutputHook hook, void* context)
{
    return g_hook.install(hook, context);
}

void WINAPI OutputDebugStringA(LPCSTR text)
{
    if (!text)
        return;
    // When the slot reports that a hook ran, nothing goes to standard error.
    if (g_hook.callLocked([text](Kb2DebugOutputHook hook, void* context) { hook(text, context); }))
        return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void WINAPI OutputDebugStringW(LPCWSTR text)
{
    if (!text)
        return;
    // Wide text is turned into UTF-8 and goes the same way as narrow text.
    OutputDebugStringA(kb2layer::wideToUtf8(text).c_str());
}
