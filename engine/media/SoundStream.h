// A music stream: the sound library's stream (opened by the sound manager
// when it first plays it, always from disk by its full path), its channel,
// its own volume, its fade state and the PCM offsets of its sync points.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/KbVector.h"

struct SNDX_STREAM;

namespace Kb2 {

class SoundStream : public BaseObject {
    KB2_CLASS_RECORD(SoundStream)

public:
    SoundStream();
    // Closes the library's stream.
    ~SoundStream() override;
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    // Reads the sync-points file (a property file from disk): every element
    // of its vector "SyncPoints" adds the integer of its "value". True when
    // the file was read.
    bool loadSyncPoints();

    bool isOpen() const { return handle != nullptr; }

    SNDX_STREAM* handle;
    int32_t channel;
    float volume;
    float panning;
    float fadeValue;
    float fadeFrom;
    float fadeTarget;
    int32_t reserved;
    float fadeStep;
    // 0: none; otherwise the position the next play continues from.
    uint32_t savedPosition;
    std::string fileName;
    std::string syncPointsFile;
    KbVector<uint32_t> syncPoints;
};

} // namespace Kb2
