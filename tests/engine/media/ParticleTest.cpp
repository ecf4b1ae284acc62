// The particle manager and the engine's particle device, against a fake
// particle library (what the engine calls, in order) and against our own
// library (its effect files, and its drawing through the device): loading
// by name, a missing library, the state and blend mapping, buffers,
// textures and quads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RendererTestSupport.h"
#include "engine/media/BufferD3D.h"
#include "engine/media/Graphics.h"
#include "engine/media/ParticleDevice.h"
#include "engine/media/ParticleImageData.h"
#include "engine/media/ParticleIndexBuffer.h"
#include "engine/media/ParticleLibrary.h"
#include "engine/media/ParticleManager.h"
#include "engine/media/ParticleVertexBuffer.h"
#include "engine/media/ResourceManagerWin32.h"
#include "engine/media/ResourceParticle.h"
#include "platform/ember/ember.h"
#include "platform/kernel32/kernel32.h"
#include "tests/engine/core/CoreTestSupport.h"

using EmberParticles::IParticleFile;
using EmberParticles::IParticleLibrary;
using EmberParticles::EmberGraphics::CBitmap;
using EmberParticles::EmberGraphics::IDevice;
using EmberParticles::EmberGraphics::IIndexBuffer;
using EmberParticles::EmberGraphics::ITexture;
using EmberParticles::EmberGraphics::IVertexBuffer;
using EmberParticles::EmberGraphics::ParticleVertex;
using Kb2::ParticleDevice;
using Kb2::ParticleManager;
using Kb2::SmartPtr;

namespace {

// What the fake library saw, in order.
std::vector<std::string> g_calls;
// Set by the fake library's setDevice, so a test can compare it with the manager's own device.
IDevice* g_device = nullptr;

// Logs every call it gets. load always succeeds with 0, and render reports that it drew nothing.
class FakeFile : public IParticleFile {
public:
    int32_t load() override
    {
        g_calls.push_back("file load");
        return 0;
    }
    void close() override { g_calls.push_back("file close"); }
    bool render(float, float, uint32_t) override { return false; }
    ~FakeFile() override { g_calls.push_back("file deleted"); }
};

// openFile returns null for any name that contains "refused", which lets a resource take the
// failed-open path.
class FakeLibrary : public IParticleLibrary {
public:
    IParticleFile* openFile(const char* name) override
    {
        g_calls.push_back(std::string("open ") + name);
        return std::string(name).find("refused") == std::string::npos ? new FakeFile() : nullptr;
    }
    void setDevice(IDevice* device) override
    {
        g_calls.push_back("device");
        g_device = device;
    }
    void shutdown() override { g_calls.push_back("shutdown"); }
};

// Logs the version it is asked for, so the test can check the number the manager passes.
IParticleLibrary* fakeCreate(int32_t version)
{
    g_calls.push_back("create " + std::to_string(version));
    return new FakeLibrary();
}

void fakeDestroy(IParticleLibrary* library)
{
    g_calls.push_back("destroy");
    delete library;
}

// Registers the fake functions under the library's module name with both entry points; the count 2
// matches the table. The call log and the device are then cleared, so each test sees only its own
// calls.
void registerFake()
{
    static const Kb2ModuleExport exports[] = {
        {"CreateParticleLibrary", Kb2ExportProc(&fakeCreate)},
        {"DestroyParticleLibrary", Kb2ExportProc(&fakeDestroy)},
    };
    Kb2RegisterModule("ember.dll", exports, 2);
    g_calls.clear();
    g_device = nullptr;
}

// "ember.dll" without its entry points: the same as no library.
void registerEmpty()
{
    // A module with no exports, so neither entry point is found.
    Kb2RegisterModule("ember.dll", nullptr, 0);
}

class ParticleTest : public RenderTest::RendererFixture {
protected:
    void SetUp() override
    {
        startRenderer(32, 32);
        working.reset(new CoreTest::WorkingFolder(folder.path()));
        graphics = new Kb2::Graphics(nullptr);
    }

    void TearDown() override
    {
        // The resources are destroyed before the particle manager is released, so particle
        // resources are gone before the library they were opened with.
        Kb2::ResourceManagerWin32::destroyInstance();
        ParticleManager::releaseInstance();
        graphics = nullptr;
        working.reset();
        // Later tests find our library under the name again.
        Kb2RestoreModule("ember.dll");
        RendererFixture::TearDown();
    }

    // A resource manager over a section "effects" with these entries.
    Kb2::ResourceParticle* particle(const std::string& entries, const std::string& name)
    {
        // Only the first call in a test writes the sections file and builds the manager. Later
        // calls ignore the entries and look up ids in the existing section, which is why they may
        // pass "".
        if (!Kb2::ResourceManager::getInstance()) {
            CoreTest::writeBytes(folder / "sections.xml",
                                 "<root><Vector id=\"Sections\"><Section name=\"effects\">" + entries +
                                     "</Section></Vector></root>");
            Kb2::ResourceManagerWin32* resources = Kb2::ResourceManagerWin32::createInstance();
            resources->addSectionFile("sections.xml");
            resources->loadSectionFiles();
            resources->setActive(true);
        }
        Kb2::ResourceSection* section = Kb2::ResourceManager::getInstance()->getSection("effects");
        Kb2::ResourceParticle* resource =
            dynamic_cast<Kb2::ResourceParticle*>(section->getObjects().find(name)->second.get());
        // Loads the resource before returning it, so status and library are filled in.
        resource->ensureLoaded();
        return resource;
    }

    // Four vertices per quad at the given corners, clockwise from top-left.
    static void quad(ParticleVertex* v, float x, float y, float size, uint32_t color)
    {
        // For a corner index i of 0 to 3, u is 1 for corners 1 and 2 and v is 1 for corners 2 and
        // 3. For x=20, y=4, size=6, corner 2 is (26, 10) with u=1, as the clip check expects.
        const float xs[4] = {x, x + size, x + size, x};
        const float ys[4] = {y, y, y + size, y + size};
        for (int i = 0; i < 4; ++i)
            v[i] = ParticleVertex{xs[i], ys[i], {0, 0}, color, i == 1 || i == 2 ? 1.0f : 0.0f, i >= 2 ? 1.0f : 0.0f};
    }

    CoreTest::TempFolder folder;
    std::unique_ptr<CoreTest::WorkingFolder> working;
    SmartPtr<Kb2::Graphics> graphics;
};

} // namespace

TEST_F(ParticleTest, TheManagerLoadsTheLibraryByNameAndHandsItTheDevice)
{
    registerFake();
    ParticleManager* manager = ParticleManager::createInstance();
    ASSERT_NE(manager->library(), nullptr);
    // Creating the manager calls the create entry point first and then hands the library its
    // device, in that order.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"create 65801", "device"}));
    EXPECT_EQ(g_device, static_cast<IDevice*>(manager->device()));

    // A particle file is opened by name and loaded once.
    CoreTest::writeBytes(folder / "fire.ember", "any");
    CoreTest::writeBytes(folder / "refused.ember", "any");
    Kb2::ResourceParticle* fire = particle("<Particle id=\"fire\" file=\"fire.ember\" archive=\"file\" />"
                                           "<Particle id=\"refused\" file=\"refused.ember\" archive=\"file\" />"
                                           "<Particle id=\"gone\" file=\"gone.ember\" />",
                                           "fire");
    // One resource list covers three cases: a file that opens, one the fake refuses, and one that
    // does not exist.
    EXPECT_EQ(fire->getStatus(), -1);
    ASSERT_NE(fire->library()->file(), nullptr);
    EXPECT_EQ(g_calls.back(), "file load");
    EXPECT_EQ(fire->library()->load(0, "fire.ember"), -1);  // a file is held already
    // The refused open gives status 0 and the missing file gives status 2. Both ids come from the
    // first call's list.
    EXPECT_EQ(particle("", "refused")->getStatus(), 0);
    EXPECT_EQ(particle("", "gone")->getStatus(), 2);
    // Other flags than "from disk" read the file and drop it.
    SmartPtr<Kb2::ParticleLibrary> fromArchive(new Kb2::ParticleLibrary());
    EXPECT_EQ(fromArchive->load(4, "fire.ember"), -1);
    EXPECT_EQ(fromArchive->file(), nullptr);

    g_calls.clear();
    fire->ensureUnloaded();
    // Unloading the resource closes its file and then deletes it.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"file close", "file deleted"}));
    g_calls.clear();
    ParticleManager::releaseInstance();
    // Releasing the manager shuts the library down and then destroys it through the destroy entry
    // point.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"shutdown", "destroy"}));
}

TEST_F(ParticleTest, AMissingLibraryLeavesTheManagerWithoutOne)
{
    registerEmpty();
    ParticleManager* manager = ParticleManager::createInstance();
    // No library is found, yet the manager still makes its device.
    EXPECT_EQ(manager->library(), nullptr);
    ASSERT_NE(manager->device(), nullptr);
    CoreTest::writeBytes(folder / "fire.ember", "ember 1\n");
    Kb2::ResourceParticle* fire = particle("<Particle id=\"fire\" file=\"fire.ember\" />", "fire");
    // Without a library, an existing file gives status 0 and no file is held.
    EXPECT_EQ(fire->getStatus(), 0);
    EXPECT_EQ(fire->library()->file(), nullptr);
    // Without a manager at all, the same.
    ParticleManager::releaseInstance();
    SmartPtr<Kb2::ParticleLibrary> none(new Kb2::ParticleLibrary());
    // With no manager at all, load answers -1.
    EXPECT_EQ(none->load(0, "fire.ember"), -1);
}

TEST_F(ParticleTest, StateAndBlendPairsMapToTheTargetsSettings)
{
    SmartPtr<ParticleDevice> device(new ParticleDevice());
    // Without a target the calls still answer and do nothing.
    EXPECT_EQ(device->setState(0, 1), 1);
    EXPECT_EQ(device->setBlend(4, 1), 1);
    device->target = graphics.get();
    struct Case {
        int32_t source, destination, mode;
    } cases[] = {{4, 1, 1}, {1, 1, 2}, {2, 0, 3}, {1, 0, 4}, {4, 5, 0}, {0, 0, 0}, {5, 4, 0}};
    for (const Case& c : cases) {
        // The mode is reset each time to 9, which no case expects, so every check sees what this
        // call set.
        graphics->setBlendMode(9);
        EXPECT_EQ(device->setBlend(c.source, c.destination), 1);
        EXPECT_EQ(graphics->blendMode(), c.mode) << c.source << "," << c.destination;
    }
    // State 0 with 1 or 0 switches the target's blending on or off.
    EXPECT_EQ(device->setState(0, 1), 1);
    EXPECT_TRUE(graphics->blend());
    EXPECT_EQ(device->setState(0, 0), 1);
    EXPECT_FALSE(graphics->blend());
    EXPECT_EQ(device->setState(3, 1), 1);  // other states are not handled
    EXPECT_FALSE(graphics->blend());
}

TEST_F(ParticleTest, BuffersBitmapsAndTextures)
{
    SmartPtr<ParticleDevice> device(new ParticleDevice());
    // A non-null sentinel shows that a failed create leaves the out-parameter untouched.
    IVertexBuffer* sentinel = reinterpret_cast<IVertexBuffer*>(0x1234);
    IVertexBuffer* vertices = sentinel;
    EXPECT_FALSE(device->createVertexBuffer(&vertices, 0, 28));
    EXPECT_EQ(vertices, sentinel);
    ASSERT_TRUE(device->createVertexBuffer(&vertices, 3, 28));
    // 3 vertices of 28 bytes make 84 bytes.
    EXPECT_EQ(static_cast<Kb2::ParticleVertexBuffer*>(vertices)->byteSize(), 84u);
    EXPECT_TRUE(vertices->lock());
    EXPECT_NE(vertices->data(), nullptr);
    EXPECT_TRUE(vertices->unlock());
    delete vertices;
    IIndexBuffer* indices = nullptr;
    EXPECT_FALSE(device->createIndexBuffer(&indices, 0, false));
    ASSERT_TRUE(device->createIndexBuffer(&indices, 6, false));
    // With the flag false, 6 indices take 12 bytes, two bytes each.
    EXPECT_EQ(static_cast<Kb2::ParticleIndexBuffer*>(indices)->byteSize(), 12u);
    delete indices;

    // A 3 x 2 picture: its rows land in the image data row by row.
    uint32_t pixels[6] = {0xFF000001u, 0xFF000002u, 0xFF000003u, 0x80000004u, 0x80000005u, 0x80000006u};
    CBitmap* bitmap = nullptr;
    EXPECT_EQ(device->createBitmap(&bitmap, pixels, 3, 2, 7), 1);
    ASSERT_NE(bitmap, nullptr);
    // The bitmap points at the caller's pixel array, and the last argument, 7, lands in reserved.
    EXPECT_EQ(bitmap->pixels, pixels);
    EXPECT_EQ(bitmap->reserved, 7);
    ITexture* texture = nullptr;
    EXPECT_FALSE(device->createTexture(&texture, nullptr));
    ASSERT_TRUE(device->createTexture(&texture, bitmap));
    Kb2::ParticleImageData* image = dynamic_cast<Kb2::ParticleImageData*>(texture);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->imageData(), nullptr);
    EXPECT_EQ(image->imageData()->width, 3);
    ASSERT_TRUE(image->lock());
    const uint8_t* bits = static_cast<const uint8_t*>(image->bits());
    // Rows are read through the image's pitch, because a row in the image data may be longer than
    // width times 4 bytes.
    const uint32_t pitch = image->imageData()->pitch;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(reinterpret_cast<const uint32_t*>(bits + y * pitch)[x], pixels[y * 3 + x]);
    image->unlock();

    // Set as texture: the whole image data becomes the target's frame.
    device->target = graphics.get();
    EXPECT_EQ(device->setTexture(texture), 1);
    ASSERT_NE(graphics->frame(), nullptr);
    EXPECT_EQ(graphics->frame()->imageData.get(), image->imageData());
    EXPECT_EQ(graphics->frame()->width, 3);
    device->setTexture(nullptr);
    EXPECT_EQ(graphics->frame(), nullptr);
    delete texture;

    // Without a renderer the texture has no pixels.
    renderer->releaseBuffers();
    // With the renderer released, createTexture still succeeds, but the texture has no image data.
    Kb2::Renderer::releaseInstance();
    renderer = nullptr;
    ASSERT_TRUE(device->createTexture(&texture, bitmap));
    EXPECT_EQ(dynamic_cast<Kb2::ParticleImageData*>(texture)->imageData(), nullptr);
    delete texture;
    delete bitmap;
}

TEST_F(ParticleTest, QuadsAreDrawnOneByOneThroughTheDevicesQuad)
{
    SmartPtr<ParticleDevice> device(new ParticleDevice());
    IVertexBuffer* vertices = nullptr;
    // 8 vertices hold exactly two quads of four corners.
    ASSERT_TRUE(device->createVertexBuffer(&vertices, 8, sizeof(ParticleVertex)));
    ParticleVertex* v = static_cast<ParticleVertex*>(vertices->data());
    quad(v, 2, 2, 8, 0xFFFF0000u);
    quad(v + 4, 20, 4, 6, 0x8000FF00u);
    // Without a target nothing is drawn.
    EXPECT_EQ(device->drawQuads(vertices, 2), 0);

    uint32_t white[16];
    for (uint32_t& p : white)
        p = 0xFFFFFFFFu;
    CBitmap* bitmap = nullptr;
    device->createBitmap(&bitmap, white, 4, 4, 0);
    ITexture* texture = nullptr;
    device->createTexture(&texture, bitmap);
    device->target = graphics.get();
    graphics->begin();
    device->setTexture(texture);
    // Drawing zero quads answers 1 and uses no slices.
    EXPECT_EQ(device->drawQuads(vertices, 0), 1);
    EXPECT_EQ(graphics->slicesUsed, 0u);
    EXPECT_EQ(device->drawQuads(vertices, 2), 1);
    // Each quad takes one slice, so two quads use 2.
    EXPECT_EQ(graphics->slicesUsed, 2u);
    // The clip is the last quad, with its colour and texture coordinates.
    Kb2::PolygonF* clip = graphics->clipPolygon();
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->size(), 4);
    // Point 2 is the bottom-right corner of the second quad: (20+6, 4+6) = (26, 10), with u=1.
    EXPECT_FLOAT_EQ(clip->points[2].x, 26.0f);
    EXPECT_FLOAT_EQ(clip->points[2].y, 10.0f);
    EXPECT_FLOAT_EQ(clip->points[2].u, 1.0f);
    EXPECT_EQ(clip->points[0].color.packed(), 0x8000FF00u);
    // More quads than the buffer holds draw only those it holds.
    EXPECT_EQ(device->drawQuads(vertices, 9), 1);
    EXPECT_EQ(graphics->slicesUsed, 4u);
    graphics->end();

    const std::vector<uint32_t> screen = readTarget(renderer->defaultTarget->surface, 32, 32);
    ASSERT_EQ(screen.size(), 32u * 32u);
    // Pixel (5, 5) lies inside the red quad, which spans 2 to 10 on both axes.
    EXPECT_EQ(screen[5 * 32 + 5] & 0x00FFFFFFu, 0x00FF0000u);  // inside the red quad
    // Pixel (22, 6) lies inside the green quad, which spans 20 to 26 across and 4 to 10 down. The
    // quad is half transparent, so only a nonzero green channel is checked.
    EXPECT_NE(screen[6 * 32 + 22] & 0x0000FF00u, 0u);          // inside the green one
    // (20, 20) and (31, 31) are both outside the quads, so they must show the same background.
    EXPECT_EQ(screen[20 * 32 + 20], screen[31 * 32 + 31]);     // outside both: the background
    delete vertices;
    delete texture;
    delete bitmap;
}

TEST_F(ParticleTest, OurLibraryOpensEffectFilesAndDrawsThroughTheDevice)
{
    // Puts back the module registered under the library's name, so the manager loads this library
    // and not the fake.
    Kb2RestoreModule("ember.dll");
    ParticleManager* manager = ParticleManager::createInstance();
    ASSERT_NE(manager->library(), nullptr);
    struct Case {
        const char* blend;
        int32_t mode;
        bool blending;
    } cases[] = {{"additive", 1, true}, {"glow", 2, true}, {"multiply", 3, true}, {"opaque", 4, false},
                 {"alpha", 0, true}};
    std::string entries;
    for (const Case& c : cases) {
        // Each good file has the header and every key once. "particles 5" matches the 5 slices
        // each render is expected to use.
        CoreTest::writeBytes(folder / (std::string(c.blend) + ".ember"),
                             std::string("ember 1\n# a test effect\nblend ") + c.blend +
                                 "\ntexture 8 disc\nparticles 5\nlifetime 1000\nspeed 0 0\nsize 4 4\n"
                                 "color FFFFFFFF FFFFFFFF\n");
        entries += std::string("<Particle id=\"") + c.blend + "\" file=\"" + c.blend + ".ember\" />";
    }
    // Files the library refuses.
    const char* bad[] = {
        "blend additive\n",                           // no header
        "ember 2\n",                                  // another version
        "ember 1\nblend sideways\n",                  // unknown blend
        "ember 1\nparticles 0\n",                     // out of range
        "ember 1\nparticles 5000\n",                  // out of range
        "ember 1\ntexture 16 round\n",                // unknown shape
        "ember 1\nsize 4\n",                          // a value missing
        "ember 1\nspeed 1 2\nspeed 1 2\n",            // a repeated key
        "ember 1\ncolour FFFFFFFF FFFFFFFF\n",        // an unknown key
        "ember 1\ncolor FFFFFFF FFFFFFFF\n",          // seven digits
        "ember 1\nlifetime 12abc\n",                  // not a number
    };
    for (std::size_t i = 0; i < sizeof(bad) / sizeof(bad[0]); ++i) {
        CoreTest::writeBytes(folder / ("bad" + std::to_string(i) + ".ember"), bad[i]);
        entries += "<Particle id=\"bad" + std::to_string(i) + "\" file=\"bad" + std::to_string(i) + ".ember\" />";
    }
    // A shipped effect file is copied from the source tree, so a real file is checked to load as
    // well.
    CoreTest::writeBytes(folder / "sample.ember", CoreTest::readBytes(std::string(KB2_SOURCE_DIR) + "/examples/showcase/data/effects/sparks.ember"));
    entries += "<Particle id=\"sample\" file=\"sample.ember\" />";

    for (std::size_t i = 0; i < sizeof(bad) / sizeof(bad[0]); ++i)
        EXPECT_EQ(particle(entries, "bad" + std::to_string(i))->getStatus(), 0) << bad[i];
    Kb2::ResourceParticle* sample = particle(entries, "sample");
    EXPECT_EQ(sample->getStatus(), -1);
    EXPECT_NE(sample->library()->file(), nullptr);

    // The device gets its target only now, so loading the effects above needed no target.
    manager->device()->target = graphics.get();
    for (const Case& c : cases) {
        Kb2::ResourceParticle* effect = particle(entries, c.blend);
        ASSERT_EQ(effect->getStatus(), -1) << c.blend;
        IParticleFile* file = effect->library()->file();
        ASSERT_NE(file, nullptr);
        graphics->begin();
        graphics->setBlendMode(9);
        // Rendering at (16, 16) at time 500 returns true, sets the mode and blending of its blend
        // keyword, and uses one slice per particle.
        EXPECT_TRUE(file->render(16.0f, 16.0f, 500));
        EXPECT_EQ(graphics->blendMode(), c.mode) << c.blend;
        EXPECT_EQ(graphics->blend(), c.blending) << c.blend;
        EXPECT_EQ(graphics->slicesUsed, 5u) << c.blend;
        graphics->end();
    }
    // The opaque particles sit still at the origin: white pixels there.
    const std::vector<uint32_t> screen = readTarget(renderer->defaultTarget->surface, 32, 32);
    EXPECT_EQ(screen[16 * 32 + 16] & 0x00FFFFFFu, 0x00FFFFFFu);

    // After the library shut down its effects draw nothing.
    IParticleFile* file = particle(entries, "additive")->library()->file();
    ParticleManager::releaseInstance();
    EXPECT_FALSE(file->render(16.0f, 16.0f, 500));
}
