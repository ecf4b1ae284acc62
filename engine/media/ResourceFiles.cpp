/*
 * Works out where the whole-file loader will read a resource's data file for its load flags.
 * resolveFileName and normalizePath give the path. The archive bit in the flags chooses between a
 * lookup in the mounted archive and a test on disk.
 */
#include "engine/media/ResourceFiles.h"

#include <mutex>

#include "engine/core/FileArchive.h"
#include "engine/core/FileLoading.h"
#include "engine/core/Paths.h"
#include "engine/core/SmartPtr.h"

namespace Kb2 {

std::string lowerCaseAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

int32_t effectiveLoadFlags(int32_t flags)
{
    // Flags with the LOAD_USE_DEFAULTS bit set become the archive's default flags as a whole,
    // whatever other bits they carry.
    return (flags & LOAD_USE_DEFAULTS) ? FileArchive::getDefaultFlags() : flags;
}

bool dataFileExists(const std::string& name, int32_t flags)
{
    if (name.empty())
        return false;
    // The archive bit is tested only after resolveFileName has had the flags, so the flags it
    // leaves decide where the file is looked for.
    uint32_t resolved = static_cast<uint32_t>(flags);
    std::string path = normalizePath(resolveFileName(resolved, name));
    if (!(resolved & LOAD_FROM_ARCHIVE))
        return fileExists(path);
    SmartPtr<FileArchive> archive(FileArchive::getInstance());
    if (!archive)
        return false;
    // The archive's own recursive mutex is held for the lookup, so it does not interleave with
    // other users who take that mutex.
    std::lock_guard<std::recursive_mutex> lock(archive->getMutex());
    return archive->locate(path);
}

std::string dataFileNotAFile(const std::string& name, int32_t flags)
{
    uint32_t resolved = static_cast<uint32_t>(flags);
    const std::string path = normalizePath(resolveFileName(resolved, name));
    return (resolved & LOAD_FROM_ARCHIVE) ? std::string() : notAFile(path);
}

bool readDataFile(const std::string& name, int32_t flags, MemoryBuffer_t<unsigned char>& buffer)
{
    // An empty name is refused before loadFile is reached.
    return !name.empty() && loadFile(name, buffer, flags);
}

} // namespace Kb2
