/*
 * Registers image data in two lists, chosen by each data's managed flag and guarded by one mutex.
 * Device resources of the unmanaged list are released per item in tick when idle too long, and all
 * at once by releaseUnmanagedResources and the destructor.
 */
#include "engine/media/ImageManager.h"

#include "engine/core/MutexLock.h"
#include "engine/core/TaskManager.h"
#include "engine/media/ImageData.h"

namespace Kb2 {

ImageManager* ImageManager::createInstance()
{
    return setInstance(new ImageManager());
}

ImageManager::ImageManager() : m_mutex(Mutex::create("Kb2::ImageManager::m_Mutex")) {}

ImageManager::~ImageManager()
{
    // This runs before this scope's lock because it takes the same mutex itself. The lists then
    // only drop their pointers and do not delete the image data.
    releaseUnmanagedResources();
    {
        MutexLock lock(m_mutex);
        m_managed.clear();
        m_unmanaged.clear();
    }
    delete m_mutex;
}

void ImageManager::tick(int)
{
    TaskManager* tasks = TaskManager::getInstance();
    // Without a task manager now is 0, so no data with a non-negative last use falls below -500
    // and nothing is released.
    const int64_t now = tasks ? tasks->currentTime.load() : 0;
    MutexLock lock(m_mutex);
    for (ImageData* data : m_unmanaged) {
        // Example: at now 2000, data last used at 1400 are released (1400 < 1500), and data last
        // used at 1500 are kept. Data whose content is already lost are skipped.
        if (!data->contentLost && data->lastUse < now - RELEASE_AFTER)
            data->releaseDeviceResources();
    }
}

void ImageManager::registerImageData(ImageData* data)
{
    MutexLock lock(m_mutex);
    if (data->managed)
        m_managed.pushBack(data);
    else
        m_unmanaged.pushBack(data);
}

void ImageManager::unregister(ImageData* data)
{
    MutexLock lock(m_mutex);
    // Data found in neither list are passed to the unmanaged list's remove.
    if (m_managed.contains(data))
        m_managed.remove(data);
    else
        m_unmanaged.remove(data);
}

void ImageManager::releaseUnmanagedResources()
{
    MutexLock lock(m_mutex);
    for (ImageData* data : m_unmanaged)
        data->releaseDeviceResources();
}

KbVector<ImageData*> ImageManager::managedList() const
{
    MutexLock lock(m_mutex);
    return m_managed;
}

KbVector<ImageData*> ImageManager::unmanagedList() const
{
    MutexLock lock(m_mutex);
    return m_unmanaged;
}

} // namespace Kb2
