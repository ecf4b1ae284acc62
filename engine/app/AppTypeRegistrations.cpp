// The object-factory registrations of the application library.

#include "engine/app/AppTypeRegistrations.h"

#include "engine/app/HighScoreEntry.h"
#include "engine/core/ObjectFactory.h"
#include "engine/media/MediaTypeRegistrations.h"
#include "engine/scene/SceneTypeRegistrations.h"

namespace Kb2 {

void registerAppTypes(ObjectFactory& factory)
{
    // The factory name "HighScoreEntry" maps to its create function; addRegistrations below is
    // what runs this on a factory.
    factory.registerType("HighScoreEntry", &HighScoreEntry::create);
}

void registerEngineTypes()
{
    // Scene, media, then application registrations are handed over, in that order.
    ObjectFactory::addRegistrations(&registerSceneTypes);
    ObjectFactory::addRegistrations(&registerMediaTypes);
    ObjectFactory::addRegistrations(&registerAppTypes);
}

} // namespace Kb2
