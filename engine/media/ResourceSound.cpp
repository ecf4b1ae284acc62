#include "engine/media/ResourceSound.h"

#include <cstdio>

#include "engine/core/Paths.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyValue.h"
#include "engine/media/ResourceFiles.h"

namespace Kb2 {

ResourceSound::ResourceSound(AbstractProperty* description)
    : ResourceObject(description), m_volume(1.0f), m_panning(1.0f), m_pitch(1.0f)
{
    PropertyNode* node = dynamic_cast<PropertyNode*>(description);
    if (!node)
        node = DUMMY_NODE;
    if (node->hasChild("volume"))
        m_volume = asFloat(node->getValue("volume"));
    if (node->hasChild("panning"))
        m_panning = asFloat(node->getValue("panning"));
    if (node->hasChild("pitch"))
        m_pitch = asFloat(node->getValue("pitch"));
}

ResourceSound::~ResourceSound() = default;

BaseObject* ResourceSound::create(AbstractProperty* description)
{
    return new ResourceSound(description);
}

std::string ResourceSound::describe() const
{
    char volume[64];
    std::snprintf(volume, sizeof(volume), "%.1f", static_cast<double>(m_volume));
    std::string object = "NULL";
    if (m_sound)
        object = std::to_string(m_sound->lengthMs()) + " ms";
    return "Object: " + object + "; Volume: " + volume + "; " + ResourceObject::describe();
}

void ResourceSound::load()
{
    m_sound = new Sound(m_volume, m_panning, m_pitch);
    // Sounds are read from their files on disk, even when the archive is
    // mounted.
    if (!fileExists(file)) {
        setStatus(STATUS_FILE_NOT_FOUND);
        // A folder of its name, say.
        setNotAFile(notAFile(file));
    } else if (m_sound->load(file, loadFlags) != 0) {
        setStatus(STATUS_UNSPECIFIED);
        // Neither the sound library nor the whole-file loader reads what is
        // not a file: then that is why.
        const std::string there = dataFileNotAFile(file, loadFlags);
        if (there.empty())
            setFailureDetail("(the sound library cannot read it)");
        else
            setNotAFile(there);
    }
    markLoaded();
}

void ResourceSound::unload()
{
    ResourceObject::unload();
    m_sound = nullptr;
}

} // namespace Kb2
