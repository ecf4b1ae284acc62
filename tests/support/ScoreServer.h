// The stand-in online score service of the tests
// (tests/fixtures/score_server.py), started on a free port of 127.0.0.1 and
// stopped with the object.
#pragma once

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace TestSupport {

// Starts python3 on the fixture score script with the log path as its argument, and reads the port
// from the first line the script prints. Copying is deleted so that only one object signals and
// reaps the child.
class ScoreServer {
public:
    explicit ScoreServer(const std::string& log) : m_log(log)
    {
        int out[2];
        // When no pipe can be made, no child is started: m_pid stays -1 and port() gives 0.
        if (::pipe(out) != 0)
            return;
        m_pid = ::fork();
        // In the child, stdout becomes the pipe's write end. A failed execlp ends the child with
        // 127 instead of running the test's code twice.
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            const std::string script = std::string(KB2_SOURCE_DIR) + "/tests/fixtures/score_server.py";
            ::execlp("python3", "python3", script.c_str(), log.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        char c;
        // Reads one byte at a time up to the first newline, or until no writer is left. A child
        // that ends without printing leaves the line empty, and atoi turns that into port 0.
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        m_port = std::atoi(line.c_str());
    }
    ~ScoreServer()
    {
        // Only a started child is signalled. waitpid reaps it, so no zombie outlives the object.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    ScoreServer(const ScoreServer&) = delete;
    ScoreServer& operator=(const ScoreServer&) = delete;

    int port() const { return m_port; }
    std::string address(const std::string& route) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + route;
    }
    // The requests received so far: address, tab, decoded parameters.
    std::vector<std::string> requests() const
    {
        std::vector<std::string> lines;
        // Reads the log again on each call. A missing log gives an empty list.
        std::ifstream in(m_log);
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        return lines;
    }

private:
    std::string m_log;
    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace TestSupport
