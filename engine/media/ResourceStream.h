// The music stream resource ("Stream" in section files): a stream file on
// disk, opened by the sound manager when it first plays it, with the keys
// "syncpointsfile", "volume" (1.0) and "panning" (0.0). Loading turns the
// file name into the full path the stream is opened by. Its payload is the
// SoundStream.
#pragma once

#include <string>

#include "engine/core/SmartPtr.h"
#include "engine/media/ResourceObject.h"
#include "engine/media/SoundStream.h"

namespace Kb2 {

class ResourceStream : public ResourceObject {
    KB2_CLASS_RECORD(ResourceStream)

public:
    explicit ResourceStream(AbstractProperty* description);
    ~ResourceStream() override;

    static BaseObject* create(AbstractProperty* description);

    // "Object: NULL" or "Object: not 0", "; SyncPoints: "<file>"", then the
    // base description.
    std::string describe() const override;
    // Status 2 when the stream file is missing, 5 when the sync-points file
    // exists but cannot be read; a missing sync-points file is ignored.
    void load() override;
    BaseObject* payload() override { return m_stream.get(); }
    void unload() override;

    SoundStream* stream() const { return m_stream.get(); }
    const std::string& syncPointsFile() const { return m_syncPointsFile; }
    float volume() const { return m_volume; }
    float panning() const { return m_panning; }

private:
    SmartPtr<SoundStream> m_stream;
    // The names as the section gives them: each load builds the full paths
    // from these again, so a stream loads again after an unload.
    std::string m_fileName;
    std::string m_syncPointsName;
    std::string m_syncPointsFile;
    float m_volume;
    float m_panning;
};

} // namespace Kb2
