// The object-factory registrations of the application library.

#include "engine/app/HighScoreEntry.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/TypeRegistrations.h"

namespace Kb2 {

void registerAppTypes(ObjectFactory& factory)
{
    factory.registerType("HighScoreEntry", &HighScoreEntry::create);
}

} // namespace Kb2
