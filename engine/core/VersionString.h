// The program's version as four decimal numbers joined with "." (major,
// minor, release, build), fixed when the program is built.
#pragma once

#include <string>

namespace Kb2 {

std::string getVersionString();

} // namespace Kb2
