// A renderer that draws nothing and makes its image data in plain memory
// (texture sizes rounded up to powers of two when asked; a limit on how many
// it makes), for loading pictures without a device. Like the real one it may
// be asked for image data on the loader's and the helpers' threads.
#pragma once

#include <atomic>

#include "engine/media/Renderer.h"
#include "tests/support/MemoryImageData.h"

namespace MediaTest {

class MemoryRenderer : public Kb2::Renderer {
public:
    // A negative limit makes image data without end.
    explicit MemoryRenderer(bool powerOfTwo = false, int limit = -1) : m_limit(limit), made(0)
    {
        powerOfTwoTextures = powerOfTwo;
    }
    int initialize() override { return 0; }
    int resetDevice() override { return 0; }
    void updateProjection() override {}
    void setProjection(float, float) override {}
    void setDefaultTransforms() override {}
    void beginScene() override {}
    bool endScene() override { return true; }
    int restore() override { return 0; }
    bool isDeviceLost() override { return false; }
    bool checkDevice() override { return false; }
    void markDeviceLost() override {}
    void createDefaultTarget() override {}
    void setBlendMode(int) override {}
    void setAlphaBlend(bool) override {}
    void clear(const Kb2::Color&) override {}
    void drawBatch(Kb2::VertexBufferSlice&) override {}
    Kb2::ImageData* createImage(int width, int height) override
    {
        // Counted once each, whichever thread asks.
        int count = made.load();
        do {
            if (m_limit >= 0 && count >= m_limit)
                return nullptr;
        } while (!made.compare_exchange_weak(count, count + 1));
        int tw = width, th = height;
        adjustTextureSize(tw, th);
        return new MemoryImageData(width, height, tw, th);
    }
    Kb2::ImageData* createRenderTarget(int, int, bool) override { return nullptr; }
    Kb2::ImageData* captureBackBuffer() override { return nullptr; }

private:
    int m_limit;

public:
    std::atomic<int> made;
};

} // namespace MediaTest
