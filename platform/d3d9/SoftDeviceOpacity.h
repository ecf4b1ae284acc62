// Where a call into the back buffer hides what was drawn before it: the
// pixels whose colour it sets whatever the target held. A fill sets every
// pixel it covers; a quad upright on the target, drawn without blending, or
// blended by its alpha where that is wholly opaque (an opaque diffuse alpha,
// texels wholly opaque), sets the pixels well inside it. What the textures
// hold opaque is found once per version of their pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/SoftDeviceFrame.h"

namespace SoftD3D {

class SoftDeviceOpacity
{
public:
    // A rectangle of the target inside which `call` (one of `frame`'s) sets
    // every pixel whatever was drawn before; empty when none is known.
    RECT hiddenBy(const SoftDeviceFrame& frame, const SoftDeviceFrame::Call& call);

private:
    // A rectangle of texels wholly opaque around the texture's centre.
    struct Opaque
    {
        uint64_t version;
        const uint32_t* pixels;
        int left, top, right, bottom;
    };
    const Opaque& opaqueTexels(const TextureView& texture, uint64_t version);

    std::vector<Opaque> textures_;
};

} // namespace SoftD3D
