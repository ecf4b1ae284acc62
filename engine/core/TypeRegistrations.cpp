/*
 * Registers the core library's creatable types with an object factory. Each type name used in data
 * is mapped to the static function that creates it: blueprints and the typed basic properties.
 */
#include "engine/core/TypeRegistrations.h"

#include "engine/core/BasicProperties.h"
#include "engine/core/Blueprint.h"
#include "engine/core/ObjectFactory.h"

namespace Kb2 {

void registerCoreTypes(ObjectFactory& factory)
{
    factory.registerType("Blueprint", &Blueprint::create);
    factory.registerType("Integer", &BasicProperties::createInteger);
    factory.registerType("Double", &BasicProperties::createDouble);
    factory.registerType("Float", &BasicProperties::createFloat);
    factory.registerType("Boolean", &BasicProperties::createBoolean);
    factory.registerType("String", &BasicProperties::createString);
    factory.registerType("Node", &BasicProperties::createNode);
    factory.registerType("Vector", &BasicProperties::createVector);
}

} // namespace Kb2
