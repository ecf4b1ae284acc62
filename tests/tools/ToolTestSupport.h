// Running the developer tools from the tests: the programs built next to the
// test programs.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace ToolTest {

// Runs the tool with the arguments (already quoted where needed); its exit
// status, -1 when it could not be run.
inline int runTool(const std::string& tool, const std::string& arguments)
{
    const std::string command = "'" + std::string(KB2_BINARY_DIR) + "/bin/" + tool + "' " + arguments + " >/dev/null";
    const int status = std::system(command.c_str());
    return status == -1 || !WIFEXITED(status) ? -1 : WEXITSTATUS(status);
}

inline std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

} // namespace ToolTest
