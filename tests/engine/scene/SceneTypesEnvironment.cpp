// The scene tests make nodes and resources by type name: the factory knows
// the types of the scene library and of the media library below it.
#include "engine/core/ObjectFactory.h"
#include "engine/media/MediaTypeRegistrations.h"
#include "engine/scene/SceneTypeRegistrations.h"

namespace {

bool registerTypes()
{
    Kb2::ObjectFactory::addRegistrations(&Kb2::registerSceneTypes);
    Kb2::ObjectFactory::addRegistrations(&Kb2::registerMediaTypes);
    return true;
}

const bool typesRegistered = registerTypes();

} // namespace
