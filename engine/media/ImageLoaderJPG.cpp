/*
 * Recognises JPEG files by name and by their first bytes, and passes header reading and decoding
 * to the shared JPEG routines over the loader's source bytes.
 */
#include "engine/media/ImageLoaderJPG.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/core/FileArchive.h"
#include "engine/core/Paths.h"
#include "engine/core/Scrambling.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/ResourceFiles.h"

namespace Kb2 {

KB2_DEFINE_CLASS_RECORD(ImageLoaderJPG, "ImageLoaderJPG", &iImageLoader::classInfo())

bool ImageLoaderJPG::canLoad(const std::string& name)
{
    std::string lower = lowerCaseAscii(name);
    // A substring test, so "jpg" anywhere in the name, a folder included, counts.
    return lower.find("jpg") != std::string::npos || lower.find("jpeg") != std::string::npos;
}

bool ImageLoaderJPG::readHeader(int32_t* width, int32_t* height)
{
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    int32_t w = 0, h = 0;
    // The sizes are written only on success, and null out-pointers are skipped.
    if (!sourceBytes(data, size) || !readJpegHeader(data, size, w, h))
        return false;
    if (width)
        *width = w;
    if (height)
        *height = h;
    return true;
}

bool ImageLoaderJPG::checkSignature(const std::string& name)
{
    uint8_t head[11];
    bool read = false;
    int32_t defaults = FileArchive::getDefaultFlags();
    std::string path = normalizePath(name);
    // The archive is read under its mutex, and the entry is closed before the lock ends. A missing
    // archive, a missing entry or a short read falls back to the disk.
    if (defaults & LOAD_FROM_ARCHIVE) {
        SmartPtr<FileArchive> archive(FileArchive::getInstance());
        if (archive) {
            std::lock_guard<std::recursive_mutex> lock(archive->getMutex());
            if (archive->locateAndOpen(path)) {
                read = archive->read(head, sizeof head) == static_cast<int32_t>(sizeof head);
                archive->closeEntry();
            }
        }
    }
    if (!read) {
        std::FILE* file = openFile(path, "rb");
        if (file) {
            read = std::fread(head, 1, sizeof head, file) == sizeof head;
            std::fclose(file);
        }
    }
    if (!read)
        return false;
    // Descrambling applies to bytes read from either the archive or the disk.
    if (defaults & LOAD_SCRAMBLED)
        descrambleBuffer(head, sizeof head);
    return (head[0] == 0xFF && head[1] == 0xD8 && std::memcmp(head + 6, "JFIF", 4) == 0) ||
           std::memcmp(head + 6, "Exif", 4) == 0;
}

bool ImageLoaderJPG::decode(const uint8_t* data, std::size_t size, DecodedPicture& out)
{
    return decodeJpeg(data, size, out);
}

} // namespace Kb2
