/*
 * Reads a whole data file into a caller's buffer, either as a member of the mounted archive or as
 * a file on the disk, then descrambles it when the resolved flags ask. Both readers fill a buffer
 * of their own and swap it into the caller's only on success, so a failed load leaves the caller's
 * buffer as it was.
 */
#include "engine/core/FileLoading.h"

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "engine/core/FileArchive.h"
#include "engine/core/Scrambling.h"
#include "engine/core/Paths.h"
#include "engine/core/SmartPtr.h"

namespace Kb2 {

namespace {

bool loadMember(const std::string& path, MemoryBuffer_t<unsigned char>& buffer, bool& damaged)
{
    SmartPtr<FileArchive> archive(FileArchive::getInstance());
    if (!archive)
        return false;
    // The archive has one current member, so the lock is held from locate through close; being
    // recursive, it can be taken again by a caller that already holds it.
    std::lock_guard<std::recursive_mutex> lock(archive->getMutex());
    if (!archive->locateAndOpen(path))
        return false;
    SmartPtr<MemoryBuffer_t<unsigned char>> bytes(new MemoryBuffer_t<unsigned char>());
    bool ok = archive->readAll(*bytes);
    // The CRC is checked when the member is closed: a mismatch fails the load.
    if (!archive->closeEntry())
        ok = false;
    if (ok)
        buffer.swap(*bytes);
    // Found, but not what was packed.
    damaged = !ok;
    return ok;
}

bool loadFromDisk(const std::string& path, MemoryBuffer_t<unsigned char>& buffer, std::string* notAFile,
                  int& openError)
{
    std::FILE* file = openFile(path, "rb", notAFile);
    if (!file) {
        openError = errno;
        return false;
    }
    bool ok = false;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        long size = std::ftell(file);
        // ftell gives -1 on failure, so size > 0 turns away both an error and an empty file; sizes
        // past 32 bits are refused because allocate takes a uint32_t.
        if (size > 0 && static_cast<unsigned long>(size) <= 0xFFFFFFFFul && std::fseek(file, 0, SEEK_SET) == 0) {
            SmartPtr<MemoryBuffer_t<unsigned char>> bytes(new MemoryBuffer_t<unsigned char>());
            if (bytes->allocate(static_cast<uint32_t>(size)) &&
                std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size()) {
                buffer.swap(*bytes);
                ok = true;
            }
        }
    }
    std::fclose(file);
    return ok;
}

} // namespace

bool loadFile(const std::string& path, MemoryBuffer_t<unsigned char>& buffer, int32_t flags, bool* damaged,
              std::string* notAFile, int* openError)
{
    if (notAFile)
        notAFile->clear();
    int diskOpenError = 0;
    uint32_t resolved = static_cast<uint32_t>(flags);
    // resolveFileName takes the flags by reference, so the tests below use `resolved`, which may
    // differ from `flags`.
    std::string name = resolveFileName(resolved, normalizePath(path));
    bool memberDamaged = false;
    bool ok = (resolved & LOAD_FROM_ARCHIVE) ? loadMember(name, buffer, memberDamaged)
                                             : loadFromDisk(name, buffer, notAFile, diskOpenError);
    if (damaged)
        *damaged = memberDamaged;
    if (openError)
        *openError = diskOpenError;
    if (ok && (resolved & LOAD_SCRAMBLED))
        descrambleBuffer(buffer.data(), buffer.size());
    return ok;
}

} // namespace Kb2
