#include "engine/core/VersionString.h"

namespace Kb2 {

namespace {

// Raise with every release; the build number keeps to 12 bits (0 to 4095).
const char* const kVersion = "1.0.0.1";

} // namespace

std::string getVersionString()
{
    return kVersion;
}

} // namespace Kb2
