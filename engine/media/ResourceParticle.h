// The particle-effect resource ("Particle" in section files): one particle
// file opened through the particle library. Its payload is the
// ParticleLibrary object holding the opened file.
#pragma once

#include "engine/core/SmartPtr.h"
#include "engine/media/ParticleLibrary.h"
#include "engine/media/ResourceObject.h"

namespace Kb2 {

class ResourceParticle : public ResourceObject {
    KB2_CLASS_RECORD(ResourceParticle)

public:
    explicit ResourceParticle(AbstractProperty* description);
    ~ResourceParticle() override;

    static BaseObject* create(AbstractProperty* description);

    // Status 2 when the file is not on disk, 0 when the library is missing
    // or refuses the file.
    void load() override;
    BaseObject* payload() override { return m_library.get(); }
    void unload() override;

    ParticleLibrary* library() const { return m_library.get(); }

private:
    SmartPtr<ParticleLibrary> m_library;
};

} // namespace Kb2
