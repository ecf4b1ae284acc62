/*
 * Particle-effect resource: the factory hook builds it from a description, and load opens the file
 * through a fresh ParticleLibrary, recording a status when the file is missing or refused.
 */
#include "engine/media/ResourceParticle.h"

#include "engine/core/Paths.h"

namespace Kb2 {

ResourceParticle::ResourceParticle(AbstractProperty* description) : ResourceObject(description) {}

ResourceParticle::~ResourceParticle() = default;

BaseObject* ResourceParticle::create(AbstractProperty* description)
{
    return new ResourceParticle(description);
}

void ResourceParticle::load()
{
    // Made before the checks, so after any load the payload is a library, even when the file was
    // missing.
    m_library = new ParticleLibrary();
    if (!fileExists(file))
        setStatus(STATUS_FILE_NOT_FOUND);
    else if (m_library->load(loadFlags, file) < 0) {
        setStatus(STATUS_UNSPECIFIED);
        setFailureDetail("(the particle library refuses it)");
    }
    markLoaded();
}

void ResourceParticle::unload()
{
    ResourceObject::unload();
    m_library = nullptr;
}

} // namespace Kb2
