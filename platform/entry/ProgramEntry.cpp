// The program's entry: the C runtime's main hands over to WinMain with the
// command line joined back into one text, as the system would pass it. A run
// whose input file (KB2_INPUT_FILE) could not be played ends with status 2.
// Its thread is the program's for the frame clock (Kb2ProgramStarts).
#include <string>

#include "platform/kernel32/WinTypes.h"
#include "platform/user32/user32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

int main(int argc, char** argv)
{
    Kb2ProgramStarts();
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (!commandLine.empty())
            commandLine += ' ';
        commandLine += argv[i];
    }
    int status = WinMain(nullptr, nullptr, commandLine.data(), SW_SHOWDEFAULT);
    return Kb2InputFileFailed() ? 2 : status;
}
