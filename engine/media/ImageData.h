// A pixel store on the graphics device (32-bit A8R8G8B8 pixels), lockable for
// CPU access. Its device resources can be given up (a lost device, or unused
// for a while) and restored when it is next used. Every image data is listed
// by the image manager while it exists: managed textures in its first list,
// everything else (render targets, back-buffer copies) in its second.
#pragma once

#include <cstdint>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/media/Lockable.h"

namespace Kb2 {

class ImageData : public BaseObject, public Lockable {
    KB2_CLASS_RECORD(ImageData)

public:
    // width/height: the size asked for; textureWidth/textureHeight: the size
    // of the device texture (the renderer's size rules applied).
    ImageData(bool managed, int32_t width, int32_t height, int32_t textureWidth, int32_t textureHeight);
    ~ImageData() override;
    ImageData(const ImageData&) = delete;
    ImageData& operator=(const ImageData&) = delete;

    BaseObject* interfaceOwner() override { return this; }

    // Gives up the device resources: contentLost set, pitch 0.
    virtual void releaseDeviceResources();
    // Brings them back: contentLost cleared.
    virtual void restore();
    // The locked pixels (null while unlocked).
    virtual void* bits() = 0;
    // Runs once after the renderer has made the image data; nothing here.
    virtual void clearToTransparent();

    // Takes the task manager's current time as the time of last use.
    void stampUse();

    uint32_t pitch;
    int32_t bytesPerPixel;
    bool managed;
    bool contentLost;
    bool locked;
    int32_t width;
    int32_t height;
    int32_t textureWidth;
    int32_t textureHeight;
    float uScale;
    float vScale;
    bool hasAlpha;
    bool alphaOnly;
    // Milliseconds of the task manager's clock.
    int64_t lastUse;
};

} // namespace Kb2
