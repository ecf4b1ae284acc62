// The object-factory registrations of the core library. The other engine
// libraries have their own (MediaTypeRegistrations.h, SceneTypeRegistrations.h,
// AppTypeRegistrations.h); the application library hands them all to the
// factory (registerEngineTypes).
#pragma once

namespace Kb2 {

class ObjectFactory;

// Core: the typed entries of the basic properties and blueprints.
void registerCoreTypes(ObjectFactory& factory);

} // namespace Kb2
