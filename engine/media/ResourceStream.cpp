/*
 * Music stream resource. The constructor keeps the bare file name and reads the sync-points name,
 * volume and panning. Load joins both names to the current folder and normalises them into full
 * paths, then hands those paths and the factors to a new SoundStream. The stream file itself is
 * not opened here; only the sync points are read.
 */
#include "engine/media/ResourceStream.h"

#include "engine/core/Paths.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyValue.h"

namespace Kb2 {

ResourceStream::ResourceStream(AbstractProperty* description)
    : ResourceObject(description), m_volume(1.0f), m_panning(0.0f)
{
    PropertyNode* node = dynamic_cast<PropertyNode*>(description);
    if (!node)
        node = DUMMY_NODE;
    if (node->hasChild("syncpointsfile"))
        m_syncPointsName = asString(node->getValue("syncpointsfile"));
    // Until a load finds the file, the reported sync-points file is the bare name.
    m_syncPointsFile = m_syncPointsName;
    // load overwrites file with the full path, so the name as given is kept here for the next
    // load.
    m_fileName = file;
    if (node->hasChild("volume"))
        m_volume = asFloat(node->getValue("volume"));
    if (node->hasChild("panning"))
        m_panning = asFloat(node->getValue("panning"));
}

ResourceStream::~ResourceStream() = default;

BaseObject* ResourceStream::create(AbstractProperty* description)
{
    return new ResourceStream(description);
}

std::string ResourceStream::describe() const
{
    return std::string("Object: ") + (m_stream ? "not 0" : "NULL") + "; SyncPoints: \"" + m_syncPointsFile + "\"" +
           ResourceObject::describe();
}

void ResourceStream::load()
{
    m_stream = new SoundStream();
    // The stream is opened later by its full path, always from disk: the
    // current folder and the name, in the engine's form (every separator
    // "/"), as messages show it too.
    const std::string folder = getCurrentDirectory();
    // Reset first, so a later load does not report the full path from a previous one.
    m_syncPointsFile = m_syncPointsName;
    const std::string path = normalizePath(folder + "/" + m_fileName);
    if (m_fileName.empty() || !fileExists(path)) {
        setStatus(STATUS_FILE_NOT_FOUND);
        // A folder of its name, say.
        if (!m_fileName.empty())
            setNotAFile(notAFile(path));
        markLoaded();
        return;
    }
    // From here on, file holds the normalised full path.
    file = path;
    m_stream->fileName = path;
    m_stream->volume = m_volume;
    m_stream->panning = m_panning;
    if (!m_syncPointsName.empty()) {
        const std::string syncPath = normalizePath(folder + "/" + m_syncPointsName);
        // A sync-points name with no file behind it leaves the status alone.
        if (fileExists(syncPath)) {
            m_syncPointsFile = syncPath;
            m_stream->syncPointsFile = syncPath;
            // A failed sync-points read only changes the status; the stream is kept and the
            // resource is still marked loaded.
            if (!m_stream->loadSyncPoints())
                setStatus(STATUS_SUB_RESOURCE);
        }
    }
    markLoaded();
}

void ResourceStream::unload()
{
    ResourceObject::unload();
    m_stream = nullptr;
}

} // namespace Kb2
