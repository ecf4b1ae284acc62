// Starts the real program headless on its data folder (the game on the
// repository's data/, the showcase on examples/showcase/data) or on a copy
// of a data folder, as a person would run it, with a user of its own: its
// registry ($XDG_CONFIG_HOME), save folder ($XDG_DATA_HOME), lock folder
// ($XDG_RUNTIME_DIR), caches and home all lie in one fresh temporary folder,
// removed with this object. Every test that starts the program goes through
// here (or calls prepareEnvironment() in its own child process), so no test
// run touches the files of the person running the tests.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempFolder.h"

// The engine's showcase data, which the end-to-end tests run on copies of.
// Tests name the folder only through this function.
inline std::string showcaseDataFolder()
{
    return std::string(KB2_SOURCE_DIR) + "/examples/showcase/data";
}

// The game's own data folder in the repository, with its closing slash,
// which the data tests read.
inline const std::string GAME_DATA = KB2_SOURCE_DIR "/data/";

// Whether the tests (and so the program) are built with the thread checker.
#if defined(__SANITIZE_THREAD__)
#define KB2_TESTS_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KB2_TESTS_UNDER_TSAN 1
#endif
#endif

class GameProgram {
public:
#ifdef KB2_TESTS_UNDER_TSAN
    static constexpr int GUARD_SCALE = 20;
#else
    static constexpr int GUARD_SCALE = 1;
#endif
    struct Run {
        int status = -1; // exit status; -1 when it did not end by itself
        std::string output;
    };

    // The programs, relative to the build folder.
    static constexpr const char* GAME = "bin/Vellumore5Main";
    static constexpr const char* SHOWCASE = "showcase/bin/Showcase";

    // The names the programs' manifests give them ("gameid"), which name
    // their settings key, save folder and single-instance lock.
    static constexpr const char* GAME_NAME = "Vellumore5";
    static constexpr const char* SHOWCASE_NAME = "Kb2Showcase";

    explicit GameProgram(const char* program = GAME)
        : m_program(std::string(KB2_BINARY_DIR) + "/" + program),
          m_name(std::string(program) == SHOWCASE ? SHOWCASE_NAME : GAME_NAME),
          m_folder("kb2-e2e-")
    {
        std::error_code ignored;
        for (const std::string& sub : {configHome(), dataHome(), cacheHome(), lockFolder()})
            std::filesystem::create_directories(sub, ignored);
    }
    // Under the thread checker a report of any run, also of one whose
    // status and output the test does not look at, fails the test here.
    ~GameProgram() { expectNoThreadReports(); }
    GameProgram(const GameProgram&) = delete;
    GameProgram& operator=(const GameProgram&) = delete;

    // Makes a copy of the data folder at `to` (a folder of its own inside
    // this object's folder) and has the next runs start the program from
    // there: the program file is linked (or copied) into the copy, so that
    // the copy is the first data folder the program finds. False when
    // something could not be copied.
    bool runOnCopyOf(const std::string& dataFolder, const std::string& to)
    {
        std::error_code error;
        std::filesystem::copy(dataFolder, to, std::filesystem::copy_options::recursive, error);
        if (error)
            return false;
        return placeProgramIn(to);
    }

    // Has the next runs start the program from a link (or copy) of the
    // program file in that folder: the program takes the folder as its data
    // folder when it holds the manifest.
    bool placeProgramIn(const std::string& folder)
    {
        const std::string placed = folder + "/" + std::filesystem::path(m_program).filename().string();
        std::error_code error;
        std::filesystem::create_hard_link(m_program, placed, error);
        if (error) {
            error.clear();
            std::filesystem::copy_file(m_program, placed, error);
        }
        if (error)
            return false;
        m_program = placed;
        return true;
    }

    // The folder the next runs start in (by default the tests' own).
    void setStartFolder(const std::string& folder) { m_startFolder = folder; }

    // False when the program is not built or the folder could not be made.
    bool ready() const { return !folder().empty() && std::filesystem::exists(m_program); }
    const std::string& program() const { return m_program; }
    // The temporary folder; tests may put their input files here.
    const std::string& folder() const { return m_folder.path(); }
    std::string configHome() const { return m_folder / "config"; }
    std::string dataHome() const { return m_folder / "data"; }
    std::string cacheHome() const { return m_folder / "cache"; }
    std::string lockFolder() const { return m_folder / "run"; }
    // Where the program keeps its settings and its players and scores, and
    // the lock it holds while it runs.
    const std::string& name() const { return m_name; }
    std::string registryFile() const { return configHome() + "/Software/Brackwater/" + m_name + "/.registry"; }
    std::string saveFolder() const { return dataHome() + "/Brackwater/Games/" + m_name; }
    std::string lockFile() const { return lockFolder() + "/kb2-mutex-" + m_name + ".lock"; }

    std::string registryText() const { return readFile(registryFile()); }

    // Sets up the calling process's environment for the program: headless,
    // no played-back input or frame limit, and this object's user folders;
    // then the settings ("NAME=VALUE", applied last, so they may override).
    // Meant for a child process between fork and exec.
    void prepareEnvironment(const std::vector<std::string>& settings = {}) const
    {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("KB2_HEADLESS", "1", 1);
        ::unsetenv("KB2_QUIT_AFTER_FRAMES");
        ::unsetenv("KB2_INPUT_FILE");
        ::unsetenv("KB2_SCREENSHOT");
        ::unsetenv("KB2_FRAME_MS");
        ::setenv("HOME", folder().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
        ::setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
        ::setenv("XDG_CACHE_HOME", cacheHome().c_str(), 1);
        // A lock folder of its own: a copy that runs elsewhere on the
        // machine does not turn this one away.
        ::setenv("XDG_RUNTIME_DIR", lockFolder().c_str(), 1);
#ifdef KB2_TESTS_UNDER_TSAN
        // The checker's reports go to files of their own in this object's
        // folder ("thread-check.<process id>"), beside the options given.
        const char* given = std::getenv("TSAN_OPTIONS");
        std::string options = given ? given : "";
        options += (options.empty() ? "" : ":") + std::string("log_path=") + (m_folder / THREAD_REPORTS);
        ::setenv("TSAN_OPTIONS", options.c_str(), 1);
#endif
        for (const std::string& setting : settings) {
            size_t eq = setting.find('=');
            if (eq != std::string::npos && eq > 0)
                ::setenv(setting.substr(0, eq).c_str(), setting.c_str() + eq + 1, 1);
        }
    }

    // Fails the running test with each report the thread checker wrote for
    // the runs so far, and lets the reports go.
    void expectNoThreadReports() const
    {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder(), error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(THREAD_REPORTS, 0) != 0)
                continue;
            ADD_FAILURE() << "the thread checker reported in " << m_program << ":\n" << readFile(entry.path());
            std::filesystem::remove(entry.path(), error);
        }
    }

    // Starts the program with its standard output and error going to the
    // file (discarded when the name is empty). Returns the child's id, or -1.
    pid_t start(const std::vector<std::string>& settings, const std::string& outputFile = std::string()) const
    {
        if (!ready())
            return -1;
        std::string output = outputFile.empty() ? std::string("/dev/null") : outputFile;
        pid_t child = ::fork();
        if (child == 0) {
            prepareEnvironment(settings);
            if (!m_startFolder.empty() && ::chdir(m_startFolder.c_str()) != 0)
                ::_exit(125);
            if (!std::freopen(output.c_str(), "w", stderr) || !std::freopen(output.c_str(), "a", stdout))
                ::_exit(126);
            ::execl(m_program.c_str(), m_program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return child;
    }

    // Waits for a started program; one that does not end within the guard
    // is stopped and reported as not ended (-1). A guard against a program
    // that never ends, not a measurement: under the thread checker, which
    // makes the program many times slower, it is that many times longer.
    static int wait(pid_t child, std::chrono::seconds guard = std::chrono::minutes(2))
    {
        if (child <= 0)
            return -1;
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + guard * GUARD_SCALE;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Runs the program to its end and gathers what it printed.
    Run run(const std::vector<std::string>& settings = {}) const
    {
        std::string log = m_folder / ("output-" + std::to_string(++m_runs) + ".txt");
        Run result;
        result.status = wait(start(settings, log));
        result.output = readFile(log);
        return result;
    }

    // Runs the program to its end with the input events of the text (a
    // file "<name>.txt" in this object's folder) and the settings, its
    // output in "<name>.log"; a run that does not end within the guard is
    // stopped (status -1).
    Run play(const std::string& name, const std::string& input, std::vector<std::string> settings,
             std::chrono::seconds guard) const
    {
        const std::string file = m_folder / (name + ".txt");
        std::ofstream(file) << input;
        settings.push_back("KB2_INPUT_FILE=" + file);
        const std::string log = m_folder / (name + ".log");
        Run result;
        result.status = wait(start(settings, log), guard);
        result.output = readFile(log);
        return result;
    }

    static std::string readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    static constexpr const char* THREAD_REPORTS = "thread-check";
    std::string m_program;
    std::string m_name;
    std::string m_startFolder;
    TestSupport::TempFolder m_folder;
    mutable int m_runs = 0;
};
