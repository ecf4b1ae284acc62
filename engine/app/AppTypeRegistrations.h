// The object-factory registrations of the application library, and the
// engine's as a whole.
#pragma once

namespace Kb2 {

class ObjectFactory;

// Application: the engine's score entry.
void registerAppTypes(ObjectFactory& factory);

// Hands the registrations of every engine library (media, scene,
// application; the core's are always there) to the object factory: they
// run on the factory now when it exists, and on any factory made later.
void registerEngineTypes();

} // namespace Kb2
