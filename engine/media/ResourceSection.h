// A named group of resource objects, built from a section node of a section
// description file and loaded, unloaded and removed as a whole. The resource
// manager's mutex guards its maps and flags.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/ResourceObject.h"

namespace Kb2 {

class AbstractProperty;

class ResourceSection : public BaseObject {
    KB2_CLASS_RECORD(ResourceSection)

public:
    typedef std::unordered_map<std::string, SmartPtr<ResourceObject>> ObjectMap;

    // Reads "name" and "auto", then makes one resource object per child node
    // through the object factory, by the child's type name, stored under the
    // child's name (a later child of the same name replaces the earlier one).
    // A description that is not a node reads as the empty node. The file
    // the description was read from, when given, is told to the objects and
    // named in the report of an unknown type.
    explicit ResourceSection(AbstractProperty* description, const std::string& describedIn = std::string());

    // "Name: <name>; Auto Load: Y|N; Has Started: Y|N;", a line break,
    // "  Objects:", a line break, and a tab, the description and a line break
    // per object.
    std::string describe() const override;

    // Sum of the objects' load weights.
    int32_t objectCount() const;
    // The same over the loaded objects.
    int32_t loadedObjectCount() const;
    // Every object is loaded (an empty section is).
    bool isLoaded() const;
    // The first object in map order that is not loaded; null when the section
    // has not started or all are loaded.
    ResourceObject* nextObjectToLoad() const;
    // The object of that name, or null.
    ResourceObject* findObject(const std::string& objectName) const;
    // Stores an object under a name (replacing one of that name).
    void addObject(const std::string& objectName, ResourceObject* object);

    const std::string& getName() const { return name; }
    bool isAutoLoad() const { return autoLoad; }
    bool hasStarted() const { return started; }
    void setStarted(bool value) { started = value; }
    const ObjectMap& getObjects() const { return objects; }

private:
    ObjectMap objects;
    std::string name;
    bool autoLoad;
    bool started;
};

} // namespace Kb2
