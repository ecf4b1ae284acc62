/*
 * Binds each section-file resource kind name to the static function that builds that resource from
 * its description.
 */
#include "engine/media/MediaTypeRegistrations.h"

#include "engine/core/ObjectFactory.h"
#include "engine/media/Mask.h"
#include "engine/media/ResourceFont.h"
#include "engine/media/ResourceImage.h"
#include "engine/media/ResourceParticle.h"
#include "engine/media/ResourceSound.h"
#include "engine/media/ResourceStream.h"

namespace Kb2 {

void registerMediaTypes(ObjectFactory& factory)
{
    // The kind names are matched as these exact strings, and each maps to one create function
    // taking the description.
    factory.registerType("Image", &ResourceImage::create);
    factory.registerType("Font", &ResourceFont::create);
    factory.registerType("Mask", &Mask::create);
    factory.registerType("Sound", &ResourceSound::create);
    factory.registerType("Stream", &ResourceStream::create);
    factory.registerType("Particle", &ResourceParticle::create);
}

} // namespace Kb2
