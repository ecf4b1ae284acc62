// The particle library "ember.dll": its interfaces as the engine and the
// library see them, and our own small implementation of it, which the layer
// offers under that name in its module table. A program looks it up like the real library: LoadLibraryA("ember.dll"),
// then GetProcAddress for "CreateParticleLibrary" and "DestroyParticleLibrary".
//
// The library computes particle effects and draws them through a device that
// the program implements (IDevice and the objects it makes). Our library
// reads effects from particle files of its own text format (README.md,
// "Particle files").
#pragma once

#include <cstdint>

namespace EmberParticles {

// The interface version the program asks for; any other is refused.
constexpr int32_t INTERFACE_VERSION = 0x10109;

namespace EmberGraphics {

// Blend factors of setBlend.
enum BlendFactor : int32_t {
    BLEND_ZERO = 0,
    BLEND_ONE = 1,
    BLEND_DESTCOLOR = 2,
    BLEND_SRCALPHA = 4,
    BLEND_INVSRCALPHA = 5,
};

// States of setState.
enum DeviceState : int32_t {
    STATE_BLEND = 0,  // value non-zero: blending on
};

// A picture handed to createTexture: 32-bit A8R8G8B8 pixels, rows of width
// pixels one after the other, as the library passes them to createBitmap.
// The device makes the record; the library deletes it when done.
struct CBitmap {
    uint32_t* pixels;
    int32_t width;
    int32_t height;
    int32_t reserved;
};

// One vertex of a quad as drawQuads reads it: 28 bytes.
struct ParticleVertex {
    float x;
    float y;
    uint32_t unused[2];
    uint32_t color;  // A8R8G8B8
    float u;
    float v;
};
static_assert(sizeof(ParticleVertex) == 28, "a particle vertex is 28 bytes");

class ITexture {
public:
    virtual ~ITexture() {}
};

// Plain memory: lock and unlock only bracket the writes.
class IVertexBuffer {
public:
    virtual bool lock() = 0;
    virtual bool unlock() = 0;
    virtual void* data() = 0;
    virtual ~IVertexBuffer() {}
};

class IIndexBuffer {
public:
    virtual bool lock() = 0;
    virtual bool unlock() = 0;
    virtual void* data() = 0;
    virtual ~IIndexBuffer() {}
};

// What the library draws through. The objects it makes belong to the
// library, which deletes them.
class IDevice {
public:
    virtual int32_t setState(int32_t state, int32_t value) = 0;
    virtual int32_t setBlend(int32_t source, int32_t destination) = 0;
    // count elements of elementSize bytes; false for 0 elements.
    virtual bool createVertexBuffer(IVertexBuffer** out, uint32_t count, uint32_t elementSize) = 0;
    // count indices, 16-bit unless wide; false for 0 indices.
    virtual bool createIndexBuffer(IIndexBuffer** out, uint32_t count, bool wide) = 0;
    virtual bool createTexture(ITexture** out, CBitmap* bitmap) = 0;
    virtual int32_t createBitmap(CBitmap** out, uint32_t* pixels, int32_t width, int32_t height,
                                 int32_t reserved) = 0;
    virtual int32_t setTexture(ITexture* texture) = 0;
    // count quads of 4 consecutive ParticleVertex records from the start of
    // the buffer, each drawn as the polygon of its 4 points.
    virtual int32_t drawQuads(IVertexBuffer* vertices, uint32_t count) = 0;
    virtual ~IDevice() {}
};

} // namespace EmberGraphics

// One particle file opened by the library.
class IParticleFile {
public:
    // Makes the effect's texture and buffers on the library's device; 0
    // when done, -1 without a device or when the device refuses.
    virtual int32_t load() = 0;
    // Gives the texture and buffers back.
    virtual void close() = 0;
    // Draws the effect as it is timeMs after its start, its origin at (x, y),
    // through the device; false when nothing could be drawn. The program
    // decides when to call it.
    virtual bool render(float x, float y, uint32_t timeMs) = 0;
    virtual ~IParticleFile() {}
};

class IParticleLibrary {
public:
    // The file read and checked, or null. The caller deletes it (after
    // close).
    virtual IParticleFile* openFile(const char* fileName) = 0;
    // The device every file of this library draws through, kept until
    // shutdown.
    virtual void setDevice(EmberGraphics::IDevice* device) = 0;
    // Forgets the device: files still open draw nothing afterwards.
    virtual void shutdown() = 0;
    virtual ~IParticleLibrary() {}
};

// The two entry points, looked up by name.
typedef IParticleLibrary* (*CreateParticleLibraryProc)(int32_t version);
typedef void (*DestroyParticleLibraryProc)(IParticleLibrary* library);

} // namespace EmberParticles

// Our library as "ember.dll" in the layer's module table
// (kernel32/Modules.cpp lists it).
struct Kb2BuiltInModule;
Kb2BuiltInModule emberModule();
