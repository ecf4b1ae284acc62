/*
 * Keeps the running flag in an atomic and the name behind a mutex, so both may be read and set
 * from any thread.
 */
#include "engine/core/ApplicationGlobals.h"

#include <atomic>
#include <mutex>

namespace Kb2 {

namespace {

std::atomic<bool> g_running{true};

std::mutex& nameMutex()
{
    // Never freed, so these survive static destruction, and calls made during it still find them.
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::string& nameStorage()
{
    static std::string* name = new std::string("<untitled>");
    return *name;
}

} // namespace

bool isApplicationRunning()
{
    return g_running.load();
}

void setApplicationRunning(bool running)
{
    g_running.store(running);
}

std::string getApplicationName()
{
    std::lock_guard<std::mutex> lock(nameMutex());
    return nameStorage();
}

void setApplicationName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(nameMutex());
    nameStorage() = name;
}

} // namespace Kb2
