// Opening web addresses and documents through the desktop's opener.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "platform/kernel32/LayerSupport.h"
#include "platform/shell32/shell32.h"

extern char** environ;

namespace {

kb2layer::HookSlot<Kb2ShellLaunchHook> g_hook;

const char kOpener[] = "xdg-open";

HINSTANCE result(intptr_t code)
{
    return reinterpret_cast<HINSTANCE>(code);
}

// An http:// or https:// address with something after the scheme and no
// blank or control character anywhere.
bool isWebAddress(const char* address)
{
    const std::string_view text(address);
    size_t schemeLength;
    if (kb2layer::equalsIgnoringAsciiCase(text.substr(0, 7), "http://"))
        schemeLength = 7;
    else if (kb2layer::equalsIgnoringAsciiCase(text.substr(0, 8), "https://"))
        schemeLength = 8;
    else
        return false;
    if (address[schemeLength] == '\0')
        return false;
    for (const char* c = address; *c; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte <= 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

// Runs the opener with the address; false when it could not be started.
bool launch(const std::string& address)
{
    const char* arguments[] = {kOpener, address.c_str(), nullptr};
    BOOL started = FALSE;
    if (g_hook.callLocked([&](Kb2ShellLaunchHook hook, void* context) { started = hook(arguments, context); }))
        return started != FALSE;
    pid_t child = 0;
    if (posix_spawnp(&child, kOpener, nullptr, nullptr, const_cast<char* const*>(arguments), environ) != 0)
        return false;
    // Reaped in the background, so that no finished opener lingers.
    std::thread([child]() {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace

Kb2ShellLaunchHook Kb2SetShellLaunchHook(Kb2ShellLaunchHook hook, void* context)
{
    return g_hook.install(hook, context);
}

HINSTANCE WINAPI ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT)
{
    if ((verb && std::strcmp(verb, "open") != 0) || (parameters && parameters[0] != '\0'))
        return result(SE_ERR_NOASSOC);
    if (!file || file[0] == '\0')
        return result(SE_ERR_FNF);

    std::string address;
    if (isWebAddress(file)) {
        address = file;
    } else if (std::strstr(file, "://")) {
        return result(SE_ERR_ACCESSDENIED);
    } else {
        std::string path = file;
        if (path[0] != '/' && directory && directory[0] != '\0')
            path = std::string(directory) + "/" + path;
        char resolved[PATH_MAX];
        struct stat info;
        if (!realpath(path.c_str(), resolved) || stat(resolved, &info) != 0)
            return result(SE_ERR_FNF);
        // Absolute, so the opener never reads it as one of its options.
        address = resolved;
    }
    return launch(address) ? result(42) : result(SE_ERR_NOASSOC);
}
