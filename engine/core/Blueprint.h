// A "Blueprint" element creates the object described by the stored blueprint
// of the same name (the data manager's blueprint descriptions, reached through
// a lookup hook).
#pragma once

#include <string>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"

namespace Kb2 {

class AbstractProperty;

class Blueprint : public BaseObject {
    KB2_CLASS_RECORD(Blueprint)

public:
    // Returns the stored blueprint description of that name, or null.
    typedef AbstractProperty* (*LookupHook)(const std::string& name);

    // Set by the data manager; none means that no blueprint is stored.
    static void setLookupHook(LookupHook hook);
    static LookupHook getLookupHook();

    // The object factory's create function for "Blueprint". A blueprint that
    // leads back to itself is reported and gives null.
    static BaseObject* create(AbstractProperty* description);
};

} // namespace Kb2
