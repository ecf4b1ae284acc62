// Runs the real program with some of its folders read-only, as on a home
// mounted read-only: for the superuser (whom permissions do not stop) the
// folders are bound read-only in a private mount namespace that only the
// run sees; for anyone else their write permission is taken away. Either
// way, once a text shows in the program's output, the folders can be made
// writable again while the program runs on.
//
// The run is kept by a process of its own, forked from the test: the
// namespace (or the permissions) are set up there, the program is started
// from there, and it watches the output and frees the folders. What it saw
// comes back in a small file.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/GameProgram.h"

class ReadOnlyRun {
public:
    struct Result {
        // Whether the folders could be made read-only at all (a superuser
        // without the right to make a mount namespace cannot): when not,
        // the program was not run and `why` says why.
        bool possible = false;
        std::string why;
        GameProgram::Run run;
        // The text to wait for showed, and the folders were made writable
        // while the program still ran.
        bool freedWhileRunning = false;
    };

    // The system's reason a save in a read-only folder fails with.
    static std::string refusal()
    {
        return ::geteuid() == 0 ? "Read-only file system" : "Permission denied";
    }

    // Runs the program as GameProgram::play does, its input the text (a
    // file "<name>.txt" in the program's folder), with the folders
    // read-only; when `freeOnceSaid` is not empty they are made writable
    // as soon as the output holds it. The guard bounds the run as in
    // GameProgram::wait.
    static Result play(const GameProgram& program, const std::string& name, const std::string& input,
                       std::vector<std::string> settings, const std::vector<std::string>& folders,
                       const std::string& freeOnceSaid, std::chrono::seconds guard)
    {
        const std::string inputFile = program.folder() + "/" + name + ".txt";
        std::ofstream(inputFile) << input;
        settings.push_back("KB2_INPUT_FILE=" + inputFile);
        const std::string log = program.folder() + "/" + name + ".log";
        const std::string outcome = program.folder() + "/" + name + ".outcome";
        ::unlink(outcome.c_str());
        pid_t keeper = ::fork();
        if (keeper == 0)
            keep(program, settings, folders, freeOnceSaid, guard, log, outcome);
        Result result;
        if (keeper < 0) {
            result.why = "no process could be made";
            return result;
        }
        int status = 0;
        ::waitpid(keeper, &status, 0);
        std::ifstream in(outcome);
        std::string state;
        in >> state;
        if (state == "run") {
            result.possible = true;
            int freed = 0;
            in >> result.run.status >> freed;
            result.freedWhileRunning = freed != 0;
            result.run.output = GameProgram::readFile(log);
        } else {
            std::getline(in >> std::ws, result.why);
            if (result.why.empty())
                result.why = "the keeper of the run ended with status " + std::to_string(status);
        }
        return result;
    }

private:
    // The keeping process: never returns.
    [[noreturn]] static void keep(const GameProgram& program, const std::vector<std::string>& settings,
                                  const std::vector<std::string>& folders, const std::string& freeOnceSaid,
                                  std::chrono::seconds guard, const std::string& log, const std::string& outcome)
    {
        const bool superuser = ::geteuid() == 0;
        if (superuser) {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                fail(outcome, std::string("no private mount namespace: ") + std::strerror(errno));
            for (const std::string& folder : folders) {
                if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                    ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                    fail(outcome, "'" + folder + "' could not be bound read-only: " + std::strerror(errno));
            }
        }
        std::vector<mode_t> modes;
        for (const std::string& folder : folders) {
            struct stat st;
            modes.push_back(::stat(folder.c_str(), &st) == 0 ? st.st_mode & 07777 : 0755);
        }
        if (!superuser) {
            for (const std::string& folder : folders) {
                if (::chmod(folder.c_str(), 0555) != 0)
                    fail(outcome, "'" + folder + "' could not be made read-only: " + std::strerror(errno));
            }
        }
        bool writable = false;
        auto makeWritable = [&] {
            if (writable)
                return;
            writable = true;
            for (std::size_t i = 0; i < folders.size(); ++i) {
                if (superuser)
                    ::umount2(folders[i].c_str(), MNT_DETACH);
                else
                    ::chmod(folders[i].c_str(), modes[i]);
            }
        };
        const pid_t child = program.start(settings, log);
        bool freed = false;
        int status = 0;
        bool ended = child <= 0;
        const auto deadline = std::chrono::steady_clock::now() + guard * GameProgram::GUARD_SCALE;
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(child, &status, WNOHANG) == child) {
                ended = true;
                break;
            }
            if (!freeOnceSaid.empty() && !freed &&
                GameProgram::readFile(log).find(freeOnceSaid) != std::string::npos) {
                makeWritable();
                // Still running once free: the rest of the run saw the
                // folders writable.
                freed = ::waitpid(child, &status, WNOHANG) == 0;
                if (!freed) {
                    ended = true;
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended && child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        makeWritable();
        const int code = ended && child > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ofstream(outcome) << "run " << code << " " << (freed ? 1 : 0) << "\n";
        ::_exit(0);
    }

    [[noreturn]] static void fail(const std::string& outcome, const std::string& why)
    {
        std::ofstream(outcome) << "not " << why << "\n";
        ::_exit(0);
    }
};
