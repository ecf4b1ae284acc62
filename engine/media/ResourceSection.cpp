/*
 * Builds a named group of resource objects from a section description node and reports its loading
 * progress. The constructor creates each child node's object through the object factory. While it
 * does so, the factory's source file is set to the describing file, and the previous setting is
 * restored afterwards. The counts add up per-object load weights, so progress is weighted rather
 * than counted. nextObjectToLoad hands out work only after the owner has marked the section
 * started.
 */
#include "engine/media/ResourceSection.h"

#include <memory>

#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"

namespace Kb2 {

ResourceSection::ResourceSection(AbstractProperty* description, const std::string& describedIn)
    : autoLoad(false), started(false)
{
    PropertyNode* node = dynamic_cast<PropertyNode*>(description);
    if (!node)
        node = DUMMY_NODE;
    name = asString(node->getProperty("name"));
    // A missing "auto" key reads as false; asBool is applied only to a property that exists.
    autoLoad = node->getProperty("auto") != nullptr && asBool(node->getProperty("auto"));
    ObjectFactory* factory = ObjectFactory::get();
    // The previous setting is kept, so the factory is left as it was found once the loop ends.
    const std::string before = factory->setSourceFile(describedIn);
    // One shared string serves every object of this section instead of a copy for each object.
    const std::shared_ptr<const std::string> origin = std::make_shared<const std::string>(describedIn);
    objects.reserve(static_cast<std::size_t>(node->getChildren().size()));
    for (const SmartPtr<AbstractProperty>& child : node->getChildren()) {
        // Null children and non-node properties are skipped; only nodes describe objects.
        if (!child || child->getKind() != AbstractProperty::KIND_NODE)
            continue;
        // The factory's object has no reference yet: this one keeps it alive
        // and destroys it when it is no resource.
        SmartPtr<BaseObject> made(factory->create(child->getTypeName(), child.get()));
        ResourceObject* object = dynamic_cast<ResourceObject*>(made.get());
        // A made object that is not a resource is released when made goes out of scope.
        if (object) {
            object->setOrigin(child->getName(), origin);
            addObject(child->getName(), object);
        }
    }
    factory->setSourceFile(before);
}

std::string ResourceSection::describe() const
{
    std::string text = "Name: " + name + "; Auto Load: " + (autoLoad ? "Y" : "N") +
                       "; Has Started: " + (started ? "Y" : "N") + ";\n  Objects:\n";
    for (const auto& entry : objects)
        text += "\t" + entry.second->describe() + "\n";
    return text;
}

int32_t ResourceSection::objectCount() const
{
    int32_t count = 0;
    for (const auto& entry : objects)
        count += entry.second->getLoadWeight();
    return count;
}

int32_t ResourceSection::loadedObjectCount() const
{
    // Example: weights 1, 3 and 2 give an objectCount of 6; with only the weight-3 object loaded,
    // this gives 3.
    int32_t count = 0;
    for (const auto& entry : objects) {
        if (entry.second->isLoaded())
            count += entry.second->getLoadWeight();
    }
    return count;
}

bool ResourceSection::isLoaded() const
{
    for (const auto& entry : objects) {
        if (!entry.second->isLoaded())
            return false;
    }
    return true;
}

ResourceObject* ResourceSection::nextObjectToLoad() const
{
    if (!started)
        return nullptr;
    // The map is unordered, so which unloaded object comes first does not follow the order of the
    // section file.
    for (const auto& entry : objects) {
        if (!entry.second->isLoaded())
            return entry.second.get();
    }
    return nullptr;
}

ResourceObject* ResourceSection::findObject(const std::string& objectName) const
{
    ObjectMap::const_iterator found = objects.find(objectName);
    return found == objects.end() ? nullptr : found->second.get();
}

void ResourceSection::addObject(const std::string& objectName, ResourceObject* object)
{
    // Taking the raw pointer into the SmartPtr map makes the section share ownership of the
    // object.
    objects[objectName] = object;
}

} // namespace Kb2
