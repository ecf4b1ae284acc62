// The settings of one particle effect as a particle file gives them, and the
// reader of that file's text (README.md, "Particle files").
#pragma once

#include <cstdint>
#include <string>

class EmberEffectDescription {
public:
    enum Shape : int32_t { SHAPE_SOFT = 0, SHAPE_DISC = 1, SHAPE_SQUARE = 2 };

    // Largest accepted values.
    static constexpr int32_t MAX_PARTICLES = 1024;
    static constexpr int32_t MAX_TEXTURE_SIZE = 256;
    static constexpr uint32_t MAX_LIFETIME_MS = 60000;
    static constexpr uint32_t MAX_FILE_BYTES = 65536;

    // Reads the text: the first line "ember 1", then one setting per line.
    // False, the settings left as they were, for an unknown or repeated key,
    // a value out of range or a missing header.
    bool parse(const std::string& text);

    int32_t blendSource = 4;       // the device's factor numbers
    int32_t blendDestination = 1;
    int32_t textureSize = 16;
    int32_t shape = SHAPE_SOFT;
    int32_t particles = 32;
    uint32_t lifetimeMs = 1000;
    float speedMin = 40.0f;        // pixels per second
    float speedMax = 120.0f;
    float angleMin = 0.0f;         // degrees, 0 to the right, 90 down
    float angleMax = 360.0f;
    float gravityX = 0.0f;         // pixels per second squared
    float gravityY = 0.0f;
    float sizeStart = 8.0f;        // pixels
    float sizeEnd = 2.0f;
    uint32_t colorStart = 0xFFFFFFFFu;  // A8R8G8B8
    uint32_t colorEnd = 0x00FFFFFFu;
    uint32_t seed = 1;
};
