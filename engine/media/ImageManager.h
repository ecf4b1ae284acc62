// Keeps every image data that exists, managed textures in one list and all
// others (render targets, back-buffer copies) in the other, and once per
// frame releases the device resources of the others that have not been used
// for half a second (they come back when next used). The lists are locked:
// image data are made on the resource loader's thread too.
#pragma once

#include <cstdint>

#include "engine/core/KbVector.h"
#include "engine/core/Mutex.h"
#include "engine/core/iInstance.h"
#include "engine/core/iTask.h"

namespace Kb2 {

class ImageData;

class ImageManager : public iTask, public iInstance<ImageManager> {
    KB2_CLASS_RECORD(ImageManager)

public:
    // Unused this long (milliseconds of the task manager's clock), an
    // unmanaged image data gives up its device resources.
    static constexpr int64_t RELEASE_AFTER = 500;

    // Made by the "imagemanager" command: the instance, with its reference.
    static ImageManager* createInstance();

    ImageManager();
    // Releases the device resources of every unmanaged image data.
    ~ImageManager() override;
    ImageManager(const ImageManager&) = delete;
    ImageManager& operator=(const ImageManager&) = delete;

    void tick(int ms) override;

    void registerImageData(ImageData* data);
    // Takes the first occurrence out of the managed list, else out of the
    // unmanaged list.
    void unregister(ImageData* data);
    // Every unmanaged image data gives up its device resources (before a
    // device reset).
    void releaseUnmanagedResources();

    // Copies of the lists, for inspection.
    KbVector<ImageData*> managedList() const;
    KbVector<ImageData*> unmanagedList() const;

private:
    Mutex* m_mutex;
    KbVector<ImageData*> m_managed;
    KbVector<ImageData*> m_unmanaged;
};

} // namespace Kb2
