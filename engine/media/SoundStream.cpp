/*
 * Builds and tears down a music stream's state and fills its sync-point list from a property file.
 * Construction leaves the stream closed with full volume and no fade pending; destruction closes
 * the library stream when one was opened.
 */
#include "engine/media/SoundStream.h"

#include "engine/core/AbstractProperty.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/SmartPtr.h"
#include "soundlib/include/sndx.h"

namespace Kb2 {

SoundStream::SoundStream()
    : handle(nullptr),
      channel(-1),
      volume(1.0f),
      panning(0.0f),
      fadeValue(1.0f),
      fadeFrom(0.0f),
      fadeTarget(1.0f),
      reserved(0),
      fadeStep(0.0f),
      savedPosition(0)
{
}

SoundStream::~SoundStream()
{
    if (handle)
        SNDX_Stream_Close(handle);
    handle = nullptr;
}

bool SoundStream::loadSyncPoints()
{
    SmartPtr<PropertyStore> store(new PropertyStore());
    store->sourceFlags = 0;
    // An empty file name or an unreadable file returns false and leaves syncPoints as it was.
    if (syncPointsFile.empty() || !store->loadFile(syncPointsFile))
        return false;
    PropertyVector* points = store->getVector("SyncPoints");
    for (int32_t i = 0; i < points->getElements().size(); ++i) {
        const PropertyNode* point = dynamic_cast<const PropertyNode*>(points->getElements()[i].get());
        if (!point)
            point = DUMMY_NODE;
        // Points are appended without clearing the list first, so loading twice lists each point
        // twice.
        syncPoints.pushBack(static_cast<uint32_t>(asInt(point->getValue("value"))));
    }
    return true;
}

} // namespace Kb2
