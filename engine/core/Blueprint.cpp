/*
 * Creates the object that a named blueprint describes. The description's name is looked up through
 * a process-wide hook, and the stored node's type name and node go to the object factory. A
 * thread-local stack of names catches a blueprint that asks for itself while its own object is
 * being built.
 */
#include "engine/core/Blueprint.h"

#include <vector>

#include "engine/core/AbstractProperty.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/SystemServices.h"

namespace Kb2 {

namespace {

Blueprint::LookupHook s_lookupHook = nullptr;

// The blueprints being created on this thread, outermost first.
thread_local std::vector<std::string> t_activeBlueprints;

} // namespace

void Blueprint::setLookupHook(LookupHook hook)
{
    s_lookupHook = hook;
}

Blueprint::LookupHook Blueprint::getLookupHook()
{
    return s_lookupHook;
}

BaseObject* Blueprint::create(AbstractProperty* description)
{
    ObjectFactory* factory = ObjectFactory::get();
    std::string name = description ? description->getName() : std::string();
    // With no hook set, or no stored blueprint of that name, a dummy object is made instead of
    // returning null.
    AbstractProperty* stored = s_lookupHook ? s_lookupHook(name) : nullptr;
    if (!stored)
        return factory->create(DUMMY_NODE->getTypeName(), DUMMY_NODE);

    for (const std::string& active : t_activeBlueprints) {
        if (active == name) {
            showMessageBox("Blueprint refers back to itself: " + name + "\n" + ObjectFactory::sourceFileLine(), "");
            return nullptr;
        }
    }
    PropertyNode* node = stored->getKind() == AbstractProperty::KIND_NODE ? static_cast<PropertyNode*>(stored)
                                                                           : DUMMY_NODE;
    // The name stays pushed only for the factory call, so nested creates can see it. For example,
    // blueprint A whose node holds a Blueprint element named A finds A on the stack, and that
    // inner element gets null.
    t_activeBlueprints.push_back(name);
    BaseObject* object = factory->create(node->getTypeName(), node);
    t_activeBlueprints.pop_back();
    return object;
}

} // namespace Kb2
