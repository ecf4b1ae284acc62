// The JPEG loader: grey and colour JPEGs through libjpeg, read from memory
// with a source of our own. A corrupt JPEG fails the load and never ends the
// program.
#pragma once

#include "engine/media/iImageLoader.h"

namespace Kb2 {

class ImageLoaderJPG : public iImageLoader {
    KB2_DECLARE_CLASS_RECORD()

public:
    // The lower-cased name contains "jpg" or "jpeg".
    bool canLoad(const std::string& fileName) override;
    bool readHeader(int32_t* width, int32_t* height) override;
    // The first 11 bytes (from the archive when the default flags read from
    // it and it holds the file, else from the disk; descrambled when the
    // default flags say so) start with 0xFF 0xD8 and hold "JFIF" at byte 6,
    // or hold "Exif" there.
    bool checkSignature(const std::string& fileName) override;

protected:
    bool decode(const uint8_t* bytes, std::size_t size, DecodedPicture& out) override;
};

} // namespace Kb2
