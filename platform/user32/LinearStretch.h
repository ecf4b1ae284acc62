// A linear (bilinear) stretch of 32-bit pixels that can draw any part of the
// stretched picture on its own: every target pixel is worked out from its
// own place in the whole picture, so drawing only the part around what
// changed gives the pixels a stretch of the whole picture gives. The
// pixels are SDL2's own (SDL_SoftStretchLinear): source pixel centres,
// 7 fractional bits per axis, edges held, the same rounding.
#pragma once

#include <cstdint>
#include <vector>

namespace kb2layer {

struct StretchRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class LinearStretch {
public:
    // A stretch of a sourceWidth x sourceHeight picture to targetWidth x
    // targetHeight. The source must be at least 2 x 2 pixels and the
    // target at least 1 x 1 (else valid() is false and nothing is drawn).
    LinearStretch(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);

    bool valid() const { return !m_across.empty(); }

    // The target pixels that the source pixels in `changed` reach (clipped
    // to the target); empty when nothing is reached.
    StretchRect reach(const StretchRect& changed) const;

    // Draws the target pixels in `part` (clipped to the target). `source`
    // and `target` point at the top-left pixel of each whole picture;
    // pitches are in bytes.
    void draw(const uint32_t* source, int sourcePitch, uint32_t* target, int targetPitch,
              const StretchRect& part) const;

private:
    // Where a target pixel samples along one axis: the first of two
    // neighbouring source pixels, and the second one's weight out of 128.
    struct Tap {
        int index = 0;
        int weight = 0;
    };
    static std::vector<Tap> axis(int sourceSize, int targetSize);
    // The target pixels [first, last] whose taps touch source pixels
    // [from, to]; false when none does.
    static bool reached(const std::vector<Tap>& taps, int from, int to, int* first, int* last);

    std::vector<Tap> m_across;
    std::vector<Tap> m_down;
};

} // namespace kb2layer
