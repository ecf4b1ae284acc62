#include "engine/core/ObjectFactory.h"
#include "engine/core/TypeRegistrations.h"
#include "engine/media/Mask.h"
#include "engine/media/ResourceFont.h"
#include "engine/media/ResourceImage.h"

namespace Kb2 {

void registerMediaTypes(ObjectFactory& factory)
{
    factory.registerType("Image", &ResourceImage::create);
    factory.registerType("Font", &ResourceFont::create);
    factory.registerType("Mask", &Mask::create);
}

} // namespace Kb2
