// Named pipes for tests of code that must never open one to read it, with a
// guard that keeps such a test from hanging when the code regresses: a
// reader of a pipe with no writer waits in its open (and, once a writer
// came, in its read) for ever. While the code under test runs, the guard
// looks for a reader at each pipe (opening it to write without waiting
// succeeds only when something has it open to read); when one is there it
// opens the pipe to write and closes it again at once, which lets the
// reader go on with nothing read. So the code always ends, and a regression
// shows in the test's checks (what was told, whether the pipe is still
// there), never as a test that does not end.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

// Makes a named pipe at the path; false when it could not be made.
inline bool makePipe(const std::string& path)
{
    return ::mkfifo(path.c_str(), 0600) == 0;
}

inline bool isPipe(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// Lets go whatever reads the pipes while running() holds; returns how many
// times a reader was found (which need not be 0 for code that only looks:
// a non-blocking open that is closed again at once may be seen).
inline int letPipeReadersGo(const std::vector<std::string>& pipes, const std::function<bool()>& running)
{
    int found = 0;
    while (running()) {
        for (const std::string& pipe : pipes) {
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ++found;
                ::close(fd);
            }
        }
        // A pause between looks, not a measure: the loop ends on its event.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return found;
}

// Runs the call on a thread of its own beside the pipes' guard; returns
// when it has ended.
inline void runBesidePipes(const std::vector<std::string>& pipes, const std::function<void()>& call)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        call();
        done = true;
    });
    letPipeReadersGo(pipes, [&] { return !done.load(); });
    worker.join();
}

} // namespace TestSupport
