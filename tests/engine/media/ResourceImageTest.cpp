/*
 * Tests how an image resource turns the keys of a property node into decoded frames. Each test
 * writes picture bytes into a temporary working folder, builds a ResourceImage from name/value
 * keys, loads it at once, and checks its status and the ARGB pixels a MemoryRenderer received.
 * Status -1 marks a picture that loaded, and small numbers mark each kind of failure. The fixture
 * installs a renderer per test and afterwards releases the renderer and file archive singletons,
 * so archive reads and their default flags do not leak into the next test. The tests cover PNG and
 * JPEG decoding, grid keys that cut a picture into frames and the checks on those counts, padding,
 * masks, named sub-images, scrambled files, the data archive, and disk entries that are not
 * readable files.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <iterator>

#include "engine/core/FileArchive.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/Scrambling.h"
#include "engine/media/ImageLoaderJPG.h"
#include "engine/media/ImageLoaderPNG.h"
#include "engine/media/ResourceImage.h"
#include "tests/engine/media/MediaTestSupport.h"
#include "tests/engine/media/PictureTestSupport.h"
#include "tests/support/PipeGuard.h"

using CoreTest::TempFolder;
using CoreTest::WorkingFolder;
using MediaTest::MemoryImageData;
using MediaTest::MemoryRenderer;

namespace {

// Each test works in a fresh folder with a renderer of its own.
class ResourceImageTest : public ::testing::Test {
protected:
    // Archive reads depend on the default flags, which become 2 once an archive exists; resetting
    // them to 0 first keeps an earlier archive test from sending these reads to an archive.
    void SetUp() override { Kb2::FileArchive::setDefaultFlags(0); }
    // Releases both singletons so the next test's useRenderer and createInstance start from none;
    // the flags go back to 0 only after the archive is released.
    void TearDown() override
    {
        Kb2::Renderer::releaseInstance();
        Kb2::FileArchive::releaseInstance();
        Kb2::FileArchive::setDefaultFlags(0);
    }
    // Installs a fresh MemoryRenderer as the renderer singleton and returns it for inspection; it
    // stays installed until TearDown or an explicit releaseInstance. Both arguments go straight to
    // the MemoryRenderer constructor.
    MemoryRenderer* useRenderer(bool powerOfTwo = false, int limit = -1)
    {
        MemoryRenderer* renderer = new MemoryRenderer(powerOfTwo, limit);
        Kb2::Renderer::setInstance(renderer);
        return renderer;
    }
    void write(const std::string& name, const std::string& bytes)
    {
        // Parent folders are created first so that nested names such as "art/strip.png" can be
        // written.
        std::filesystem::create_directories(std::filesystem::path(folder / name).parent_path());
        CoreTest::writeBytes(folder / name, bytes);
    }
    // An image resource from keys given as name/value pairs.
    Kb2::SmartPtr<Kb2::ResourceImage> image(std::initializer_list<std::pair<const char*, const char*>> keys)
    {
        Kb2::SmartPtr<Kb2::PropertyNode> node(new Kb2::PropertyNode("picture", "Image"));
        for (const auto& key : keys)
            node->setProperty(new Kb2::PropertyValue(key.first, std::string(key.second), true));
        Kb2::SmartPtr<Kb2::ResourceImage> made(new Kb2::ResourceImage(node.get()));
        // Loading happens before returning, so the status and frames are final when the caller
        // sees the resource; tests that read counts before loading build their node themselves.
        made->ensureLoaded();
        return made;
    }
    // The cast holds only while the installed renderer is a MemoryRenderer, which every test that
    // calls this sets up with useRenderer.
    static MemoryImageData* data(const Kb2::ImageFrame* frame)
    {
        return static_cast<MemoryImageData*>(frame->imageData.get());
    }
    // The pixel (x, y) of a frame's rectangle.
    static uint32_t pixel(const Kb2::ImageFrame* frame, int x, int y)
    {
        // Frames of a grid can share one image data, so the frame's own offset is added: for a
        // frame at (30, 40), pixel(0, 0) reads the data at (30, 40).
        return data(frame)->at(frame->x + x, frame->y + y);
    }

    // Declared before inFolder, so it is built first and destroyed last: the working folder is
    // entered inside it and left before it is removed. Relative names in the tests resolve against
    // it.
    TempFolder folder;
    WorkingFolder inFolder{folder.path()};
};

// Runs the call with this thread's rights to read and search past
// permissions (the superuser's) set aside, so that a file of mode 000 stops
// it as it stops a player; they come back after. Capabilities belong to the
// thread: the other threads keep theirs. For anyone else nothing changes.
void withPermissionsBinding(const std::function<void()>& call)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct rights[_LINUX_CAPABILITY_U32S_3] = {};
    // If capget fails, known stays false and neither capset runs, so the call goes ahead with the
    // rights unchanged.
    const bool known = ::syscall(SYS_capget, &header, rights) == 0;
    __user_cap_data_struct bound[_LINUX_CAPABILITY_U32S_3];
    // Only the copy is edited; rights keeps the sets as read, for the second capset to put back.
    std::copy(rights, rights + _LINUX_CAPABILITY_U32S_3, bound);
    // Both capabilities are numbered below 32, so they sit in word 0 of the data array; only the
    // effective set is cut, and the permitted set still allows restoring them.
    bound[0].effective &= ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH));
    if (known)
        ::syscall(SYS_capset, &header, bound);
    call();
    // Restores the untouched sets that capget read, whatever the call did.
    if (known)
        ::syscall(SYS_capset, &header, rights);
}

uint32_t gridColour(int x, int y)
{
    // An opaque colour that codes the position: red holds x, green holds y, and blue is a fixed
    // 0x33, so gridColour(30, 40) is 0xFF1E2833. For x of 256 or more, the shifted bits spill into
    // an alpha byte that is already 0xFF, and the picture's red byte keeps only the low byte of x.
    return 0xFF000000u | (static_cast<uint32_t>(x) << 16) | (static_cast<uint32_t>(y) << 8) | 0x33u;
}

TEST_F(ResourceImageTest, PngKindsBecomeArgbPixels)
{
    useRenderer();
    // Each 2x1 case gives the expected ARGB of both pixels. RGBA {1,2,3,128} becomes 0x80010203,
    // grey 5 with alpha 7 becomes 0x07050505, palette index 1 picks {200,100,50} as 0xFFC86432,
    // and 16-bit samples 0x0100 come out as 1 in each channel.
    const std::vector<png_color> palette = {{10, 20, 30}, {200, 100, 50}};
    const struct {
        const char* name;
        std::string bytes;
        uint32_t first;
        uint32_t second;
    } cases[] = {
        {"rgba.png", MediaTest::pngBytes(2, 1, PNG_COLOR_TYPE_RGBA, {1, 2, 3, 128, 9, 8, 7, 255}), 0x80010203u,
         0xFF090807u},
        {"rgb.png", MediaTest::pngBytes(2, 1, PNG_COLOR_TYPE_RGB, {1, 2, 3, 9, 8, 7}), 0xFF010203u, 0xFF090807u},
        {"grey.png", MediaTest::pngBytes(2, 1, PNG_COLOR_TYPE_GRAY, {5, 250}), 0xFF050505u, 0xFFFAFAFAu},
        {"greyalpha.png", MediaTest::pngBytes(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, {5, 7, 250, 255}), 0x07050505u,
         0xFFFAFAFAu},
        {"palette.png", MediaTest::pngBytes(2, 1, PNG_COLOR_TYPE_PALETTE, {1, 0}, 8, palette), 0xFFC86432u,
         0xFF0A141Eu},
        {"deep.png", MediaTest::pngBytes(2, 1, PNG_COLOR_TYPE_RGB, {1, 0, 2, 0, 3, 0, 9, 0, 8, 0, 7, 0}, 16),
         0xFF010203u, 0xFF090807u},
    };
    for (const auto& c : cases) {
        write(c.name, c.bytes);
        auto resource = image({{"file", c.name}});
        // -1 is the status of a resource whose picture loaded.
        ASSERT_EQ(resource->getStatus(), -1) << c.name;
        auto first = resource->firstImage();
        ASSERT_TRUE(first) << c.name;
        ASSERT_EQ(first->frames.size(), 1);
        EXPECT_EQ(pixel(first->frames[0].get(), 0, 0), c.first) << c.name;
        EXPECT_EQ(pixel(first->frames[0].get(), 1, 0), c.second) << c.name;
    }
}

TEST_F(ResourceImageTest, JpegDecodesAndACutPictureDecodesToItsEnd)
{
    useRenderer();
    std::vector<uint8_t> samples;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            samples.insert(samples.end(), {200, 40, 40});
    std::string jpeg = MediaTest::jpegBytes(64, 32, 3, samples);
    write("photo.jpg", jpeg);
    // The name differs in case from the photo.jpg written, and the load still finds the file.
    auto resource = image({{"file", "Photo.JPG"}});
    ASSERT_EQ(resource->getStatus(), -1);
    uint32_t p = pixel(resource->firstImage()->frames[0].get(), 10, 10);
    EXPECT_EQ(p >> 24, 0xFFu);
    // JPEG is lossy, so red and green are compared within 6 of the encoded 200 and 40.
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 200, 6);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 40, 6);

    // Busy pixels, so that most of the file is scan data and the cut lands there.
    std::vector<uint8_t> busy;
    uint32_t seed = 7;
    for (int i = 0; i < 64 * 64 * 3; ++i) {
        // A linear congruential step whose top byte gives noisy samples that compress poorly.
        seed = seed * 1103515245u + 12345u;
        busy.push_back(static_cast<uint8_t>(seed >> 24));
    }
    std::string noisy = MediaTest::jpegBytes(64, 64, 3, busy);
    // Keeps two thirds of the bytes, which cuts inside the scan data.
    write("cut.jpg", noisy.substr(0, noisy.size() * 2 / 3));
    resource = image({{"file", "cut.jpg"}});
    EXPECT_EQ(resource->getStatus(), -1) << "an end marker is supplied";
    // The truncated file still loads at its full 64-pixel width, so the decoder finishes the
    // picture instead of failing it.
    EXPECT_EQ(resource->firstImage()->frames[0]->width, 64);

    std::vector<uint8_t> grey(16 * 8, 90);
    write("grey.jpeg", MediaTest::jpegBytes(16, 8, 1, grey));
    resource = image({{"file", "grey.jpeg"}});
    ASSERT_EQ(resource->getStatus(), -1);
    // A one-component JPEG comes out grey, so its blue byte stands for all three channels.
    EXPECT_NEAR(static_cast<int>(pixel(resource->firstImage()->frames[0].get(), 3, 3) & 0xFF), 90, 3);
}

TEST_F(ResourceImageTest, BadPicturesGiveTheirStatusAndNothingCrashes)
{
    useRenderer();
    std::string png = MediaTest::rgbaPng(16, 16, gridColour);
    std::string corrupt = MediaTest::jpegBytes(8, 8, 1, std::vector<uint8_t>(64, 7));
    // Every third byte from offset 20 on becomes 0xFF, wrecking the data past the start of the
    // header.
    for (std::size_t i = 20; i < corrupt.size(); i += 3)
        corrupt[i] = static_cast<char>(0xFF);
    // A header that claims 100000 x 100000 pixels, with no pixels behind it.
    std::string huge = MediaTest::pngBytes(1, 1, PNG_COLOR_TYPE_GRAY, {0});
    // In a PNG, the IHDR width and height are four big-endian bytes at offsets 16 and 20; both are
    // set to 0x000186A0, which is 100000.
    for (int at : {16, 20}) {
        huge[at] = 0;
        huge[at + 1] = 1;
        huge[at + 2] = static_cast<char>(0x86);
        huge[at + 3] = static_cast<char>(0xA0);
    }
    // The chunk CRC covers the 4-byte type at offset 12 plus the 13 data bytes, 17 in all, and is
    // stored big-endian at offset 29. With it recomputed, the header is read as too large rather
    // than corrupt.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(&huge[12]), 17);
    for (int i = 0; i < 4; ++i)
        huge[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    write("cut.png", png.substr(0, png.size() / 2));
    write("corrupt.jpg", corrupt);
    write("huge.png", huge);
    write("text.png", "not a picture at all");
    write("empty.png", "");
    // Expected statuses: 4 for bytes no loader decodes, including a truncated or empty file; 6 for
    // the oversized header; 2 for names with no file behind them; 3 for an empty name.
    const struct {
        const char* file;
        int status;
    } cases[] = {{"cut.png", 4},   {"corrupt.jpg", 4}, {"huge.png", 6}, {"text.png", 4},
                 {"empty.png", 4}, {"missing.png", 2}, {"", 3},         {"picture.gif", 2}};
    for (const auto& c : cases) {
        auto resource = image({{"file", c.file}});
        EXPECT_EQ(resource->getStatus(), c.status) << c.file;
        // A failed load still counts as loaded, so it is not retried, yet it offers no image, and
        // frontImage gives null.
        EXPECT_TRUE(resource->isLoaded()) << c.file;
        EXPECT_FALSE(resource->firstImage()) << c.file;
        EXPECT_EQ(Kb2::frontImage(resource.get()), nullptr) << c.file;
    }
    write("picture.gif", png);
    // Once picture.gif exists with PNG bytes in it, the failure moves from 2 to 4, because the
    // extension alone picks the loader.
    EXPECT_EQ(image({{"file", "picture.gif"}})->getStatus(), 4) << "no loader takes the name";
    auto unread = image({{"file", "missing.xml"}});
    // A .xml name is read as a description; a missing one gives 5, not 2.
    EXPECT_EQ(unread->getStatus(), 5) << "a description that does not load";
}

TEST_F(ResourceImageTest, LoadersChooseByNameAndCheckSignatures)
{
    Kb2::SmartPtr<Kb2::ImageLoaderPNG> png(new Kb2::ImageLoaderPNG());
    Kb2::SmartPtr<Kb2::ImageLoaderJPG> jpg(new Kb2::ImageLoaderJPG());
    // canLoad matches the extension case-insensitively, whatever folders precede it, and accepts
    // only .png for PNG and .jpg or .jpeg for JPEG.
    EXPECT_TRUE(png->canLoad("a/B.PNG"));
    EXPECT_TRUE(jpg->canLoad("X.JPG"));
    EXPECT_TRUE(jpg->canLoad("x.jpeg"));
    EXPECT_FALSE(jpg->canLoad("x.jpe"));
    EXPECT_FALSE(png->canLoad("x.jpg"));

    write("a.png", MediaTest::rgbaPng(2, 2, gridColour));
    std::string jfif = MediaTest::jpegBytes(8, 8, 1, std::vector<uint8_t>(64, 7));
    write("a.jpg", jfif);
    std::string adobe = jfif;
    // Byte 6 is where a JFIF header puts the first letter of its identifier; changing it makes the
    // JPEG signature check refuse a file whose other bytes are intact.
    adobe[6] = 'A';
    write("b.jpg", adobe);
    EXPECT_TRUE(png->checkSignature("a.png"));
    EXPECT_FALSE(png->checkSignature("a.jpg"));
    EXPECT_TRUE(jpg->checkSignature("a.jpg"));
    EXPECT_FALSE(jpg->checkSignature("b.jpg"));
    // A file that is not there fails the check rather than raising an error.
    EXPECT_FALSE(jpg->checkSignature("nothing.jpg"));
}

TEST_F(ResourceImageTest, FrameKeysCutTheGrid)
{
    useRenderer();
    write("strip.png", MediaTest::rgbaPng(120, 60, gridColour));
    // From the keys alone: 10 frames in 3 rows need ceil(10/3) = 4 columns, and 2 rows of 5
    // columns give 10. A column count alone means one row. A zero count is ignored, which leaves
    // one frame or lets framecount set the columns.
    const struct {
        std::vector<std::pair<const char*, const char*>> keys;
        int frames;
        int columns;
    } cases[] = {
        {{{"framecount", "10"}, {"rowcount", "3"}}, 10, 4},
        {{{"rowcount", "2"}, {"columncount", "5"}}, 10, 5},
        {{{"columncount", "4"}}, 4, 4},
        {{{"columncount", "0"}}, 1, 1},
        {{{"rowcount", "0"}, {"framecount", "3"}}, 3, 3},
        {{}, 1, 1},
    };
    for (const auto& c : cases) {
        Kb2::SmartPtr<Kb2::PropertyNode> node(new Kb2::PropertyNode("strip", "Image"));
        node->setProperty(new Kb2::PropertyValue("file", std::string("strip.png"), true));
        for (const auto& key : c.keys)
            node->setProperty(new Kb2::PropertyValue(key.first, std::string(key.second), true));
        Kb2::SmartPtr<Kb2::ResourceImage> resource(new Kb2::ResourceImage(node.get()));
        // Read before ensureLoaded, so these counts come from the keys and not from the picture.
        EXPECT_EQ(resource->getFrameCount(), c.frames);
        EXPECT_EQ(resource->getColumnCount(), c.columns);
        resource->ensureLoaded();
        ASSERT_EQ(resource->getStatus(), -1);
        EXPECT_EQ(resource->firstImage()->frames.size(), c.frames);
    }
    // 10 frames in 4 columns of a 120 x 60 picture: 3 rows of 30 x 20.
    auto resource = image({{"file", "strip.png"}, {"framecount", "10"}, {"rowcount", "3"}});
    // Frame 9 in 4 columns sits at column 1, row 2. Frames measure 120/4 = 30 by 60/3 = 20 pixels,
    // so its corner is at (30, 40).
    const Kb2::ImageFrame* ninth = resource->firstImage()->frames[9].get();
    EXPECT_EQ(ninth->x, 30);
    EXPECT_EQ(ninth->y, 40);
    EXPECT_EQ(pixel(ninth, 0, 0), gridColour(30, 40));
}

TEST_F(ResourceImageTest, CountsThatDoNotFitOrOutnumberThePixelsFailNamingTheAttribute)
{
    useRenderer();
    write("strip.png", MediaTest::rgbaPng(120, 60, gridColour));
    write("art/strip.png", MediaTest::rgbaPng(120, 60, gridColour));
    write("art/huge.xml", R"(<root><Node id="image" file="strip.png" framecount="99999999999"/></root>)");
    write("art/fine.xml", R"(<root><Node id="image" file="strip.png" columncount="120" framecount="7200"/></root>)");
    // said is a piece of the expected debug line. The cases cover values past 32 bits, hex,
    // trailing text, a 100000 by 100000 product that overflows, more columns than 120 pixels, 2
    // columns of 200 frames needing 100 rows against 60, and the same failure read from a
    // description, whose file the line then names.
    const struct {
        std::vector<std::pair<const char*, const char*>> keys;
        const char* said; // in the debug line; empty when the picture loads
        int frames;
    } cases[] = {
        // Numbers that do not fit 32 bits, or are no numbers.
        {{{"framecount", "99999999999"}}, "framecount=\"99999999999\" is not a number that fits", 0},
        {{{"columncount", "-2147483649"}}, "columncount=\"-2147483649\"", 0},
        {{{"rowcount", "0x100000000"}}, "rowcount=\"0x100000000\"", 0},
        {{{"framecount", "12 frames"}}, "framecount=\"12 frames\"", 0},
        {{{"columncount", "100000"}, {"rowcount", "100000"}}, "more frames than fit", 0},
        // More frames than the picture has pixels for.
        {{{"columncount", "100000000"}}, "more frames than the 120x60 picture can hold", 0},
        {{{"columncount", "2"}, {"framecount", "200"}}, "more frames than the 120x60 picture can hold", 0},
        {{{"file", "art/huge.xml"}}, "framecount=\"99999999999\" is not a number that fits in art/huge.xml", 0},
        // The finest grid the picture holds: one pixel a frame.
        {{{"columncount", "120"}, {"rowcount", "60"}}, "", 7200},
        {{{"file", "art/fine.xml"}}, "", 7200},
        {{{"columncount", " 4 "}}, "", 4},
    };
    for (const auto& c : cases) {
        // Every case lists at least one key, which keys[0] names in the trace.
        SCOPED_TRACE(c.keys[0].first + std::string("=") + c.keys[0].second);
        // Captures the debug output of this case alone.
        CoreTest::CapturedOutput output;
        Kb2::SmartPtr<Kb2::PropertyNode> node(new Kb2::PropertyNode("strip", "Image"));
        node->setProperty(new Kb2::PropertyValue("file", std::string("strip.png"), true));
        for (const auto& key : c.keys)
            node->setProperty(new Kb2::PropertyValue(key.first, std::string(key.second), true));
        Kb2::SmartPtr<Kb2::ResourceImage> resource(new Kb2::ResourceImage(node.get()));
        resource->ensureLoaded();
        // An empty said marks a case expected to load; the finest grid, 120 by 60, gives 7200
        // one-pixel frames, and " 4 " with spaces is accepted.
        if (*c.said) {
            EXPECT_EQ(resource->getStatus(), Kb2::ResourceObject::STATUS_INVALID_FORMAT);
            EXPECT_FALSE(resource->firstImage());
            // The failure line names the picture file, then gives the reason.
            EXPECT_NE(output.debug.find("strip.png\" could not be loaded"), std::string::npos) << output.debug;
            EXPECT_NE(output.debug.find(c.said), std::string::npos) << output.debug;
        } else {
            ASSERT_EQ(resource->getStatus(), -1) << output.debug;
            EXPECT_EQ(resource->firstImage()->frames.size(), c.frames);
        }
    }
}

TEST(ImageGridTest, AGridFinerThanItsRectangleCutsNoFrames)
{
    // Straight from counts, as code that builds images itself may ask.
    Kb2::SmartPtr<MemoryImageData> data(new MemoryImageData(8, 4, 8, 4));
    // The data is 8 by 4 pixels. 8 columns of 32 frames fit as 4 rows of 1x1 frames. 9 columns, 5
    // rows in one column, a billion frames, or INT32_MAX frames in 2 columns all need more than
    // the rectangle has, so they cut none.
    const struct {
        int columns;
        int frames;
        int made;
    } cases[] = {{8, 32, 32}, {9, 9, 0}, {1, 5, 0}, {1000000000, 1000000000, 0}, {2, INT32_MAX, 0}, {1, 1, 1}};
    for (const auto& c : cases) {
        // Built straight from data and counts, without a resource or its key checks.
        Kb2::SmartPtr<Kb2::Image> image(new Kb2::Image(data.get(), c.columns, c.frames));
        EXPECT_EQ(image->frames.size(), c.made) << c.columns << " columns, " << c.frames << " frames";
    }
}

TEST_F(ResourceImageTest, WidePicturesAreSplitByTheirGrid)
{
    useRenderer();
    write("wide.png", MediaTest::rgbaPng(2048, 512, gridColour));
    // Two columns give 1024-wide halves, and each half gets its own image data.
    auto split = image({{"file", "wide.png"}, {"columncount", "2"}});
    ASSERT_EQ(split->getStatus(), -1);
    auto frames = split->firstImage()->frames;
    ASSERT_EQ(frames.size(), 2);
    EXPECT_NE(frames[0]->imageData, frames[1]->imageData) << "two image data";
    EXPECT_EQ(frames[1]->imageData->width, 1024);
    EXPECT_EQ(frames[1]->imageData->height, 512);
    // Frame 1 starts at picture x 1024, so its pixel (5, 7) was written from x 1029, whose low
    // byte, 5, is the red.
    EXPECT_EQ(pixel(frames[1].get(), 5, 7), gridColour((1024 + 5) & 0xFF, 7)) << "red holds the low byte of x";
    // Unsplit, the 2048-wide picture fails with status 6.
    EXPECT_EQ(image({{"file", "wide.png"}})->getStatus(), 6);

    write("small.png", MediaTest::rgbaPng(64, 16, gridColour));
    auto one = image({{"file", "small.png"}, {"columncount", "2"}});
    // A 64x16 picture in two columns keeps one image data for both frames; separateframes splits
    // it.
    EXPECT_EQ(one->firstImage()->frames[0]->imageData, one->firstImage()->frames[1]->imageData)
        << "small pictures stay one image data";
    auto separate = image({{"file", "small.png"}, {"columncount", "2"}, {"separateframes", "true"}});
    EXPECT_NE(separate->firstImage()->frames[0]->imageData, separate->firstImage()->frames[1]->imageData);
}

TEST_F(ResourceImageTest, ARendererThatRefusesAFrameFailsTheLoad)
{
    // Made with 1 as its limit. With separateframes the picture needs two image data, and the load
    // fails with 4 instead of keeping one frame.
    useRenderer(false, 1);
    write("small.png", MediaTest::rgbaPng(64, 16, gridColour));
    auto resource = image({{"file", "small.png"}, {"columncount", "2"}, {"separateframes", "true"}});
    EXPECT_EQ(resource->getStatus(), 4);
    Kb2::Renderer::releaseInstance();
    // With no renderer installed at all, a plain picture fails the same way.
    EXPECT_EQ(image({{"file", "small.png"}})->getStatus(), 4) << "no renderer at all";
}

TEST_F(ResourceImageTest, PaddedFramesRepeatTheirEdge)
{
    // A power-of-two renderer rounds each 3x3 frame of the 6x3 picture up to a 4x4 texture.
    useRenderer(true);
    write("odd.png", MediaTest::rgbaPng(6, 3, gridColour));
    auto resource = image({{"file", "odd.png"}, {"columncount", "2"}, {"separateframes", "true"}, {"padding", "1"}});
    ASSERT_EQ(resource->getStatus(), -1);
    const Kb2::ImageFrame* second = resource->firstImage()->frames[1].get();
    MemoryImageData* texture = data(second);
    ASSERT_EQ(texture->textureWidth, 4);
    ASSERT_EQ(texture->textureHeight, 4);
    // Frame 1 starts at picture x 3, so its last column, 2, holds gridColour(5, 1), and padding
    // column 3 copies it; row 3 copies row 2, which at x 1 is picture (4, 2).
    EXPECT_EQ(texture->at(2, 1), gridColour(5, 1)) << "column 3 repeats column 2";
    EXPECT_EQ(texture->at(3, 1), gridColour(5, 1));
    EXPECT_EQ(texture->at(1, 3), gridColour(4, 2)) << "row 3 repeats row 2";
    auto plain = image({{"file", "odd.png"}, {"columncount", "2"}, {"separateframes", "true"}});
    // 0x00FFFFFF is what a texel nothing wrote reads as here.
    EXPECT_EQ(data(plain->firstImage()->frames[1].get())->at(3, 1), 0x00FFFFFFu) << "untouched without padding";

    // A picture of one frame is decoded straight into its larger texture,
    // rows a texture's width apart, and padded the same way.
    for (const char* name : {"whole.png", "whole.jpg"}) {
        const bool jpeg = std::string(name) == "whole.jpg";
        if (jpeg)
            write(name, MediaTest::jpegBytes(5, 3, 3, std::vector<uint8_t>(5 * 3 * 3, 120)));
        else
            write(name, MediaTest::rgbaPng(5, 3, gridColour));
        auto whole = image({{"file", name}, {"padding", "1"}});
        ASSERT_EQ(whole->getStatus(), -1) << name;
        MemoryImageData* single = data(whole->firstImage()->frames[0].get());
        // 5x3 rounds up to 8x4. Padding adds one column and one row, and columns 6 and 7 stay
        // untouched.
        ASSERT_EQ(single->textureWidth, 8) << name;
        ASSERT_EQ(single->textureHeight, 4) << name;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                if (jpeg)
                    EXPECT_NEAR(static_cast<int>(single->at(x, y) & 0xFF), 120, 3) << name << " " << x << "," << y;
                else
                    EXPECT_EQ(single->at(x, y), gridColour(x, y)) << name << " " << x << "," << y;
            }
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(single->at(5, y), single->at(4, y)) << name << " column 5 repeats column 4, row " << y;
        // x runs to 5 so that the corner below the padding column is checked too.
        for (int x = 0; x <= 5; ++x)
            EXPECT_EQ(single->at(x, 3), single->at(x, 2)) << name << " row 3 repeats row 2, column " << x;
        EXPECT_EQ(single->at(6, 1), 0x00FFFFFFu) << name << " nothing past the padding";
    }
}

TEST_F(ResourceImageTest, DescriptionsMasksAndTheAlphaFlag)
{
    useRenderer();
    write("art/hero.png", MediaTest::rgbaPng(40, 10, gridColour));
    // Mask cells: frame i's cell is filled with alpha 10 * (i + 1).
    std::vector<uint8_t> cells;
    // The mask holds 10, 20, 30 and 40 in its four 10-pixel-wide columns, matching the four
    // frames.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x)
            cells.push_back(static_cast<uint8_t>(10 * (x / 10 + 1)));
    write("art/hero_mask.png", MediaTest::pngBytes(40, 10, PNG_COLOR_TYPE_GRAY, cells));
    // The description in art/ names its files relative to its own folder.
    write("art/hero.xml", R"(<root><Node id="image" file="hero.png" mask="hero_mask.png" columncount="4"
        framecount="4"/></root>)");
    auto described = image({{"file", "art/hero.xml"}});
    ASSERT_EQ(described->getStatus(), -1);
    EXPECT_EQ(described->getFile(), "art/hero.png") << "the picture from the description's folder";
    auto frames = described->firstImage()->frames;
    ASSERT_EQ(frames.size(), 4);
    // Frame 2 starts at x 20, where the mask holds 30; the mask value becomes the alpha, while the
    // RGB of gridColour(20, 0) stays.
    EXPECT_EQ(pixel(frames[2].get(), 0, 0) >> 24, 30u) << "frame 2 takes mask cell 2";
    EXPECT_EQ(pixel(frames[2].get(), 0, 0) & 0xFFFFFFu, gridColour(20, 0) & 0xFFFFFFu) << "colour kept";

    // A grid cut into separate image data: each frame gets its own mask cell.
    auto separate = image({{"file", "art/hero.png"},
                           {"mask", "art/hero_mask.png"},
                           {"columncount", "4"},
                           {"separateframes", "true"}});
    ASSERT_EQ(separate->getStatus(), -1);
    // Frame 3's pixel (9, 9) lies in the mask's fourth cell, value 40.
    EXPECT_EQ(pixel(separate->firstImage()->frames[3].get(), 9, 9) >> 24, 40u);

    auto onlyMask = image({{"mask", "art/hero_mask.png"}});
    ASSERT_EQ(onlyMask->getStatus(), -1);
    const Kb2::ImageFrame* frame = onlyMask->firstImage()->frames[0].get();
    // With only a mask, the picture is the mask itself: x 12 lies in the cell holding 20, 0x14,
    // shown as alpha over white.
    EXPECT_EQ(pixel(frame, 12, 0), 0x14FFFFFFu) << "first channel as alpha over white";
    EXPECT_TRUE(frame->imageData->alphaOnly);

    // A mask that does not load fails the whole resource with 5.
    EXPECT_EQ(image({{"file", "art/hero.png"}, {"mask", "art/none.png"}})->getStatus(), 5);

    // usealphachannel false clears hasAlpha; by default it is set for this RGBA picture.
    auto noAlpha = image({{"file", "art/hero.png"}, {"usealphachannel", "false"}});
    EXPECT_FALSE(noAlpha->firstImage()->frames[0]->imageData->hasAlpha);
    auto kept = image({{"file", "art/hero.png"}});
    EXPECT_TRUE(kept->firstImage()->frames[0]->imageData->hasAlpha);

    // Each Entry becomes an image of its own name, cut to its x, width and height.
    write("art/named.xml", R"(<root><Node id="image" file="hero.png"/><Vector id="images">
        <Entry name="left" x="0" width="20" height="10"/><Entry name="right" x="20" width="20" height="10"/>
        </Vector></root>)");
    auto named = image({{"file", "art/named.xml"}});
    ASSERT_EQ(named->getStatus(), -1);
    ASSERT_TRUE(named->getImage("right"));
    EXPECT_EQ(named->getImage("right")->frames[0]->x, 20);
    // firstImage and frontImage both give left, the smaller name.
    EXPECT_EQ(named->firstImage(), named->getImage("left")) << "the smallest name first";
    EXPECT_EQ(Kb2::frontImage(named.get()), named->getImage("left").get());
    EXPECT_EQ(Kb2::frontImage(nullptr), nullptr);

    // Unloading drops the images but leaves the status at -1.
    named->ensureUnloaded();
    EXPECT_FALSE(named->firstImage());
    EXPECT_EQ(named->getStatus(), -1);
}

TEST_F(ResourceImageTest, PicturesFromTheArchiveAndScrambledFiles)
{
    useRenderer();
    std::string png = MediaTest::rgbaPng(4, 4, gridColour);
    std::string scrambled = png;
    // The plain PNG put through descrambleBuffer is the form the loader turns back into the
    // picture when it reads a scrambled file.
    Kb2::descrambleBuffer(&scrambled[0], scrambled.size());
    // Only a scrambled copy on disk: read by name + ".!" even without an archive.
    write("secret.png.!", scrambled);
    // Without archive set to encryptfile, the .! copy is not looked for, and the load fails with
    // 2.
    EXPECT_EQ(image({{"file", "secret.png"}})->getStatus(), 2);
    auto secret = image({{"file", "secret.png"}, {"archive", "encryptfile"}});
    ASSERT_EQ(secret->getStatus(), -1);
    EXPECT_EQ(pixel(secret->firstImage()->frames[0].get(), 3, 2), gridColour(3, 2));

    // The archive holds a plain and a scrambled member; nothing on disk.
    std::string jfif = MediaTest::jpegBytes(8, 8, 1, std::vector<uint8_t>(64, 7));
    CoreTest::writeZip(folder / "data.dat",
                       {{"images/plain.png", png}, {"images/hidden.png.!", scrambled}, {"images/photo.jpg", jfif}});
    // Creating the archive singleton moves the default flags from 0 to 2; from then on the reads
    // below go to data.dat until TearDown releases it.
    Kb2::FileArchive::createInstance("", 0);
    EXPECT_EQ(Kb2::FileArchive::getDefaultFlags(), 2);
    Kb2::SmartPtr<Kb2::ImageLoaderJPG> jpg(new Kb2::ImageLoaderJPG());
    // Nothing is on disk, so the signature bytes come from the member.
    EXPECT_TRUE(jpg->checkSignature("images/photo.jpg")) << "the JPEG signature is read from the member";
    EXPECT_FALSE(jpg->checkSignature("images/plain.png"));
    auto plain = image({{"file", "images/plain.png"}});
    ASSERT_EQ(plain->getStatus(), -1);
    EXPECT_EQ(pixel(plain->firstImage()->frames[0].get(), 1, 1), gridColour(1, 1));
    // encryptzip reads the scrambled .! member.
    auto hidden = image({{"file", "images/hidden.png"}, {"archive", "encryptzip"}});
    ASSERT_EQ(hidden->getStatus(), -1);
    EXPECT_EQ(pixel(hidden->firstImage()->frames[0].get(), 2, 3), gridColour(2, 3));
    // Without encryptzip only a plain member named images/hidden.png would do, and there is none.
    EXPECT_EQ(image({{"file", "images/hidden.png"}})->getStatus(), 2) << "no plain member of that name";
    write("images/loose.png", png);
    EXPECT_EQ(image({{"file", "images/loose.png"}})->getStatus(), 2) << "archive reads do not fall back to disk";
    // archive set to file reads the disk again.
    EXPECT_EQ(image({{"file", "images/loose.png"}, {"archive", "file"}})->getStatus(), -1);
}

// A picture on disk that is there but cannot be read fails with the status
// it always had, and the debug line says why; an empty file is a bad
// format and no more. Nothing waits on the named pipe.
TEST_F(ResourceImageTest, APictureThatCannotBeReadSaysWhy)
{
    useRenderer();
    const std::string png = MediaTest::rgbaPng(4, 4, gridColour);
    // The names are the test's own: what is not a file is told once a run
    // for each name.
    const struct {
        const char* file;
        std::function<bool(const std::string&)> place;
        int status;
        const char* said;
    } cases[] = {
        {"unread/pipe.png", TestSupport::makePipe, 4, "Invalid format. [4] (it is a named pipe, not a file)"},
        {"unread/device.jpg", [](const std::string& at) { return ::symlink("/dev/null", at.c_str()) == 0; }, 4,
         "Invalid format. [4] (it is a device, not a file)"},
        {"unread/folder.png", [](const std::string& at) { return std::filesystem::create_directory(at); }, 2,
         "File not found. [2] (it is a folder, not a file)"},
        {"unread/locked.png",
         [&](const std::string& at) {
             CoreTest::writeBytes(at, png);
             // Mode 000 keeps out any thread without the permission-bypassing rights that
             // withPermissionsBinding sets aside.
             return ::chmod(at.c_str(), 0) == 0;
         },
         4, "Invalid format. [4] (it cannot be read: Permission denied)"},
        {"unread/empty.png",
         [](const std::string& at) {
             CoreTest::writeBytes(at, "");
             return true;
         },
         4, "Invalid format. [4]"},
    };
    std::filesystem::create_directories(folder / "unread");
    for (const auto& c : cases)
        ASSERT_TRUE(c.place(folder / c.file)) << c.file;
    const std::string pipe = folder / cases[0].file;

    CoreTest::CapturedOutput output;
    std::vector<int> status;
    bool lockedOpens = false;
    TestSupport::runBesidePipes({pipe}, [&] {
        withPermissionsBinding([&] {
            // Probes whether the locked file still opens with those rights set aside; if it does,
            // that case's status cannot be checked here.
            const int fd = ::open((folder / "unread/locked.png").c_str(), O_RDONLY | O_CLOEXEC);
            lockedOpens = fd >= 0;
            if (fd >= 0)
                ::close(fd);
            // The loads run inside both wrappers, so the rights are set aside for all of them.
            for (const auto& c : cases)
                status.push_back(image({{"file", c.file}})->getStatus());
        });
    });

    ASSERT_EQ(status.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        if (lockedOpens && std::string(c.file) == "unread/locked.png")
            continue;
        EXPECT_EQ(status[i], c.status) << c.file;
        // Each expected line gives the resource name, the status text, then the reason in
        // parentheses; the empty file carries no reason.
        const std::string line = "Resource \"" + std::string(c.file) + "\" could not be loaded: " + c.said + "\n";
        EXPECT_NE(output.debug.find(line), std::string::npos) << line << output.debug;
    }
    // The pipe is still a pipe after the loads, so reading neither replaced nor removed it.
    EXPECT_TRUE(TestSupport::isPipe(pipe));
    // Skipped only at the end, so the other four cases are still checked.
    if (lockedOpens)
        GTEST_SKIP() << "a file of mode 000 can be read here, even without the superuser's rights";
}

// A picture read from the data archive is the member, whatever stands on
// the disk under its name: a bad or missing member fails as it always did,
// with no word of the disk.
TEST_F(ResourceImageTest, APictureFromTheArchiveSaysNothingOfTheDisk)
{
    useRenderer();
    CoreTest::writeZip(folder / "data.dat",
                       {{"images/good.png", MediaTest::rgbaPng(4, 4, gridColour)}, {"images/bad.png", "no picture"}});
    std::filesystem::create_directories(folder / "images");
    std::vector<std::string> pipes;
    // A named pipe stands on disk under each name, even the one with no member; the exact debug
    // text below shows none of the disk's reasons.
    for (const char* name : {"images/good.png", "images/bad.png", "images/gone.png"}) {
        ASSERT_TRUE(TestSupport::makePipe(folder / name));
        pipes.push_back(folder / name);
    }
    Kb2::FileArchive::createInstance("", 0);
    // Archive reads are on from here.
    ASSERT_EQ(Kb2::FileArchive::getDefaultFlags(), 2);

    CoreTest::CapturedOutput output;
    std::vector<int> status;
    TestSupport::runBesidePipes(pipes, [&] {
        for (const char* name : {"images/good.png", "images/bad.png", "images/gone.png"})
            status.push_back(image({{"file", name}})->getStatus());
    });

    // good loads from its member, bad is no picture (4), and gone has no member (2).
    EXPECT_EQ(status, (std::vector<int>{-1, 4, 2}));
    // Only the two failures are logged, and neither carries a reason in parentheses.
    EXPECT_EQ(output.debug, "Resource \"images/bad.png\" could not be loaded: Invalid format. [4]\n"
                            "Resource \"images/gone.png\" could not be loaded: File not found. [2]\n");
}

} // namespace
