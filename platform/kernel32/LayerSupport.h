// Helpers shared by the folders of the system layer (not for engine code):
// the table of handles, the UTF-8/UTF-32 codec, and the mapping of a
// system-style path onto the file system.
#pragma once

#include <time.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/kernel32/WinTypes.h"

namespace kb2layer {

// Base of every object a HANDLE refers to (files, events, mutexes, threads,
// searches). Handles are never reused within a run.
class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Waits for the object as WaitForSingleObject does.
    virtual DWORD wait(DWORD milliseconds);
};

HANDLE registerHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> lookupHandle(HANDLE handle);
bool releaseHandle(HANDLE handle);

template <typename T>
std::shared_ptr<T> lookup(HANDLE handle)
{
    return std::dynamic_pointer_cast<T>(lookupHandle(handle));
}

// A hook that tests install in place of a system service (debug output,
// message boxes, key state, the shell's opener), with its context.
template <typename Hook>
class HookSlot {
public:
    // Installs the hook (null: none) and answers the one installed before.
    Hook install(Hook hook, void* context)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Hook previous = m_hook;
        m_hook = hook;
        m_context = context;
        return previous;
    }

    // The hook installed now (null when none) and its context.
    Hook current(void*& context)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        context = m_context;
        return m_hook;
    }

    // Runs call(hook, context) while holding the slot, so that calls do not
    // overlap and the hook is not replaced while it runs; false, without a
    // call, when no hook is installed.
    template <typename Call>
    bool callLocked(Call call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_hook)
            return false;
        call(m_hook, m_context);
        return true;
    }

private:
    std::mutex m_mutex;
    Hook m_hook = nullptr;
    void* m_context = nullptr;
};

// Waits on `cv` until `ready()` holds or the time is up (INFINITE: no
// limit); true when ready.
template <typename Ready>
bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD milliseconds, Ready ready)
{
    if (milliseconds == INFINITE) {
        cv.wait(lock, ready);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
}

// UTF-8 <-> UTF-32. Invalid input becomes U+FFFD; decoding reports whether
// the input was valid.
std::u32string decodeUtf8(const char* bytes, size_t length, bool* valid = nullptr);
void appendUtf8(std::string& out, char32_t codePoint);
std::string wideToUtf8(const wchar_t* text);
std::wstring utf8ToWide(const std::string& text);

// Turns a path as the engine gives it into one for the file system:
// backslashes become "/", and when the path does not exist with its exact
// case, each part is looked up in its folder without regard to (ASCII)
// case. Parts that match nothing are kept as given, so a path for a file
// that is yet to be made keeps its new name.
std::string nativePath(const std::string& path);

// Whether two names are equal without regard to (ASCII) case.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// A file system time as a FILETIME: 100-nanosecond steps since 1601-01-01
// (0 for a time before then).
void toFileTime(const struct timespec& time, FILETIME& out);

// The user's home folder: $HOME when it is an absolute path, else the home
// folder of the user's entry in the password database when that is one;
// else empty text.
std::string homeFolder();

// A per-user folder as the XDG base directory rules name it: the variable's
// value when it is an absolute path (a relative or empty value is ignored),
// else the folder below the home folder (for example ".config"), else empty
// text. Every per-user folder of the layer ($XDG_DATA_HOME, $XDG_CONFIG_HOME,
// $XDG_CACHE_HOME) is found here.
std::string userFolder(const char* variable, const char* belowHome);

// Current time of the monotonic clock in milliseconds and nanoseconds.
uint64_t monotonicMilliseconds();
uint64_t monotonicNanoseconds();

// Sets the calling thread's error code from an errno value.
void setLastErrorFromErrno(int error);

} // namespace kb2layer
