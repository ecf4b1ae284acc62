// A tree of 2,000 sprites, each with one modifier, updated and drawn frame
// after frame at 1024 x 768 on the software Direct3D 9 device. The tree is
// 50 groups of 40 sprites (the group sprite and its 39 children); the
// sprites show alpha-blended images of 24 to 64 pixels, some with four
// frames. Every sprite runs one modifier: a continuous rotation, an alpha
// blink, frame stepping (some ping-pong) or an endless eased scale; half of
// them in the animation tree, half in the sprite's own list.
//
// Update is what the tick-update and purge tasks do for a 16 ms frame: the
// game tree's update walk, the animation tree's tick, and both purges. Draw
// is the render pass: the tree through the drawing context, the batches
// drawn by the device and the frame presented. Prints milliseconds per frame
// for each: the median of five rounds' averages over 40 frames.
//
// The peer, in the same run: SDL2's software renderer drawing 2,000 sprites
// of the same sizes with SDL_RenderCopyEx (a quarter turning, a quarter
// blinking, a quarter stepping frames, a quarter scaling, all blended), once
// with nearest and once with linear scaling, on one thread. The device draws
// on as many threads as the process may use CPUs (`taskset -c 0` for one).
// Ours and the peers take turns, a round each, so that a busy machine slows
// them alike.
// The checksum of the first measured frame tells whether a change to the
// drawing moved any pixel.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <SDL.h>

#include "bench/PresentedChecksum.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/Image.h"
#include "engine/media/ImageData.h"
#include "engine/media/RendererD3D.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/GameTree.h"
#include "engine/scene/GameTreeHooks.h"
#include "engine/scene/ModifierBlink.h"
#include "engine/scene/ModifierFrame.h"
#include "engine/scene/ModifierRotation.h"
#include "engine/scene/ModifierScale.h"
#include "engine/scene/Sprite.h"

namespace {

const int kWidth = 1024;
const int kHeight = 768;
const int kGroups = 50;
const int kPerGroup = 40;
const int kWarmUpFrames = 10;
const int kRounds = 5;
const int kRoundFrames = 40;
const int32_t kStep = 16;

uint32_t g_seed = 2024;
int randomInt(int low, int high)
{
    g_seed = g_seed * 1664525u + 1013904223u;
    return low + static_cast<int>((g_seed >> 8) % static_cast<uint32_t>(high - low + 1));
}

// A renderer for a window that is only a handle of the frame's size.
class BenchRenderer : public Kb2::RendererD3D {
protected:
    HWND windowHandle() const override { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5B17)); }
    void windowClientSize(int32_t& width, int32_t& height) const override
    {
        width = kWidth;
        height = kHeight;
    }
};

// An image of `frames` frames side by side, each size x size: a soft-edged
// blob whose colour depends on the index and the frame.
Kb2::Image* makeImage(Kb2::Renderer& renderer, int size, int frames, int index)
{
    Kb2::ImageData* data = renderer.createImage(size * frames, size);
    if (!data)
        return nullptr;
    data->lock(false);
    for (int y = 0; y < size; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(data->bits()) + y * data->pitch);
        for (int x = 0; x < size * frames; ++x) {
            const int f = x / size;
            const float c = size * 0.5f;
            const float dx = (x % size + 0.5f - c) / c, dy = (y + 0.5f - c) / c;
            const float alpha = std::min(1.0f, std::max(0.0f, (1.0f - std::sqrt(dx * dx + dy * dy)) * 6.0f));
            const uint32_t a = static_cast<uint32_t>(alpha * 255.0f);
            const uint32_t r = (index * 53 + f * 60) & 0xFF, g = (index * 97 + y * 3) & 0xFF, b = (x * 2) & 0xFF;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    data->unlock();
    data->hasAlpha = true;
    return new Kb2::Image(data, frames, frames);
}

Kb2::Modifier* makeModifier(int kind, bool pingPong)
{
    switch (kind) {
    case 0:
        return new Kb2::ModifierRotation(randomInt(1500, 6000), randomInt(0, 1) == 1, 0.0f);
    case 1:
        return new Kb2::ModifierBlink(1.0f, 0.3f, randomInt(300, 900), randomInt(300, 900), 100, 100);
    case 2:
        return new Kb2::ModifierFrame(-1, randomInt(60, 150), 0, -1, false, pingPong);
    default: {
        Kb2::ModifierScale* scale = new Kb2::ModifierScale(randomInt(500, 1500), true, 1.3f, 1.3f);
        scale->setLoops(0);
        return scale;
    }
    }
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The same number of sprites of the same sizes through SDL2's software
// renderer, drawn a frame at a time.
class SdlSprites {
public:
    explicit SdlSprites(SDL_ScaleMode scaleMode)
    {
        surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
        if (renderer)
            setUp(scaleMode);
    }
    ~SdlSprites()
    {
        for (const Texture& texture : textures)
            SDL_DestroyTexture(texture.texture);
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (surface)
            SDL_FreeSurface(surface);
    }
    bool ready() const { return renderer != nullptr; }
    void drawFrame(int frame);

private:
    struct Texture {
        SDL_Texture* texture;
        int size, frames;
    };
    struct Placed {
        int texture, kind;
        float x, y, speed;
    };
    void setUp(SDL_ScaleMode scaleMode);

    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::vector<Texture> textures;
    std::vector<Placed> sprites;
};

void SdlSprites::setUp(SDL_ScaleMode scaleMode)
{
    for (int i = 0; i < 16; ++i) {
        const int size = i < 8 ? 24 + i * 5 : 32 + (i % 4) * 8;
        const int frames = i < 8 ? 1 : 4;
        std::vector<uint32_t> pixels(static_cast<size_t>(size) * frames * size);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size * frames; ++x) {
                const float c = size * 0.5f;
                const float dx = (x % size + 0.5f - c) / c, dy = (y + 0.5f - c) / c;
                const float alpha = std::min(1.0f, std::max(0.0f, (1.0f - std::sqrt(dx * dx + dy * dy)) * 6.0f));
                pixels[static_cast<size_t>(y) * size * frames + x] =
                    (static_cast<uint32_t>(alpha * 255.0f) << 24) | ((i * 53u) & 0xFF) << 16 | ((y * 3u) & 0xFF) << 8;
            }
        }
        SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                                 size * frames, size);
        SDL_UpdateTexture(texture, nullptr, pixels.data(), size * frames * 4);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, scaleMode);
        textures.push_back(Texture{texture, size, frames});
    }
    uint32_t seed = 77;
    auto next = [&seed](int low, int high) {
        seed = seed * 1664525u + 1013904223u;
        return low + static_cast<int>((seed >> 8) % static_cast<uint32_t>(high - low + 1));
    };
    for (int i = 0; i < kGroups * kPerGroup; ++i) {
        const int kind = i % 4;
        sprites.push_back(Placed{kind == 2 ? 8 + i % 8 : i % 8, kind, static_cast<float>(next(0, kWidth)),
                                 static_cast<float>(next(0, kHeight)), static_cast<float>(next(1500, 6000))});
    }
}

void SdlSprites::drawFrame(int frame)
{
    {
        const float t = static_cast<float>(frame * kStep);
        for (const Placed& p : sprites) {
            const Texture& texture = textures[static_cast<size_t>(p.texture)];
            SDL_Rect source{0, 0, texture.size, texture.size};
            float scale = 1.0f, angle = 0.0f;
            Uint8 alpha = 255;
            if (p.kind == 0)
                angle = 360.0f * t / p.speed;
            else if (p.kind == 1)
                alpha = static_cast<Uint8>(76 + (frame * 7 % 180));
            else if (p.kind == 2)
                source.x = texture.size * (frame / 6 % texture.frames);
            else
                scale = 1.0f + 0.3f * std::fabs(std::sin(t / p.speed * 3.14159f));
            SDL_SetTextureAlphaMod(texture.texture, alpha);
            const SDL_FRect target{p.x - texture.size * scale * 0.5f, p.y - texture.size * scale * 0.5f,
                                   texture.size * scale, texture.size * scale};
            SDL_RenderCopyExF(renderer, texture.texture, &source, &target, angle, nullptr, SDL_FLIP_NONE);
        }
        SDL_RenderPresent(renderer);
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

int main()
{
    BenchRenderer* renderer = new BenchRenderer();
    Kb2::Renderer::setInstance(renderer);
    renderer->vsync = false;
    if (renderer->initialize() != 0) {
        std::printf("the renderer did not start\n");
        renderer->releaseBuffers();
        Kb2::Renderer::releaseInstance();
        return 1;
    }

    {
        std::vector<Kb2::SmartPtr<Kb2::Image>> stills;
        std::vector<Kb2::SmartPtr<Kb2::Image>> animated;
        for (int i = 0; i < 8; ++i) {
            stills.push_back(makeImage(*renderer, 24 + i * 5, 1, i));
            animated.push_back(makeImage(*renderer, 32 + (i % 4) * 8, 4, i + 8));
        }

        Kb2::SmartPtr<Kb2::GameNode> root(new Kb2::GameNode(std::string("root")));
        Kb2::SmartPtr<Kb2::AnimTree> animations(new Kb2::AnimTree());
        int count = 0;
        for (int g = 0; g < kGroups; ++g) {
            Kb2::Sprite* group = nullptr;
            for (int k = 0; k < kPerGroup; ++k, ++count) {
                const int kind = count % 4;
                Kb2::Image* image = kind == 2 ? animated[count % 8].get() : stills[count % 8].get();
                Kb2::Sprite* sprite;
                if (!group) {
                    sprite = new Kb2::Sprite(static_cast<float>(randomInt(60, kWidth - 60)),
                                             static_cast<float>(randomInt(60, kHeight - 60)), image);
                    Kb2::GameNode::addChild(sprite, root.get());
                    group = sprite;
                } else {
                    sprite = new Kb2::Sprite(static_cast<float>(randomInt(-150, 150)),
                                             static_cast<float>(randomInt(-120, 120)), image);
                    Kb2::GameNode::addChild(sprite, group);
                }
                sprite->setAnchorPointKind(4);
                Kb2::Modifier* modifier = makeModifier(kind, count % 8 == 2);
                if (count % 2 == 0) {
                    modifier->setClient(sprite);
                    Kb2::AnimTree::addModifier(modifier, animations.get());
                } else {
                    sprite->addModifier(modifier);
                }
            }
        }

        // Rounds of kRoundFrames frames each, ours and the two SDL2 ways in
        // turn, so that a busy machine slows each alike; the medians of the
        // rounds' averages are compared.
        SdlSprites nearest(SDL_ScaleModeNearest);
        SdlSprites linear(SDL_ScaleModeLinear);
        if (!nearest.ready() || !linear.ready()) {
            std::printf("the SDL2 software renderer did not start\n");
            return 1;
        }
        Kb2::GameTreeHooks& hooks = Kb2::GameTreeHooks::instance();
        std::vector<double> updateMs, drawMs, nearestMs, linearMs;
        uint64_t checksum = 0;
        int ours = 0, theirs = 0;
        auto drawOurs = [&](bool measure) {
            auto start = std::chrono::steady_clock::now();
            Kb2::GameTree::updateNodes(root.get(), kStep);
            Kb2::AnimTree::tick(animations.get(), kStep);
            Kb2::GameTree::purgeNodes(root.get());
            Kb2::AnimTree::purge(animations.get());
            const double update = msSince(start);
            start = std::chrono::steady_clock::now();
            hooks.renderFrame(root.get());
            const double draw = msSince(start);
            if (ours++ == kWarmUpFrames)
                checksum = presentedChecksum();
            if (measure) {
                updateMs.back() += update / kRoundFrames;
                drawMs.back() += draw / kRoundFrames;
            }
        };
        for (int frame = 0; frame < kWarmUpFrames; ++frame) {
            drawOurs(false);
            nearest.drawFrame(frame);
            linear.drawFrame(frame);
        }
        theirs = kWarmUpFrames;
        for (int round = 0; round < kRounds; ++round) {
            updateMs.push_back(0.0);
            drawMs.push_back(0.0);
            for (int frame = 0; frame < kRoundFrames; ++frame)
                drawOurs(true);
            for (SdlSprites* peer : {&nearest, &linear}) {
                const auto start = std::chrono::steady_clock::now();
                for (int frame = 0; frame < kRoundFrames; ++frame)
                    peer->drawFrame(theirs + frame);
                (peer == &nearest ? nearestMs : linearMs).push_back(msSince(start) / kRoundFrames);
            }
            theirs += kRoundFrames;
        }

        const double update = median(updateMs), draw = median(drawMs);
        const double nearestDraw = median(nearestMs), linearDraw = median(linearMs);
        std::printf("%d sprites (%d groups of %d), one modifier each, %dx%d, medians of %d rounds of %d frames\n",
                    count, kGroups, kPerGroup, kWidth, kHeight, kRounds, kRoundFrames);
        std::printf("update: %8.3f ms per frame\n", update);
        std::printf("draw:   %8.3f ms per frame\n", draw);
        std::printf("total:  %8.3f ms per frame (%.1f fps)\n", update + draw, 1000.0 / (update + draw));
        std::printf("SDL2 SDL_RenderCopyEx, same sprites, nearest: %8.3f ms per frame\n", nearestDraw);
        std::printf("SDL2 SDL_RenderCopyEx, same sprites, linear:  %8.3f ms per frame\n", linearDraw);
        std::printf("ratio SDL2 nearest / our draw:                %8.2f\n", draw > 0 ? nearestDraw / draw : 0.0);
        std::printf("ratio SDL2 linear / our draw:                 %8.2f\n", draw > 0 ? linearDraw / draw : 0.0);
        std::printf("checksum of the first measured frame: %016llx\n", static_cast<unsigned long long>(checksum));
    }

    renderer->releaseBuffers();
    Kb2::Renderer::releaseInstance();
    return 0;
}
