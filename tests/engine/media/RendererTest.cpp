// The Direct3D renderer: its blend-mode and texture-stage tables with only
// changed states sent, the orthographic projection, texture sizes, image
// creation limits, clears, the lost-device path with its reset, the window
// messages that reset the device, and the back buffer's size on screens of
// several sizes.
#include <gtest/gtest.h>

#include <string>

#include "RendererTestSupport.h"
#include "engine/core/Message.h"
#include "engine/media/BufferD3D.h"
#include "engine/media/ImageDataBufferD3D.h"
#include "engine/media/VertexBufferSlice.h"

using Kb2::Renderer;
using Kb2::RendererD3D;
using Kb2::VertexBufferSlice;
using RenderTest::RecordingDevice;
using RenderTest::StateCall;

namespace {

// Every test starts the shared renderer with a 32x24 back buffer.
class RendererTest : public RenderTest::RendererFixture {
protected:
    void SetUp() override { startRenderer(32, 24); }

    // Reads the value the device currently holds for a render state, whatever setBlendMode sent
    // before.
    DWORD renderState(D3DRENDERSTATETYPE state)
    {
        DWORD value = 0;
        renderer->device->GetRenderState(state, &value);
        return value;
    }
};

// A renderer that counts its resets.
class CountingRenderer : public RenderTest::WindowlessRenderer {
public:
    CountingRenderer() : WindowlessRenderer(16, 16) {}
    // Counts each reset and then defers to the windowless renderer's own reset.
    int resetDevice() override
    {
        ++resets;
        return WindowlessRenderer::resetDevice();
    }
    int resets = 0;
};

} // namespace

TEST_F(RendererTest, BlendModeTable)
{
    struct Case {
        int mode;
        DWORD source, destination;
        bool separate;
    };
    // Modes 4 and 5 share their factors. Only mode 6 turns on separate alpha blending, and it
    // blends alpha with MAX.
    const Case cases[] = {
        {0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false}, {1, D3DBLEND_SRCALPHA, D3DBLEND_ONE, false},
        {2, D3DBLEND_ONE, D3DBLEND_ONE, false},               {3, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, false},
        {4, D3DBLEND_ONE, D3DBLEND_ZERO, false},              {5, D3DBLEND_ONE, D3DBLEND_ZERO, false},
        {6, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true},
    };
    RecordingDevice* device = record();
    for (const Case& c : cases) {
        // From a mode with other factors, so that every case sends states.
        renderer->setBlendMode(c.mode == 2 ? 3 : 2);
        renderer->setBlendMode(c.mode);
        EXPECT_EQ(renderState(D3DRS_SRCBLEND), c.source) << c.mode;
        EXPECT_EQ(renderState(D3DRS_DESTBLEND), c.destination) << c.mode;
        EXPECT_EQ(renderState(D3DRS_SEPARATEALPHABLENDENABLE), c.separate ? 1u : 0u) << c.mode;
        if (c.separate) {
            EXPECT_EQ(renderState(D3DRS_BLENDOPALPHA), static_cast<DWORD>(D3DBLENDOP_MAX));
        }
        // The same mode again sends nothing.
        device->calls.clear();
        renderer->setBlendMode(c.mode);
        EXPECT_TRUE(device->calls.empty()) << c.mode;
    }
    // An unknown mode keeps the factors and turns separate alpha off.
    renderer->setBlendMode(6);
    renderer->setBlendMode(1);
    renderer->setBlendMode(42);
    EXPECT_EQ(renderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(renderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(renderState(D3DRS_SEPARATEALPHABLENDENABLE), 0u);

    // Without separate alpha blending, mode 6 is plain alpha blending.
    renderer->separateAlphaBlend = false;
    renderer->setBlendMode(6);
    EXPECT_EQ(renderState(D3DRS_SEPARATEALPHABLENDENABLE), 0u);
}

TEST_F(RendererTest, TextureStagesSendOnlyChangedStates)
{
    Kb2::SmartPtr<Kb2::ImageData> image(renderer->createImage(4, 4));
    Kb2::SmartPtr<Kb2::ImageData> mask(renderer->createImage(4, 4));
    mask->alphaOnly = true;
    RecordingDevice* device = record();

    // Mode 1 (texture), 2 (none), 0 (alpha-only texture), 1 again: the
    // stage states each change sends.
    struct Step {
        Kb2::ImageData* texture;
        std::vector<StateCall> expected;
    };
    // The first step sends nothing because the stage is already set for a colour texture. The
    // alpha-only mask changes only the alpha ops, and the next colour texture changes only the
    // colour ops, since alpha already modulates with the texture. The repeat sends nothing.
    const Step steps[] = {
        {image.get(), {}},
        {nullptr,
         {{'T', D3DTSS_COLOROP, D3DTOP_SELECTARG1},
          {'T', D3DTSS_COLORARG1, D3DTA_DIFFUSE},
          {'T', D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
          {'T', D3DTSS_ALPHAARG1, D3DTA_DIFFUSE}}},
        {mask.get(), {{'T', D3DTSS_ALPHAOP, D3DTOP_MODULATE}, {'T', D3DTSS_ALPHAARG1, D3DTA_TEXTURE}}},
        {image.get(), {{'T', D3DTSS_COLOROP, D3DTOP_MODULATE}, {'T', D3DTSS_COLORARG1, D3DTA_TEXTURE}}},
        {image.get(), {}},
    };
    int index = 0;
    for (const Step& step : steps) {
        device->calls.clear();
        VertexBufferSlice slice;
        // A slice without a texture is drawn as lines and one with a texture as triangles, so both
        // kinds of batch pass through the texture-stage setup.
        slice.type = step.texture ? VertexBufferSlice::TRIANGLES : VertexBufferSlice::LINES;
        slice.variant = VertexBufferSlice::STRIP;
        slice.texture = step.texture;
        renderer->beginScene();
        renderer->drawBatch(slice);
        renderer->endScene();
        // of('T') keeps only the recorded texture-stage calls, in the order they were sent.
        EXPECT_EQ(device->of('T'), step.expected) << "step " << index;
        ++index;
    }
}

TEST_F(RendererTest, OrthographicProjection)
{
    struct Case {
        float w, h, x, y, s;
    };
    const Case cases[] = {{640, 480, 0, 0, 1}, {1024, 768, 0, 0, 1}, {800, 600, 40, 30, 0.5f}};
    for (const Case& c : cases) {
        // For example, 800x600 with offset (40, 30) and scale 0.5 gives _11 = 2/400 = 0.005, _22 =
        // -2/300, _41 = 40 * 0.5 * 0.005 - 1 = -0.9 and _42 = -2/300 * 15 + 1 = 0.9.
        const D3DMATRIX m = RendererD3D::buildOrthoProjection(c.w, c.h, c.x, c.y, c.s);
        EXPECT_FLOAT_EQ(m._11, 2.0f / (c.s * c.w));
        EXPECT_FLOAT_EQ(m._22, -2.0f / (c.h * c.s));
        EXPECT_FLOAT_EQ(m._41, c.x * c.s * m._11 - 1.0f);
        EXPECT_FLOAT_EQ(m._42, m._22 * c.y * c.s + 1.0f);
        EXPECT_FLOAT_EQ(m._33, 1.0f);
        EXPECT_FLOAT_EQ(m._44, 1.0f);
        // The corner mapping is checked only without offset or scale, where pixel coordinates span
        // exactly -1 to 1.
        if (c.x == 0 && c.y == 0 && c.s == 1) {
            // Pixel (0, 0) is the top-left corner, (w, h) the bottom-right.
            EXPECT_FLOAT_EQ(0 * m._11 + m._41, -1.0f);
            EXPECT_FLOAT_EQ(0 * m._22 + m._42, 1.0f);
            EXPECT_FLOAT_EQ(c.w * m._11 + m._41, 1.0f);
            EXPECT_FLOAT_EQ(c.h * m._22 + m._42, -1.0f);
        }
    }
}

TEST_F(RendererTest, TextureSizesAndImageLimits)
{
    struct Case {
        bool pow2, square;
        int w, h, tw, th;
    };
    // With power-of-two sizes, 300x100 becomes 512x128, and requiring square as well makes it
    // 512x512. Square alone turns 30x70 into 70x70, and 1x1 stays 1x1.
    const Case cases[] = {{true, false, 300, 100, 512, 128}, {true, true, 300, 100, 512, 512},
                          {false, false, 300, 100, 300, 100}, {true, false, 1, 1, 1, 1},
                          {false, true, 30, 70, 70, 70}};
    for (const Case& c : cases) {
        renderer->powerOfTwoTextures = c.pow2;
        renderer->squareTextures = c.square;
        int w = c.w, h = c.h;
        renderer->adjustTextureSize(w, h);
        EXPECT_EQ(w, c.tw);
        EXPECT_EQ(h, c.th);
        Kb2::SmartPtr<Kb2::ImageData> image(renderer->createImage(c.w, c.h));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, c.w);
        EXPECT_EQ(image->textureWidth, c.tw);
        EXPECT_EQ(image->textureHeight, c.th);
        // uScale and vScale are the fraction of the texture the image covers. For example, 300 /
        // 512 = 0.5859375.
        EXPECT_FLOAT_EQ(image->uScale, static_cast<float>(c.w) / c.tw);
        EXPECT_FLOAT_EQ(image->vScale, static_cast<float>(c.h) / c.th);
    }
    renderer->powerOfTwoTextures = renderer->squareTextures = false;
    // 1024 is accepted on each side, while 1025 on either side gives nullptr, for plain images and
    // render targets alike.
    Kb2::SmartPtr<Kb2::ImageData> largest(renderer->createImage(1024, 1024));
    EXPECT_TRUE(largest);
    EXPECT_EQ(renderer->createImage(1025, 1), nullptr);
    EXPECT_EQ(renderer->createRenderTarget(1, 1025, true), nullptr);
    // noRenderTargets refuses render targets. An injected resource-creation failure makes both
    // image kinds fail.
    renderer->noRenderTargets = true;
    EXPECT_EQ(renderer->createRenderTarget(8, 8, true), nullptr);
    renderer->noRenderTargets = false;
    d3d9TestSetFailures(D3D9_FAIL_CREATE_RESOURCE);
    EXPECT_EQ(renderer->createRenderTarget(8, 8, true), nullptr);
    EXPECT_EQ(renderer->createImage(8, 8), nullptr);
}

TEST_F(RendererTest, ErrorTexts)
{
    // Codes outside the table, here 10 and -1, get the generic text.
    EXPECT_EQ(Renderer::errorText(10), "Unknown error.");
    EXPECT_EQ(Renderer::errorText(-1), "Unknown error.");
    EXPECT_EQ(Renderer::errorText(0), "None.");
    EXPECT_EQ(Renderer::errorText(5),
              "No device has the required capabilities.\nPlease make DirectX is enabled on your computer.");
}

// The clear must fill the whole target even though a texture is still bound from setTexture.
TEST_F(RendererTest, ClearBatchClearsWhileATextureIsBound)
{
    Kb2::SmartPtr<Kb2::ImageData> image(renderer->createImage(4, 4));
    renderer->setTexture(image.get());
    VertexBufferSlice slice;
    slice.type = VertexBufferSlice::CLEAR;
    slice.color = Kb2::Color(0xFF102030u);
    renderer->setRenderTarget(renderer->defaultTarget);
    renderer->beginScene();
    renderer->drawBatch(slice);
    renderer->endScene();
    const std::vector<uint32_t> pixels = readTarget(renderer->defaultTarget->surface, 32, 24);
    ASSERT_EQ(pixels.size(), 32u * 24u);
    for (uint32_t p : pixels)
        ASSERT_EQ(p, 0xFF102030u);
}

TEST_F(RendererTest, LostDeviceSkipsDrawingAndResetsOnceAvailable)
{
    RecordingDevice* device = record();
    d3d9TestSetDeviceLost(true);
    EXPECT_TRUE(renderer->checkDevice());
    EXPECT_TRUE(renderer->isDeviceLost());

    VertexBufferSlice slice;
    slice.type = VertexBufferSlice::TRIANGLES;
    slice.vertexCount = 3;
    slice.indexCount = 3;
    // While the device is lost, a batch reaches the device without a single draw call.
    renderer->drawBatch(slice);
    EXPECT_EQ(device->drawCalls, 0);

    // While the device stays lost, a scene ends badly and the reset says
    // to try again.
    renderer->beginScene();
    // While still lost, endScene reports failure and the reset asks to be tried again.
    EXPECT_FALSE(renderer->endScene());
    EXPECT_EQ(renderer->resetDevice(), Renderer::ERROR_RESET_FAILED);
    EXPECT_TRUE(renderer->isDeviceLost());

    d3d9TestSetDeviceLost(false);
    // Once the device is available, the reset succeeds and recreates the default target's surface
    // and the vertex and index buffers.
    EXPECT_EQ(renderer->resetDevice(), Renderer::ERROR_NONE);
    EXPECT_FALSE(renderer->isDeviceLost());
    ASSERT_NE(renderer->defaultTarget, nullptr);
    EXPECT_NE(renderer->defaultTarget->surface, nullptr);
    EXPECT_TRUE(renderer->vertexBuffer);
    EXPECT_TRUE(renderer->indexBuffer);
}

TEST_F(RendererTest, FailedResetIsReported)
{
    // A default-pool texture the renderer does not know of keeps the device
    // from resetting.
    IDirect3DTexture9* held = nullptr;
    // Direct3D 9 refuses to reset a device while a default-pool resource it cannot release is
    // alive. Releasing held lets the next reset succeed.
    ASSERT_EQ(renderer->device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &held,
                                              nullptr),
              D3D_OK);
    d3d9TestSetDeviceLost(true);
    renderer->checkDevice();
    d3d9TestSetDeviceLost(false);
    EXPECT_EQ(renderer->resetDevice(), Renderer::ERROR_RESET_FAILED);
    EXPECT_TRUE(renderer->isDeviceLost());
    held->Release();
    EXPECT_EQ(renderer->resetDevice(), Renderer::ERROR_NONE);
    EXPECT_FALSE(renderer->isDeviceLost());
}

TEST_F(RendererTest, WindowMessagesResetTheDevice)
{
    CountingRenderer* counting = new CountingRenderer();
    Kb2::SmartPtr<CountingRenderer> hold(counting);
    ASSERT_EQ(counting->initialize(), 0);
    // In windowed mode, a minimize change does not reset, but a full-screen change does.
    counting->onMessage(Kb2::Message(Renderer::MESSAGE_MINIMIZED_CHANGED));
    EXPECT_EQ(counting->resets, 0);
    counting->onMessage(Kb2::Message(Renderer::MESSAGE_FULLSCREEN_CHANGED));
    EXPECT_EQ(counting->resets, 1);
    counting->fullscreen = true;
    // In full screen, a minimize change also resets. A message id the renderer does not handle
    // changes nothing.
    counting->onMessage(Kb2::Message(Renderer::MESSAGE_MINIMIZED_CHANGED));
    EXPECT_EQ(counting->resets, 2);
    counting->onMessage(Kb2::Message(0x201));
    EXPECT_EQ(counting->resets, 2);
    // Frees this renderer's device buffers before hold releases it.
    counting->releaseBuffers();

    // The singleton renderer resets with a render-target image alive and
    // draws into it afterwards.
    Kb2::SmartPtr<Kb2::ImageData> image(renderer->createRenderTarget(8, 8, true));
    ASSERT_TRUE(image);
    renderer->fullscreen = true;
    renderer->onMessage(Kb2::Message(Renderer::MESSAGE_FULLSCREEN_CHANGED));
    EXPECT_FALSE(renderer->isDeviceLost());
    ASSERT_NE(renderer->defaultTarget, nullptr);
    EXPECT_NE(renderer->defaultTarget->surface, nullptr);
    // The cast reaches the Direct3D surface that readTarget reads from.
    Kb2::ImageDataBufferD3D* target = dynamic_cast<Kb2::ImageDataBufferD3D*>(image.get());
    ASSERT_NE(target, nullptr);
    renderer->setRenderTarget(target);
    VertexBufferSlice clear;
    clear.type = VertexBufferSlice::CLEAR;
    clear.color = Kb2::Color(0xFF00FF00u);
    renderer->beginScene();
    renderer->drawBatch(clear);
    EXPECT_TRUE(renderer->endScene());
    EXPECT_EQ(readTarget(target->surface, 8, 8, D3DFMT_A8R8G8B8)[0], 0xFF00FF00u);
}

TEST_F(RendererTest, VertexCapacityStaysWithinSixteenBitIndices)
{
    // Capacity is clamped to MAX_VERTEX_CAPACITY. A request of 0 is ignored and keeps 500.
    renderer->setVertexCapacity(100000);
    EXPECT_EQ(renderer->vertexCapacity, Renderer::MAX_VERTEX_CAPACITY);
    renderer->setVertexCapacity(500);
    EXPECT_EQ(renderer->vertexCapacity, 500);
    renderer->setVertexCapacity(0);
    EXPECT_EQ(renderer->vertexCapacity, 500);
}

TEST_F(RendererTest, StartUpFailuresGiveTheirCodes)
{
    struct Case {
        DWORD failure;
        int code;
    };
    const Case cases[] = {{D3D9_FAIL_CREATE, Renderer::ERROR_NO_DIRECT3D},
                          {D3D9_FAIL_ADAPTER_MODE, Renderer::ERROR_NO_CAPABLE_DEVICE},
                          {D3D9_FAIL_IDENTIFIER, Renderer::ERROR_NO_ADAPTER_ID},
                          {D3D9_FAIL_CAPS, Renderer::ERROR_NO_CAPABLE_DEVICE},
                          {D3D9_FAIL_CREATE_DEVICE, Renderer::ERROR_NO_DEVICE}};
    // Each injected start-up failure must give its own code and leave the renderer uninitialized.
    // The failures are set back to 0 afterwards for the tests that follow.
    for (const Case& c : cases) {
        d3d9TestSetFailures(c.failure);
        Kb2::SmartPtr<RenderTest::WindowlessRenderer> other(new RenderTest::WindowlessRenderer(8, 8));
        EXPECT_EQ(other->initialize(), c.code) << c.failure;
        EXPECT_FALSE(other->initialized);
    }
    d3d9TestSetFailures(0);
}

// Whatever the screen, full screen keeps the game area's size: the back
// buffer, the default target and the projection are the game's (the window
// layer shows the frame fitted into the display); windowed likewise.
TEST_F(RendererTest, BackBufferIsTheGameAreaOnEveryScreen)
{
    struct Screen {
        UINT width, height;
    } screens[] = {{1024, 768}, {1280, 1024}, {1920, 1080}};
    for (const Screen& screen : screens) {
        SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
        // The display size changes between screens, while the game area stays 1024x768.
        d3d9TestSetDisplayMode(screen.width, screen.height);
        RenderTest::WindowlessRenderer* game = new RenderTest::WindowlessRenderer(1024, 768);
        Kb2::SmartPtr<RenderTest::WindowlessRenderer> hold(game);
        ASSERT_EQ(game->initialize(), 0);
        for (bool fullScreen : {true, false}) {
            game->fullscreen = fullScreen;
            game->onMessage(Kb2::Message(Renderer::MESSAGE_FULLSCREEN_CHANGED));
            // Full screen sets Windowed to FALSE, yet the back buffer and the default target keep
            // the game's size.
            EXPECT_EQ(game->presentParameters.Windowed, fullScreen ? FALSE : TRUE);
            EXPECT_EQ(game->presentParameters.BackBufferWidth, 1024u);
            EXPECT_EQ(game->presentParameters.BackBufferHeight, 768u);
            ASSERT_NE(game->defaultTarget, nullptr);
            EXPECT_EQ(game->defaultTarget->width, 1024);
            EXPECT_EQ(game->defaultTarget->height, 768);
            // The game area's far corner is the target's far corner.
            const D3DMATRIX& m = game->defaultProjection;
            // The projection maps the game area's far corner (1024, 768) to (1, -1).
            EXPECT_FLOAT_EQ(1024.0f * m._11 + m._41, 1.0f);
            EXPECT_FLOAT_EQ(768.0f * m._22 + m._42, -1.0f);
            game->beginScene();
            EXPECT_TRUE(game->endScene());
            game->present();
            int width = 0, height = 0;
            // Called with no buffer, so only the presented frame's width and height are read back.
            ASSERT_TRUE(d3d9CopyLastPresentedFrame(nullptr, 0, &width, &height));
            EXPECT_EQ(width, 1024);
            EXPECT_EQ(height, 768);
        }
        game->releaseBuffers();
    }
    // The display mode is set back to (0, 0), as the failures are set back to 0 above.
    d3d9TestSetDisplayMode(0, 0);
}
