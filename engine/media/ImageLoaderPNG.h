// The PNG loader: any PNG (grey, palette, RGB, with or without alpha,
// 8 or 16 bits) through libpng.
#pragma once

#include "engine/media/iImageLoader.h"

namespace Kb2 {

class ImageLoaderPNG : public iImageLoader {
    KB2_DECLARE_CLASS_RECORD()

public:
    // The lower-cased name contains "png".
    bool canLoad(const std::string& fileName) override;
    bool readHeader(int32_t* width, int32_t* height) override;
    // The file's first 4 bytes, read from the disk, are the PNG signature.
    bool checkSignature(const std::string& fileName) override;

protected:
    bool decode(const uint8_t* bytes, std::size_t size, DecodedPicture& out) override;
};

} // namespace Kb2
