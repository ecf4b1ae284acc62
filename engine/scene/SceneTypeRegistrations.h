// The object-factory registrations of the scene library.
#pragma once

namespace Kb2 {

class ObjectFactory;

// Nodes, the modifiers made from descriptions, and the sound node and the
// scene's sound step.
void registerSceneTypes(ObjectFactory& factory);

} // namespace Kb2
