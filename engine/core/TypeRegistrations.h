// The object-factory registrations of each engine library. The factory runs
// them when it is made; a library that adds creatable classes gets its own
// function here and a call in registerEngineTypes.
#pragma once

namespace Kb2 {

class ObjectFactory;

// Core: the typed entries of the basic properties and blueprints.
void registerCoreTypes(ObjectFactory& factory);

// Scene: nodes and the modifiers made from descriptions.
void registerSceneTypes(ObjectFactory& factory);

// Media: the resource kinds of section files ("Image", "Font", "Mask").
void registerMediaTypes(ObjectFactory& factory);

// Application: the engine's score entry.
void registerAppTypes(ObjectFactory& factory);

// Every library's registrations.
void registerEngineTypes(ObjectFactory& factory);

} // namespace Kb2
