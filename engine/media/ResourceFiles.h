// Where a resource's data file is really read from: the name and place the
// whole-file loader will use for the resource's load flags.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/MemoryBuffer_t.h"

namespace Kb2 {

// ASCII capitals made small (file-name tests).
std::string lowerCaseAscii(std::string text);
// The load flags with flag 1 replaced by the archive's default flags.
int32_t effectiveLoadFlags(int32_t flags);
// True when the file the whole-file loader would open for these flags
// exists: the member (".!" added for scrambled files) in the mounted archive
// when the flags read from it, else the file on disk.
bool dataFileExists(const std::string& name, int32_t flags);
// What stands on disk where the whole-file loader reads the file for these
// flags when it is not a file ("it is a named pipe, not a file", ...);
// empty when the flags read from the archive, or when a file or nothing is
// there.
std::string dataFileNotAFile(const std::string& name, int32_t flags);
// The whole file through the whole-file loader; false when it cannot be read.
bool readDataFile(const std::string& name, int32_t flags, MemoryBuffer_t<unsigned char>& buffer);

} // namespace Kb2
