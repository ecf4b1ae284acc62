// One particle file opened through the particle library: the payload of a
// particle resource.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"

namespace EmberParticles {
class IParticleFile;
}

namespace Kb2 {

class ParticleLibrary : public BaseObject {
    KB2_CLASS_RECORD(ParticleLibrary)

public:
    ParticleLibrary();
    // Closes and deletes the file.
    ~ParticleLibrary() override;
    ParticleLibrary(const ParticleLibrary&) = delete;
    ParticleLibrary& operator=(const ParticleLibrary&) = delete;

    // Opens the file through the particle manager's library and loads it:
    // 0, or -1 when a file is held already, there is no particle manager or
    // no library, or the library refuses the file. Flags 1 take the
    // whole-file loader's defaults; with other non-zero flags the file is
    // read through the whole-file loader and dropped (-1): the library only
    // opens files by name.
    int32_t load(int32_t flags, const std::string& fileName);

    EmberParticles::IParticleFile* file() const { return m_file; }

private:
    EmberParticles::IParticleFile* m_file;
};

} // namespace Kb2
