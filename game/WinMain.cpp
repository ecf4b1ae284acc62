// The program's start until the application shell takes over: finds the data
// folder, reads the application manifest and the description files it names
// with the property store, and prints what it read.
#include <cstdio>
#include <string>

#include "engine/core/BasicProperties.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/Paths.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/SmartPtr.h"
#include "platform/kernel32/kernel32.h"

namespace {

const char* const MANIFEST = "properties/application.xml";

void print(const Kb2::AbstractProperty* property, int depth)
{
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    switch (property->getKind()) {
    case Kb2::AbstractProperty::KIND_VALUE:
        line += (property->getTypeName().empty() ? std::string("value") : property->getTypeName()) + " " +
                property->getName() + " = \"" + Kb2::asString(property) + "\"";
        break;
    case Kb2::AbstractProperty::KIND_VECTOR:
        line += "Vector " + property->getName();
        break;
    case Kb2::AbstractProperty::KIND_NODE:
        line += property->getTypeName() + " " + property->getName();
        break;
    default:
        line += "comment";
        break;
    }
    std::printf("%s\n", line.c_str());
    if (property->getKind() == Kb2::AbstractProperty::KIND_VECTOR) {
        for (const Kb2::SmartPtr<Kb2::AbstractProperty>& element :
             static_cast<const Kb2::PropertyVector*>(property)->getElements())
            print(element.get(), depth + 1);
    } else if (property->getKind() == Kb2::AbstractProperty::KIND_NODE) {
        for (const Kb2::SmartPtr<Kb2::AbstractProperty>& child :
             static_cast<const Kb2::PropertyNode*>(property)->getChildren())
            print(child.get(), depth + 1);
    }
}

// The program's folder, then "../data", then "../../data", each made the
// current folder in turn, until one holds the manifest.
bool findWorkingDirectory()
{
    Kb2::PropertyStore probe;
    const std::string candidates[] = {Kb2::getModuleDirectory(), "../data", "../../data"};
    for (const std::string& candidate : candidates) {
        SetCurrentDirectoryA(candidate.c_str());
        if (Kb2::PropertyStore::canLoad(MANIFEST, &probe)) {
            std::printf("Selected working directory: %s\n", Kb2::getCurrentDirectory().c_str());
            return true;
        }
    }
    std::printf("Error: Couldn't find application manifest file %s\n", MANIFEST);
    return false;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    if (!findWorkingDirectory())
        return 1;

    Kb2::SmartPtr<Kb2::PropertyStore> manifest(new Kb2::PropertyStore(MANIFEST));
    if (!manifest->load()) {
        std::printf("The manifest %s could not be read.\n", MANIFEST);
        return 1;
    }
    std::printf("%s:\n", MANIFEST);
    for (const Kb2::SmartPtr<Kb2::AbstractProperty>& child : manifest->getChildren())
        print(child.get(), 1);

    // The description files of the "datamanager" command, read as the data
    // manager reads them; their typed entries and setups fill the basic
    // properties, and the descriptions receive their setups.
    Kb2::BasicProperties::createInstance();
    Kb2::ObjectFactory* factory = Kb2::ObjectFactory::get();
    Kb2::PropertyVector* commands = manifest->getVector("commands");
    for (const Kb2::SmartPtr<Kb2::AbstractProperty>& command : commands->getElements()) {
        if (command->getKind() != Kb2::AbstractProperty::KIND_NODE)
            continue;
        const Kb2::PropertyNode* node = static_cast<const Kb2::PropertyNode*>(command.get());
        if (node->getValue("name")->getText() != "datamanager")
            continue;
        for (const Kb2::SmartPtr<Kb2::AbstractProperty>& entry : node->getVector("files")->getElements()) {
            std::string file = entry->getKind() == Kb2::AbstractProperty::KIND_NODE
                                   ? static_cast<const Kb2::PropertyNode*>(entry.get())->getValue("file")->getText()
                                   : std::string();
            Kb2::SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore(file));
            store->condenseWhiteSpace = false;
            store->attributesAsChildren = false;
            store->load();
            for (const Kb2::PropertyNode::NameIndex::value_type& child : store->getNameIndex()) {
                const std::string& name = child.first;
                if (name == "setups" || name == "blueprints" || name == "dialogs" || name == "scenes")
                    continue;
                if (factory->isRegistered(child.second->getTypeName()))
                    factory->create(child.second->getTypeName(), child.second.get());
            }
            factory->createObjectsFromNode(store->getNode("setups"));
            store->applySetups();
            std::printf("%s:\n", file.c_str());
            for (const Kb2::SmartPtr<Kb2::AbstractProperty>& child : store->getChildren())
                print(child.get(), 1);
        }
    }

    Kb2::BasicProperties* texts = Kb2::BasicProperties::getInstance();
    std::printf("GAME_TITLE = \"%s\"\n", texts->getText("GAME_TITLE").c_str());
    std::printf("CTEXT_QUIT_CONFIRM = \"%s\"\n", texts->getText("CTEXT_QUIT_CONFIRM").c_str());
    Kb2::BasicProperties::releaseInstance();
    Kb2::ObjectFactory::releaseInstance();
    return 0;
}
