/*
 * Answers the image-loader questions for PNG pictures. The name test and the disk signature check
 * work on a file name. readHeader works on the source bytes the base loader supplies, and decode
 * hands the bytes to the shared PNG decoder.
 */
#include "engine/media/ImageLoaderPNG.h"

#include <cstdio>

#include "engine/core/Paths.h"
#include "engine/media/ResourceFiles.h"

namespace Kb2 {

KB2_DEFINE_CLASS_RECORD(ImageLoaderPNG, "ImageLoaderPNG", &iImageLoader::classInfo())

bool ImageLoaderPNG::canLoad(const std::string& name)
{
    // Matches the three letters anywhere in the lower-cased name, not only as an extension.
    return lowerCaseAscii(name).find("png") != std::string::npos;
}

bool ImageLoaderPNG::readHeader(int32_t* width, int32_t* height)
{
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    int32_t w = 0, h = 0;
    // Either failure returns false before the outputs are written, so the caller's width and
    // height stay as they were.
    if (!sourceBytes(data, size) || !readPngHeader(data, size, w, h))
        return false;
    if (width)
        *width = w;
    if (height)
        *height = h;
    return true;
}

bool ImageLoaderPNG::checkSignature(const std::string& name)
{
    std::FILE* file = openFile(normalizePath(name), "rb");
    if (!file)
        return false;
    uint8_t signature[4];
    bool ok = std::fread(signature, 1, 4, file) == 4 && isPngSignature(signature, 4);
    std::fclose(file);
    return ok;
}

bool ImageLoaderPNG::decode(const uint8_t* data, std::size_t size, DecodedPicture& out)
{
    return decodePng(data, size, out);
}

} // namespace Kb2
