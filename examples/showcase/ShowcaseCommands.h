// The command texts of the showcase in examples/showcase/data/: what its buttons and widgets
// ask the scene or dialog that holds them to do. A text holds one or more
// commands separated by ";", each a verb and its arguments separated by ":":
//
//   dialog:NAME              opens the dialog description NAME in the
//                            current scene (once: an open one stays)
//   close                    closes the dialog that received the command
//   scene:NAME[:TRANSITION]  switches to the scene NAME, through the
//                            transition description TRANSITION when given
//   call:FUNCTION            calls the script function with the receiving
//                            dialog or scene and the component that sent it
//
// Anything else is left to the receiver (the widgets dialog's "echo").
#pragma once

#include <string>
#include <vector>

namespace Kb2 {
class BaseObject;
class Dialog;
} // namespace Kb2

// One command of a command text.
struct ShowcaseCommand {
    std::string verb;
    std::vector<std::string> arguments;
};

// The commands of a text in order; empty parts are left out.
std::vector<ShowcaseCommand> parseShowcaseCommands(const std::string& text);

// Carries out one of the commands above for the receiver and writes a debug
// line saying what was done (or that it could not be). False for a verb
// that is not one of them.
bool runShowcaseCommand(Kb2::Dialog& receiver, const ShowcaseCommand& command, Kb2::BaseObject* caller);
