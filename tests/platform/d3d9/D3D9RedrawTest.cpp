// Frames drawn again only where they changed: a device that draws each frame
// in part (or not at all) presents, frame after frame, exactly the pixels a
// device drawing every call as it comes makes.
#include "tests/platform/d3d9/D3D9Fixture.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/d3d9/SoftDevice.h"

namespace {

using Redraw = SoftD3D::SoftDevice::Redraw;

// Two painters draw the same scenes: one sends each frame's calls as they come, the other lets the
// device redraw only what changed. After each present, the test checks that the frame last shown
// matches the first painter's back buffer pixel for pixel. A Scene lists the sprites, textures and
// events inside a frame. Painter turns a Scene into device calls and keeps its textures in step
// with it. A table of steps or cases changes the scene between frames, and the device's own report
// of how much it redrew, and how wide, is checked after each present.
const int kScreenWidth = 640;
const int kScreenHeight = 96;

// One quad: its centre, size and turn, colour, texture (-1: none), blend
// mode (0 normal, 1 additive, 2 replace) and filter.
struct Sprite
{
    // The centre and size are in target pixels, and the angle is in radians, turning the quad
    // about its centre.
    float x, y, w, h, angle;
    D3DCOLOR color;
    int texture;
    // Indexes the factors table in drawSprite, so only 0, 1 and 2 are valid.
    int blend;
    bool linear;
};

// What a frame shows, and what happens to the device while it is drawn.
struct Scene
{
    D3DCOLOR clear = 0xFF203040;
    std::vector<Sprite> sprites;
    std::vector<std::vector<uint32_t>> textures; // 32 x 32 each
    bool line = false;         // a line after the sprites
    // -1 matches no sprite index, so by default nothing changes while the frame is drawn.
    int changeTextureAfter = -1; // texture 0 gets textureChange's pixels after this sprite
    std::vector<uint32_t> textureChange;
    bool renderTarget = false; // sprites with texture kRenderTexture show a target drawn in the frame
    D3DCOLOR targetColor = 0xFF00FF00;
};

const int kTextureSize = 32;
// Lies outside the indexes of the scenes' textures, so drawSprite can tell the render texture
// apart from an entry of textures_.
const int kRenderTexture = 100;

// Builds 32 x 32 pixels from a seed. The same seed always gives the same pixels, so tests can put
// back or repeat a texture exactly.
std::vector<uint32_t> pattern(uint32_t seed)
{
    std::vector<uint32_t> pixels(kTextureSize * kTextureSize);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Each pixel advances the seed by a multiply-and-add, so pixels differ from their
        // neighbours.
        seed = seed * 1664525u + 1013904223u;
        // The colour comes from the shifted seed, and the alpha is either full or half (0x80),
        // chosen by one seed bit; some texels therefore blend and some cover.
        pixels[i] = (seed >> 8) | ((seed & 0x80u) ? 0xFF000000u : 0x80000000u);
    }
    return pixels;
}

// A device and what it draws with; `immediate` has it draw every call of a
// frame as it comes (a read of the back buffer before the frame's first
// call ends keeping calls for the frame), as a device without the
// comparison of frames does. The frames a device presents last are shared
// by all devices: the one drawing whole presents only where a step asks.
class Painter
{
public:
    // If CreateDevice fails, device_ stays null and the constructor returns early; ready() then
    // reports false and the test stops at its ASSERT.
    Painter(IDirect3D9* d3d, bool immediate) : immediate_(immediate)
    {
        D3DPRESENT_PARAMETERS pp = D3D9Fixture::presentParameters(kScreenWidth, kScreenHeight);
        EXPECT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3D9Fixture::window(),
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_),
                  D3D_OK);
        if (!device_)
            return;
        // Room for six vertices: the two triangles of one quad. A line uses only two of them.
        EXPECT_EQ(device_->CreateVertexBuffer(6 * sizeof(D3D9Fixture::Vertex), 0, 0, D3DPOOL_MANAGED, &vertices_,
                                              nullptr),
                  D3D_OK);
        EXPECT_EQ(device_->CreateVertexDeclaration(D3D9Fixture::vertexElements(), &declaration_), D3D_OK);
        // Also called after every successful Reset, since a reset device starts again from default
        // state.
        setUpPipeline();
    }

    // Everything the device created is released before the device itself, where the test expects
    // the device's count to reach zero.
    ~Painter()
    {
        for (IDirect3DTexture9* t : textures_)
            t->Release();
        if (renderTexture_)
            renderTexture_->Release();
        if (vertices_)
            vertices_->Release();
        if (declaration_)
            declaration_->Release();
        if (device_) {
            EXPECT_EQ(device_->Release(), 0u);
        }
    }

    bool ready() const { return device_ && vertices_ && declaration_; }
    IDirect3DDevice9* device() { return device_; }
    // Relies on the device from CreateDevice being a SoftD3D::SoftDevice, whose redraw report the
    // tests read.
    SoftD3D::SoftDevice* soft() { return static_cast<SoftD3D::SoftDevice*>(device_); }

    // The textures' pixels as the scene has them.
    void syncTextures(const Scene& scene)
    {
        // textures_ and contents_ grow together and never shrink, so index i names the same
        // texture in both.
        while (textures_.size() < scene.textures.size()) {
            IDirect3DTexture9* t = nullptr;
            EXPECT_EQ(device_->CreateTexture(kTextureSize, kTextureSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t,
                                             nullptr),
                      D3D_OK);
            textures_.push_back(t);
            contents_.emplace_back();
        }
        for (size_t i = 0; i < scene.textures.size(); ++i) {
            // contents_ holds what was last written. A texture whose pixels did not change is not
            // locked, so the device sees no change for it. A new entry is empty, so it differs
            // from the scene's 1024 pixels and is written once.
            if (contents_[i] != scene.textures[i])
                write(i, scene.textures[i]);
        }
    }

    void draw(const Scene& scene)
    {
        syncTextures(scene);
        // The pixels read here are thrown away; per the class comment, the read makes this device
        // draw each call of the frame as it comes.
        if (immediate_)
            D3D9Test::readRenderTarget(device_, nullptr, kScreenWidth, kScreenHeight);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, scene.clear, 1.0f, 0), D3D_OK);
        for (size_t i = 0; i < scene.sprites.size(); ++i) {
            const Sprite& s = scene.sprites[i];
            // The render texture is drawn inside the frame, just before the sprite that shows it,
            // so each frame fills it anew.
            if (s.texture == kRenderTexture && scene.renderTarget)
                drawRenderTarget(scene.targetColor);
            drawSprite(s);
            // The write lands between two draws, so sprites up to index i sample the old pixels
            // and later ones the new.
            if (static_cast<int>(i) == scene.changeTextureAfter)
                write(0, scene.textureChange);
        }
        if (scene.line) {
            // The endpoints sit at pixel centres (.5) and run from near the left edge to near the
            // right, across most of the target.
            const D3D9Fixture::Vertex line[2] = {{3.5f, 5.5f, 0, 0xFFFFFF00, 0, 0}, {600.5f, 80.5f, 0, 0xFFFFFF00, 0, 0}};
            fill(line, 2);
            // The line keeps the blend and filter states that the last sprite set.
            device_->SetTexture(0, nullptr);
            EXPECT_EQ(device_->DrawPrimitive(D3DPT_LINELIST, 0, 1), D3D_OK);
        }
        ASSERT_EQ(device_->EndScene(), D3D_OK);
    }

    HRESULT present() { return device_->Present(nullptr, nullptr, nullptr, nullptr); }

    HRESULT reset()
    {
        if (renderTexture_) {
            // A default-pool resource must be released before Reset. The next drawRenderTarget
            // makes a new one because the pointer is null.
            renderTexture_->Release(); // a default-pool resource
            renderTexture_ = nullptr;
        }
        D3DPRESENT_PARAMETERS pp = D3D9Fixture::presentParameters(kScreenWidth, kScreenHeight);
        const HRESULT result = device_->Reset(&pp);
        // A failed Reset leaves the pipeline unset, and the caller gets the error.
        if (result == D3D_OK)
            setUpPipeline();
        return result;
    }

    std::vector<uint32_t> backBuffer()
    {
        return D3D9Test::readRenderTarget(device_, nullptr, kScreenWidth, kScreenHeight);
    }

private:
    void setUpPipeline()
    {
        device_->SetVertexDeclaration(declaration_);
        device_->SetStreamSource(0, vertices_, 0, sizeof(D3D9Fixture::Vertex));
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        D3DMATRIX world = identity();
        // Together with identity world and view, the projection lets vertex positions be given in
        // target pixels.
        D3DMATRIX projection = ortho(kScreenWidth, kScreenHeight);
        device_->SetTransform(D3DTS_WORLD, &world);
        device_->SetTransform(D3DTS_VIEW, &world);
        device_->SetTransform(D3DTS_PROJECTION, &projection);
        // Blending stays on; each sprite picks its factors, and mode 2 (ONE, ZERO) writes the
        // source as it is.
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        // Clamping keeps linear filtering at a quad's edge from mixing in texels from the opposite
        // edge.
        device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }

    static D3DMATRIX identity()
    {
        D3DMATRIX m;
        std::memset(&m, 0, sizeof(m));
        m._11 = m._22 = m._33 = m._44 = 1.0f;
        return m;
    }

    // Maps pixels to clip space with y turned down. For width 640, x 0 gives -1 and x 640 gives
    // 2/640*640-1 = 1. For height 96, y 0 gives 1 and y 96 gives -1.
    static D3DMATRIX ortho(int width, int height)
    {
        D3DMATRIX m = identity();
        m._11 = 2.0f / width;
        m._22 = -2.0f / height;
        m._41 = -1.0f;
        m._42 = 1.0f;
        return m;
    }

    void write(size_t index, const std::vector<uint32_t>& pixels)
    {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(textures_[index]->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // Copies row by row because the lock's Pitch may be wider than the 128 bytes of one texel
        // row.
        for (int y = 0; y < kTextureSize; ++y)
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &pixels[y * kTextureSize], kTextureSize * 4);
        ASSERT_EQ(textures_[index]->UnlockRect(0), D3D_OK);
        // The copy is kept so that syncTextures can skip writing pixels the texture already holds.
        // A mid-frame write counts too.
        contents_[index] = pixels;
    }

    void fill(const D3D9Fixture::Vertex* v, size_t count)
    {
        void* p = nullptr;
        // Locks the whole buffer. Every draw overwrites it, so each draw must be issued before the
        // next fill.
        ASSERT_EQ(vertices_->Lock(0, 0, &p, 0), D3D_OK);
        std::memcpy(p, v, count * sizeof(*v));
        ASSERT_EQ(vertices_->Unlock(), D3D_OK);
    }

    void drawSprite(const Sprite& s)
    {
        // Rows follow the Sprite blend modes: normal, additive and replace.
        static const DWORD factors[3][2] = {
            {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {D3DBLEND_SRCALPHA, D3DBLEND_ONE}, {D3DBLEND_ONE, D3DBLEND_ZERO}};
        device_->SetRenderState(D3DRS_SRCBLEND, factors[s.blend][0]);
        device_->SetRenderState(D3DRS_DESTBLEND, factors[s.blend][1]);
        const DWORD filter = s.linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
        device_->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
        device_->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
        // kRenderTexture picks the render texture, any other non-negative value picks that entry
        // of textures_, and a negative value draws untextured.
        IDirect3DTexture9* texture = s.texture == kRenderTexture ? renderTexture_
                                     : s.texture >= 0            ? textures_[static_cast<size_t>(s.texture)]
                                                                 : nullptr;
        device_->SetTexture(0, texture);
        const DWORD textured = texture ? D3DTA_TEXTURE : D3DTA_DIFFUSE;
        // With a texture, colour and alpha are the texel times the vertex diffuse; without one,
        // the diffuse takes the texture's place.
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, textured);
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, textured);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        // Each corner offset is turned about the centre. At angle 0, the sprite {60, 40, 40, 30}
        // has corners at x 40 and 80 and y 25 and 55.
        const float c = std::cos(s.angle), n = std::sin(s.angle);
        auto corner = [&](float dx, float dy, float u, float v) {
            return D3D9Fixture::Vertex{s.x + dx * c - dy * n, s.y + dx * n + dy * c, 0, s.color, u, v};
        };
        const float hw = s.w / 2, hh = s.h / 2;
        const D3D9Fixture::Vertex a = corner(-hw, -hh, 0, 0), b = corner(hw, -hh, 1, 0), d = corner(hw, hh, 1, 1),
                                  e = corner(-hw, hh, 0, 1);
        // Two triangles share the diagonal a to d. The uv values 0 to 1 spread the whole texture
        // over the quad.
        const D3D9Fixture::Vertex quad[6] = {a, b, d, a, d, e};
        fill(quad, 6);
        EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    }

    // Draws a quad of `color` on a transparent render target.
    void drawRenderTarget(D3DCOLOR color)
    {
        if (!renderTexture_) {
            // Made on first use, in the default pool as a render target; reset() releases it.
            EXPECT_EQ(device_->CreateTexture(kTextureSize, kTextureSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                             D3DPOOL_DEFAULT, &renderTexture_, nullptr),
                      D3D_OK);
        }
        IDirect3DSurface9* back = nullptr;
        IDirect3DSurface9* surface = nullptr;
        // The current target is kept, with a reference, so it can be set back afterwards and then
        // released.
        ASSERT_EQ(device_->GetRenderTarget(0, &back), D3D_OK);
        ASSERT_EQ(renderTexture_->GetSurfaceLevel(0, &surface), D3D_OK);
        ASSERT_EQ(device_->SetRenderTarget(0, surface), D3D_OK);
        // Clearing to zero alpha leaves the target transparent outside the quad, so the sprite
        // showing it blends only the quad in.
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0), D3D_OK);
        // In the 32 x 32 target's own pixels, the quad centred at (16, 16) fits inside it.
        D3DMATRIX projection = ortho(kTextureSize, kTextureSize);
        device_->SetTransform(D3DTS_PROJECTION, &projection);
        drawSprite(Sprite{16, 16, 20, 14, 0.3f, color, -1, 0, false});
        // Sets the screen projection back, so sprites drawn later land in target pixels again.
        projection = ortho(kScreenWidth, kScreenHeight);
        device_->SetTransform(D3DTS_PROJECTION, &projection);
        ASSERT_EQ(device_->SetRenderTarget(0, back), D3D_OK);
        // Releases both references the Get calls added; the render texture keeps its own surface.
        surface->Release();
        back->Release();
    }

    bool immediate_;
    IDirect3DDevice9* device_ = nullptr;
    IDirect3DVertexBuffer9* vertices_ = nullptr;
    IDirect3DVertexDeclaration9* declaration_ = nullptr;
    std::vector<IDirect3DTexture9*> textures_;
    // The pixels each entry of textures_ last had written, kept in step with textures_.
    std::vector<std::vector<uint32_t>> contents_;
    IDirect3DTexture9* renderTexture_ = nullptr;
};

class D3D9Redraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears the failure and lost-device settings, so no earlier test's settings reach this
        // one.
        d3d9TestSetFailures(0);
        d3d9TestSetDeviceLost(false);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
    }

    void TearDown() override
    {
        d3d9TestSetDeviceLost(false);
        if (d3d) {
            // Each Painter is local to a test body and is gone by now, so the test expects no
            // reference to be left.
            EXPECT_EQ(d3d->Release(), 0u);
        }
    }

    // The scene the steps change: a textured background across the whole
    // target (wider than a run of pixels), sprites turned, scaled, blended
    // and filtered in every way, and one moving far from the left edge.
    static Scene startingScene()
    {
        Scene scene;
        scene.textures = {pattern(1), pattern(2), pattern(3)};
        // The background (660 x 100 at 320, 48) spans x -10 to 650 and y -2 to 98, covering the
        // 640 x 96 target. It replaces what is under it, so the clear never shows through.
        scene.sprites = {
            {320, 48, 660, 100, 0.0f, 0xFFFFFFFF, 2, 2, true},    // background, replacing
            {60, 40, 40, 30, 0.35f, 0xC0FFFFFF, 0, 0, true},      // turned, linear
            {150.3f, 50.7f, 70, 20, 0.0f, 0xFFFF8040, 1, 1, false}, // additive, point
            {330, 30, 24, 24, 0.0f, 0x80FFFFFF, 0, 0, true},      // the one that moves
            {500, 60, 90, 40, -0.2f, 0xA0406080, -1, 0, false},   // untextured
            {590, 20, 30, 30, 0.8f, 0xFFFFFFFF, 1, 0, true},
        };
        return scene;
    }

    IDirect3D9* d3d = nullptr;
};

std::string firstDifference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want)
{
    // Returns an empty string when the buffers match, so EXPECT_EQ against "" prints the first
    // differing pixel.
    if (got.size() != want.size())
        return "sizes differ";
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] != want[i]) {
            char text[96];
            // Index i maps to x = i % 640 and y = i / 640. For example, i = 1285 gives pixel (5,
            // 2).
            std::snprintf(text, sizeof(text), "pixel (%zu, %zu): %08x, drawn whole %08x", i % kScreenWidth,
                          i / kScreenWidth, got[i], want[i]);
            return text;
        }
    }
    return "";
}

std::vector<uint32_t> lastPresented()
{
    std::vector<DWORD> frame(static_cast<size_t>(kScreenWidth) * kScreenHeight);
    int width = 0, height = 0;
    // Per the Painter comment, this is the frame presented last by any device, not only by the
    // incremental one.
    EXPECT_TRUE(d3d9CopyLastPresentedFrame(frame.data(), frame.size(), &width, &height));
    return std::vector<uint32_t>(frame.begin(), frame.end());
}

struct Step
{
    const char* what;
    std::function<void(Scene&)> change;
    Redraw expected;
    int widest; // the redrawn area is at most this wide (Part)
    // When set, the drawing-whole painter presents its frame just before the incremental one
    // presents.
    bool otherPresents = false; // another device presents a frame just before
};

TEST_F(D3D9Redraw, EveryFrameMatchesDrawingItWhole)
{
    Painter incremental(d3d, false);
    Painter whole(d3d, true);
    ASSERT_TRUE(incremental.ready() && whole.ready());
    Scene scene = startingScene();
    auto sprite = [](Scene& s, size_t i) -> Sprite& { return s.sprites[i]; };
    // Widths follow the changed sprites. A texture change, or two changes far apart, spans 640
    // because texture 1 is shown at x 150 and at x 590. A moving background changes every pixel
    // and is drawn whole.
    const Step steps[] = {
        {"the first frame", [](Scene&) {}, Redraw::Whole, 0},
        {"the same frame again", [](Scene&) {}, Redraw::Nothing, 0},
        {"a sprite moves by a fraction of a pixel", [&](Scene& s) { sprite(s, 3).x += 0.3f; }, Redraw::Part, 40},
        {"it moves on", [&](Scene& s) { sprite(s, 3).x += 3.7f, sprite(s, 3).y += 1.2f; }, Redraw::Part, 40},
        {"it moves after another device's frame", [&](Scene& s) { sprite(s, 3).x += 1.5f; }, Redraw::Part, 40, true},
        {"and after it the same frame again", [](Scene&) {}, Redraw::Nothing, 0},
        {"a turned sprite fades", [&](Scene& s) { sprite(s, 1).color = 0x60FFFFFF; }, Redraw::Part, 60},
        {"a texture's pixels change", [](Scene& s) { s.textures[1] = pattern(7); }, Redraw::Part, 640},
        {"a blend mode changes", [&](Scene& s) { sprite(s, 2).blend = 0; }, Redraw::Part, 80},
        {"a filter changes", [&](Scene& s) { sprite(s, 5).linear = false; }, Redraw::Part, 50},
        {"a sprite is added", [](Scene& s) { s.sprites.insert(s.sprites.begin() + 4, Sprite{420, 70, 20, 16, 0.5f, 0xFFFFFFFF, 2, 0, true}); },
         Redraw::Part, 40},
        {"and taken away again", [](Scene& s) { s.sprites.erase(s.sprites.begin() + 4); }, Redraw::Part, 40},
        {"two far apart change", [&](Scene& s) { sprite(s, 1).x -= 2; sprite(s, 5).angle += 0.1f; }, Redraw::Part,
         640},
        {"two change after another device's frame", [&](Scene& s) { sprite(s, 1).x += 2; sprite(s, 5).angle -= 0.1f; },
         Redraw::Part, 640, true},
        {"the background moves", [&](Scene& s) { sprite(s, 0).x += 0.5f; }, Redraw::Whole, 0},
        {"a still frame", [](Scene&) {}, Redraw::Nothing, 0},
        {"a texture changes while the frame is drawn",
         [](Scene& s) {
             // Sprite 1 draws with the old pixels and sprite 3 with the new. The next step puts
             // the same pattern in the scene, which needs no write, and sprite 1 then takes the
             // new pixels within 80 pixels.
             s.changeTextureAfter = 1;
             s.textureChange = pattern(9);
         },
         Redraw::Whole, 0},
        {"the texture is as it was left", [](Scene& s) { s.changeTextureAfter = -1; s.textures[0] = pattern(9); },
         Redraw::Part, 80},
        {"a line is drawn", [](Scene& s) { s.line = true; }, Redraw::Whole, 0},
        {"after a frame with a line", [](Scene& s) { s.line = false; }, Redraw::Whole, 0},
        {"a render target shown", [](Scene& s) {
             // Appended last, so the render target is drawn in the frame just before this sprite.
             // A new targetColor changes the target's pixels while the sprite stays the same.
             s.renderTarget = true;
             s.sprites.push_back(Sprite{250, 70, 32, 32, 0.0f, 0xFFFFFFFF, kRenderTexture, 0, true});
         },
         Redraw::Part, 40},
        {"the render target drawn again alike", [](Scene&) {}, Redraw::Part, 40},
        {"the render target changes", [](Scene& s) { s.targetColor = 0xFFFF0000; }, Redraw::Part, 40},
        {"the render target left out", [](Scene& s) { s.renderTarget = false; s.sprites.pop_back(); },
         Redraw::Part, 40},
        // The replacing background hides the clear wholly.
        {"the clear colour changes", [](Scene& s) { s.clear = 0xFF102030; }, Redraw::Nothing, 0},
        {"the background is blended", [&](Scene& s) { sprite(s, 0).blend = 0; }, Redraw::Whole, 0},
        {"the clear colour changes under it", [](Scene& s) { s.clear = 0xFF405060; }, Redraw::Whole, 0},
    };
    // Each step changes the shared scene and then draws it with both painters, so the changes add
    // up from step to step.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(scene);
        whole.draw(scene);
        // Read before the incremental device draws or presents, so the expected pixels are the
        // drawing-whole device's own.
        const std::vector<uint32_t> expected = whole.backBuffer();
        // Presenting here makes the last presented frame another device's. The incremental device
        // must still present its own whole, correct frame.
        if (step.otherPresents) {
            ASSERT_EQ(whole.present(), D3D_OK);
        }
        incremental.draw(scene);
        ASSERT_EQ(incremental.present(), D3D_OK);
        EXPECT_EQ(firstDifference(lastPresented(), expected), "");
        EXPECT_EQ(incremental.soft()->lastRedraw(), step.expected);
        // Only a partial redraw has an area worth bounding; the width includes any blur that
        // filtering adds at a sprite's edge.
        if (step.expected == Redraw::Part) {
            const RECT area = incremental.soft()->lastRedrawArea();
            EXPECT_LE(area.right - area.left, step.widest);
        }
    }
    // Besides what was presented, the incremental device's back buffer must end equal to the
    // other's.
    EXPECT_EQ(firstDifference(incremental.backBuffer(), whole.backBuffer()), "");
}

// 32 x 32 texels, opaque inside a border three texels wide that is not.
std::vector<uint32_t> framed(uint32_t seed)
{
    // Starts from pattern(seed) and keeps its colours, replacing only the alpha.
    std::vector<uint32_t> pixels = pattern(seed);
    for (int y = 0; y < kTextureSize; ++y) {
        for (int x = 0; x < kTextureSize; ++x) {
            // The border is three texels on each side, so only texels 3 to 28 in each direction
            // are opaque.
            const bool border = x < 3 || y < 3 || x >= kTextureSize - 3 || y >= kTextureSize - 3;
            uint32_t& p = pixels[static_cast<size_t>(y) * kTextureSize + x];
            p = (p & 0x00FFFFFFu) | (border ? 0x60000000u : 0xFF000000u);
        }
    }
    return pixels;
}

// A sprite that changes under a later one is drawn again only where the
// later one does not hide it wholly; each frame still matches drawing it
// whole, whatever the later one is.
TEST_F(D3D9Redraw, WhatALaterSpriteHidesIsNotDrawnAgain)
{
    // pattern(5)'s colours with every alpha set to 0x80.
    std::vector<uint32_t> halfClear(kTextureSize * kTextureSize);
    for (size_t i = 0; i < halfClear.size(); ++i)
        halfClear[i] = (pattern(5)[i] & 0x00FFFFFFu) | 0x80000000u;
    // Over the changing sprite (x 300 to 340), one covering it from x 280 to
    // 330, top to bottom.
    const Sprite over{305, 48, 50, 60, 0.0f, 0xFFFFFFFF, 0, 0, true};
    struct Case
    {
        const char* what;
        std::function<void(Sprite&)> make;
        int widest;
        // When set, the later sprite moves down a pixel each frame, so its own area is redrawn too
        // (width 72).
        bool moves = false;      // the later sprite moves too
        bool aboveChanges = false; // so does a small one above it
        bool larger = false;       // the changing sprite is larger (240 x 76)
    };
    // The width shrinks as more of the changing sprite is hidden. A replacing or opaque untextured
    // sprite hides all it covers, leaving about x 330 to 340 (16). Any alpha below full, or an
    // additive or turned sprite, hides nothing, and the whole changing sprite is redrawn (48).
    const Case cases[] = {
        {"opaque inside its border, filtered", [](Sprite&) {}, 24},
        {"opaque inside its border, not filtered", [](Sprite& o) { o.linear = false; }, 24},
        {"its border across a larger one", [](Sprite& o) { o = Sprite{300, 66, 260, 60, 0.0f, 0xFFFFFFFF, 0, 0, true}; },
         250, false, false, true},
        {"its border across a larger one, not filtered",
         [](Sprite& o) { o = Sprite{300, 66, 260, 60, 0.0f, 0xFFFFFFFF, 0, 0, false}; }, 250, false, false, true},
        {"replacing, half clear", [](Sprite& o) { o.blend = 2, o.texture = 2; }, 16},
        {"untextured, opaque", [](Sprite& o) { o.texture = -1; }, 16},
        {"its diffuse alpha not opaque", [](Sprite& o) { o.color = 0xF0FFFFFF; }, 48},
        {"half clear", [](Sprite& o) { o.texture = 2; }, 48},
        {"opaque in places", [](Sprite& o) { o.texture = 1; }, 48},
        {"additive", [](Sprite& o) { o.blend = 1; }, 48},
        {"turned a little", [](Sprite& o) { o.angle = 0.02f; }, 48},
        {"moving itself", [](Sprite&) {}, 72, true},
        {"with one above it changing", [](Sprite&) {}, 48, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh painters for each case, so frame 0 is each device's first frame.
        Painter incremental(d3d, false);
        Painter whole(d3d, true);
        ASSERT_TRUE(incremental.ready() && whole.ready());
        Scene scene;
        // The later sprite uses texture 0 (framed), 1 or 2 (halfClear), as each case picks.
        scene.textures = {framed(1), pattern(2), halfClear};
        Sprite later = over;
        c.make(later);
        // The changing sprite spans x 300 to 340 and y 33 to 63.
        scene.sprites = {
            {320, 48, 660, 100, 0.0f, 0xFFFFFFFF, 1, 0, true},  // background
            {320, 48, 40, 30, 0.0f, 0xC0FFFFFF, 1, 0, true},    // the one that changes
            later,
            {360, 30, 30, 20, 0.3f, 0xA0FFFFFF, 0, 0, true},    // partly over both
            {305, 48, 10, 10, 0.0f, 0xFFFFFFFF, 1, 0, true},    // above it
        };
        // Larger, it spans x 200 to 440 and y 10 to 86. The case's own 260 x 60 sprite at 300, 66
        // covers x 170 to 430 from y 36 down.
        if (c.larger)
            scene.sprites[1].w = 240, scene.sprites[1].h = 76;
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(frame);
            if (frame > 0) {
                // Two frames take the alpha from 0xC0 to 0x90 to 0x60, with no borrow into the
                // colour.
                scene.sprites[1].color -= 0x30000000u;
                scene.sprites[1].x += 0.5f;
                if (c.moves)
                    scene.sprites[2].y += 1.0f;
                if (c.aboveChanges)
                    scene.sprites[4].color -= 0x00302010u;
            }
            whole.draw(scene);
            const std::vector<uint32_t> expected = whole.backBuffer();
            incremental.draw(scene);
            ASSERT_EQ(incremental.present(), D3D_OK);
            EXPECT_EQ(firstDifference(lastPresented(), expected), "");
            // Frame 0 is a device's first frame and always drawn whole, so only later frames are
            // checked for a partial redraw.
            if (frame > 0) {
                ASSERT_EQ(incremental.soft()->lastRedraw(), Redraw::Part);
                const RECT area = incremental.soft()->lastRedrawArea();
                EXPECT_LE(area.right - area.left, c.widest);
            }
        }
    }
}

// A reset, and a device lost and reset, draw the next frame whole.
TEST_F(D3D9Redraw, ResetAndLostDevicesDrawTheNextFrameWhole)
{
    Painter incremental(d3d, false);
    Painter whole(d3d, true);
    ASSERT_TRUE(incremental.ready() && whole.ready());
    Scene scene = startingScene();
    // Here the drawing-whole device presents every frame, so the incremental one never presents
    // right after its own last frame.
    auto frame = [&](Redraw expected) {
        whole.draw(scene);
        const std::vector<uint32_t> expectedPixels = whole.backBuffer();
        ASSERT_EQ(whole.present(), D3D_OK);
        incremental.draw(scene);
        ASSERT_EQ(incremental.present(), D3D_OK);
        EXPECT_EQ(firstDifference(lastPresented(), expectedPixels), "");
        EXPECT_EQ(incremental.soft()->lastRedraw(), expected);
    };
    frame(Redraw::Whole);
    frame(Redraw::Nothing);
    {
        SCOPED_TRACE("reset");
        // Only the incremental device is reset; the small move after it would otherwise be redrawn
        // in part.
        ASSERT_EQ(incremental.reset(), D3D_OK);
        scene.sprites[3].x += 1;
        frame(Redraw::Whole);
        frame(Redraw::Nothing);
    }
    {
        SCOPED_TRACE("lost");
        // While this is set, the incremental device's present reports the device lost.
        d3d9TestSetDeviceLost(true);
        scene.sprites[3].x += 1;
        incremental.draw(scene);
        EXPECT_EQ(incremental.present(), D3DERR_DEVICELOST);
        d3d9TestSetDeviceLost(false);
        // Until it is reset, the device reports that it needs a reset; a successful reset then
        // makes the next frame whole.
        EXPECT_EQ(incremental.device()->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
        ASSERT_EQ(incremental.reset(), D3D_OK);
        frame(Redraw::Whole);
    }
}

} // namespace
