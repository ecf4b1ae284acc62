/*
 * Maps type names to create functions and builds objects from property descriptions. get makes the
 * single factory on first use, registering the core types and then every registration function
 * handed over before; a later registration runs at once against the live factory. create brackets
 * construction with the description's source file so that reports name it. make reports an unknown
 * type in a message box, or in debug output while createQuietly's counter is raised.
 * createObjectsFromNode makes one object per child of a node that is not a comment.
 */
#include "engine/core/ObjectFactory.h"

#include <algorithm>
#include <vector>

#include "engine/core/AbstractProperty.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/SystemServices.h"
#include "engine/core/TypeRegistrations.h"

namespace Kb2 {

namespace {

// The registration functions handed over, in order.
std::vector<ObjectFactory::RegisterFunction>& registrations()
{
    // Holds registrations made before the factory exists, in order, so createInstance can replay
    // them.
    static std::vector<ObjectFactory::RegisterFunction> functions;
    return functions;
}

ObjectFactory::SourceLookup s_sourceLookup = nullptr;
ObjectFactory::ToldLookup s_toldLookup = nullptr;

} // namespace

ObjectFactory* ObjectFactory::createInstance()
{
    // Stored as the instance before any registration runs, so a registration that calls get
    // reaches this factory instead of making another.
    ObjectFactory* factory = setInstance(new ObjectFactory());
    registerCoreTypes(*factory);
    for (RegisterFunction registration : registrations())
        registration(*factory);
    return factory;
}

void ObjectFactory::addRegistrations(RegisterFunction registration)
{
    std::vector<RegisterFunction>& functions = registrations();
    // A null or repeated function is ignored, so each one runs once against a factory.
    if (!registration || std::find(functions.begin(), functions.end(), registration) != functions.end())
        return;
    functions.push_back(registration);
    // With no factory yet, the function runs later, when createInstance replays the list.
    if (ObjectFactory* factory = getInstance())
        registration(*factory);
}

ObjectFactory* ObjectFactory::get()
{
    ObjectFactory* factory = getInstance();
    return factory ? factory : createInstance();
}

void ObjectFactory::registerType(const std::string& typeName, CreateFunction create)
{
    // Registering a name again replaces its function; the last registration wins.
    m_registry[typeName] = create;
}

bool ObjectFactory::isRegistered(const std::string& typeName) const
{
    return m_registry.find(typeName) != m_registry.end();
}

void ObjectFactory::setSourceLookup(SourceLookup lookup)
{
    s_sourceLookup = lookup;
}

ObjectFactory::SourceLookup ObjectFactory::getSourceLookup()
{
    return s_sourceLookup;
}

void ObjectFactory::setToldLookup(ToldLookup lookup)
{
    s_toldLookup = lookup;
}

ObjectFactory::ToldLookup ObjectFactory::getToldLookup()
{
    return s_toldLookup;
}

BaseObject* ObjectFactory::createQuietly(const std::string& typeName, AbstractProperty* description)
{
    // The caller tells of a type it lacks, once and with its file: a line
    // here too would say it again, without the file.
    std::unordered_map<std::string, CreateFunction>::const_iterator found = m_registry.find(typeName);
    // A missing type returns null here without any report.
    if (found == m_registry.end() || !found->second)
        return nullptr;
    // A counter rather than a flag, so nested quiet creations stay quiet until the outermost one
    // ends.
    ++m_quiet;
    BaseObject* object = create(typeName, description);
    --m_quiet;
    return object;
}

BaseObject* ObjectFactory::create(const std::string& typeName, AbstractProperty* description)
{
    // A stored description is told with its own file, and so is what its
    // create function makes.
    const std::string file = s_sourceLookup && description ? s_sourceLookup(description) : std::string();
    // The previous file is saved and put back afterwards, so a creation from file B nested inside
    // one from file A reports B and then returns to A.
    const std::string before = file.empty() ? std::string() : setSourceFile(file);
    BaseObject* object = make(typeName, description);
    // Restored only when it was changed; with no file found the outer file stays in place.
    if (!file.empty())
        setSourceFile(before);
    return object;
}

BaseObject* ObjectFactory::make(const std::string& typeName, AbstractProperty* description)
{
    std::unordered_map<std::string, CreateFunction>::const_iterator found = m_registry.find(typeName);
    if (found != m_registry.end() && found->second)
        return found->second(description);
    std::string name = description ? description->getName() : std::string();
    std::string type = description ? description->getTypeName() : std::string();
    std::string text;
    // Neither the caller nor the description names a type, and the description is a named plain
    // value, so its name is taken as the intended type.
    if (typeName.empty() && type.empty() && description && description->getKind() == AbstractProperty::KIND_VALUE &&
        !name.empty()) {
        // Told of once already, with its id, when its file was read: each
        // time a scene or dialog is made from it would say it again.
        if (isRegistered(name) && s_toldLookup && s_toldLookup(description))
            return nullptr;
        // A registered name means the element was empty and was read as a value; an unknown name
        // is reported as a missing type.
        text = isRegistered(name) ? emptyDescriptionText(name, std::string()) + "\n" : "Type not found: " + name + "\n";
    } else
        text = "Type not found: " + typeName + " in " + name + " (Check: " + type + ")\n";
    if (!m_sourceFile.empty())
        text += "in the file " + m_sourceFile + "\n";
    // Quiet mode writes to debug output instead of showing a message box.
    if (m_quiet > 0)
        debugOutput("", text);
    else
        showMessageBox(text, "");
    return nullptr;
}

std::string ObjectFactory::emptyDescriptionText(const std::string& tag, const std::string& id)
{
    // The quoted id is added only when it is not empty.
    return "Nothing made from " + tag + (id.empty() ? std::string() : " '" + id + "'") +
           ": the element holds nothing, so it is read as a plain value, not as a description";
}

std::string ObjectFactory::sourceFileLine()
{
    const ObjectFactory* factory = getInstance();
    // Empty when there is no factory or no file, so callers can append the result without checking
    // it.
    return factory && !factory->m_sourceFile.empty() ? "in the file " + factory->m_sourceFile + "\n" : std::string();
}

std::string ObjectFactory::setSourceFile(const std::string& fileName)
{
    std::string before = m_sourceFile;
    m_sourceFile = fileName;
    return before;
}

void ObjectFactory::createObjectsFromNode(PropertyNode* node)
{
    if (!node)
        return;
    // A create function may change the node: walk a copy of its index.
    KbVector<SmartPtr<AbstractProperty>> children;
    // The copied smart pointers also hold each child while create functions change the node.
    for (const PropertyNode::NameIndex::value_type& entry : node->getNameIndex())
        children.pushBack(entry.second);
    for (const SmartPtr<AbstractProperty>& child : children) {
        if (child->getKind() == AbstractProperty::KIND_COMMENT)
            continue;
        BaseObject* object = create(child->getTypeName(), child.get());
        if (object) {
            // The result is not kept here; the addRef and release calls form a balanced pair.
            object->addRef();
            object->release();
        }
    }
}

void createObjectsFromNode(PropertyNode* node)
{
    // Forwards to the factory, which is created on first use.
    ObjectFactory::get()->createObjectsFromNode(node);
}

} // namespace Kb2
