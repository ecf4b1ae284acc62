// Decoding pictures from memory: interlaced PNGs read pass by pass, and
// decodes given up while a program ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/media/PictureDecoding.h"
#include "tests/engine/media/PictureTestSupport.h"

namespace {

// 37x29, every pixel different, RGB or RGBA.
std::vector<uint8_t> samples(int channels)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 37; ++x)
            for (int c = 0; c < channels; ++c)
                out.push_back(static_cast<uint8_t>(x * 7 + y * 13 + c * 50));
    return out;
}

// Packs the formula from samples into an A8R8G8B8 value, with an opaque top byte when there is no
// alpha channel. For example, pixel (0, 0) with alpha has channels 0, 50, 100 and 150, which gives
// 0x96003264.
uint32_t expectedPixel(int x, int y, bool alpha)
{
    auto channel = [x, y](int c) { return static_cast<uint32_t>(static_cast<uint8_t>(x * 7 + y * 13 + c * 50)); };
    return (alpha ? channel(3) << 24 : 0xFF000000u) | channel(0) << 16 | channel(1) << 8 | channel(2);
}

// Describes one encoded test picture. what labels failure messages, bytes holds the encoded file,
// jpeg picks the decoder, and alpha is what the decoded picture must report in hasAlphaChannel.
struct Picture {
    const char* what;
    std::string bytes;
    bool jpeg;
    bool alpha;
};

// All four pictures are 37x29 and built from the same samples. The first PNG is RGBA and the last
// two PNGs are interlaced, one of them RGB. The JPEG is RGB.
std::vector<Picture> pictures()
{
    return {
        {"PNG", MediaTest::pngBytes(37, 29, PNG_COLOR_TYPE_RGB_ALPHA, samples(4)), false, true},
        {"interlaced PNG", MediaTest::pngBytes(37, 29, PNG_COLOR_TYPE_RGB_ALPHA, samples(4), 8, {}, true), false, true},
        {"interlaced RGB PNG", MediaTest::pngBytes(37, 29, PNG_COLOR_TYPE_RGB, samples(3), 8, {}, true), false, false},
        {"JPEG", MediaTest::jpegBytes(37, 29, 3, samples(3)), true, false},
    };
}

bool decode(const Picture& picture, Kb2::DecodedPicture& out)
{
    // The std::string's characters are handed to the decoder as raw bytes, and size() is their
    // count.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(picture.bytes.data());
    return picture.jpeg ? Kb2::decodeJpeg(bytes, picture.bytes.size(), out)
                        : Kb2::decodePng(bytes, picture.bytes.size(), out);
}

class PictureDecodingTest : public ::testing::Test {
protected:
    // Clears the process-wide abandon flag after each test, so a test that stops between setting
    // and clearing it does not make later decodes fail.
    void TearDown() override { Kb2::abandonPictureDecodes(false); }
};

TEST_F(PictureDecodingTest, AnInterlacedPngDecodesToTheSamePixelsAsAPlainOne)
{
    for (const Picture& picture : pictures()) {
        // JPEG is lossy, so exact pixel values cannot be expected from it.
        if (picture.jpeg)
            continue;
        Kb2::DecodedPicture out;
        ASSERT_TRUE(decode(picture, out)) << picture.what;
        ASSERT_EQ(out.width, 37);
        ASSERT_EQ(out.height, 29);
        EXPECT_EQ(out.hasAlphaChannel, picture.alpha) << picture.what;
        // Counts mismatches instead of asserting per pixel, so a bad decode reports one number
        // rather than up to 1073 failures.
        int wrong = 0;
        for (int y = 0; y < 29; ++y)
            for (int x = 0; x < 37; ++x)
                wrong += out.pixels[static_cast<std::size_t>(y * 37 + x)] != expectedPixel(x, y, picture.alpha);
        EXPECT_EQ(wrong, 0) << picture.what;
    }
}

TEST_F(PictureDecodingTest, DecodesGivenUpFailBeforeOrBetweenRowsAndWorkAgainOnceLetGo)
{
    for (const Picture& picture : pictures()) {
        // Given up before the decode starts.
        Kb2::abandonPictureDecodes(true);
        EXPECT_TRUE(Kb2::pictureDecodesAbandoned());
        Kb2::DecodedPicture before;
        EXPECT_FALSE(decode(picture, before)) << picture.what;

        // Given up under way: once the rows' memory is asked for, before the
        // first row, into memory of the caller's.
        Kb2::abandonPictureDecodes(false);
        // Fills all 1073 slots with a marker value that a decoded row would overwrite.
        std::vector<uint32_t> place(37 * 29, 0x12345678u);
        Kb2::DecodedPicture during;
        // Runs when the decoder asks for the rows' memory. It raises the abandon flag from inside
        // the decode and then hands back the vector with a pitch of one row of 4-byte pixels (148
        // bytes). The decode must notice the flag before writing the first row.
        during.placeRows = [&place](int32_t, int32_t, std::size_t& pitch) {
            Kb2::abandonPictureDecodes(true);
            pitch = 37 * 4;
            return reinterpret_cast<uint8_t*>(place.data());
        };
        EXPECT_FALSE(decode(picture, during)) << picture.what;
        // Only the last slot is checked, so this covers the final row and not every row.
        EXPECT_EQ(place.back(), 0x12345678u) << picture.what << ": no row is written after the decode gave up";

        // Let go again: the same picture decodes whole.
        Kb2::abandonPictureDecodes(false);
        Kb2::DecodedPicture after;
        // No placeRows is set this time, so the rows land in after.pixels, which must hold all 37
        // x 29 = 1073 pixels.
        ASSERT_TRUE(decode(picture, after)) << picture.what;
        ASSERT_EQ(after.pixels.size(), 37u * 29u);
        if (!picture.jpeg) {
            // Checks the bottom-right pixel (36, 28), the last one written. It is skipped for JPEG
            // because JPEG is lossy.
            EXPECT_EQ(after.pixels.back(), expectedPixel(36, 28, picture.alpha)) << picture.what;
        }
    }
}

} // namespace
