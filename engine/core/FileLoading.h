// The whole-file loader every reader of data files goes through.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/MemoryBuffer_t.h"

namespace Kb2 {

// Reads a whole data file into buffer. Flags (FileArchive.h): 1 takes the
// archive's default flags, 2 reads the member from the mounted archive only,
// 4 reads "<path>.!" and descrambles it. False, with the buffer untouched,
// for a missing member, a missing or empty file, or a read that fails.
// *damaged (when given) tells a member that the archive holds but that does
// not read whole or fails its check (CRC) from one that is not there. Only a
// regular file is read from the disk: *notAFile (when given) says what is
// there instead ("it is a named pipe, not a file"), else it is left empty.
// *openError (when given) is the errno of a failed open of the file on the
// disk (EACCES for a file that may not be read), else 0: for a file that
// opened, empty or not, and for a read from the archive.
bool loadFile(const std::string& path, MemoryBuffer_t<unsigned char>& buffer, int32_t flags,
              bool* damaged = nullptr, std::string* notAFile = nullptr, int* openError = nullptr);

} // namespace Kb2
