// Creates objects by registered type name from their description nodes (the
// element tag of a description is its type name). The factory registers the
// core's types when it is created, on first use; the libraries above hand
// their registration functions over with addRegistrations (the application
// library does it for the whole engine: registerEngineTypes).
#pragma once

#include <string>
#include <unordered_map>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/iInstance.h"

namespace Kb2 {

class AbstractProperty;
class PropertyNode;

class ObjectFactory : public BaseObject, public iInstance<ObjectFactory> {
    KB2_CLASS_RECORD(ObjectFactory)

public:
    // Returns a new object with count 0, or null when it creates none.
    typedef BaseObject* (*CreateFunction)(AbstractProperty* description);
    // Registers a library's types on the factory.
    typedef void (*RegisterFunction)(ObjectFactory& factory);

    // Makes the factory, stores it as the instance and registers the core's
    // types, then those of every function handed to addRegistrations.
    static ObjectFactory* createInstance();
    // The instance, made first when there is none.
    static ObjectFactory* get();

    // Runs the function on the instance now when there is one, and on every
    // factory made later. A function handed over before is not run again.
    static void addRegistrations(RegisterFunction registration);

    // A later registration of the same name replaces the earlier one.
    void registerType(const std::string& typeName, CreateFunction create);
    bool isRegistered(const std::string& typeName) const;

    // The object made by the type's create function. An unregistered type is
    // reported in a message box ("Type not found: ...", naming the source
    // file when one is known) and gives null. A description read as a plain
    // value (an element without children) has no type name: its name is
    // the element's tag, which is then reported as the type; when the
    // program has that type, the element is reported as one that holds
    // nothing (emptyDescriptionText), unless it was told of already
    // (setToldLookup).
    BaseObject* create(const std::string& typeName, AbstractProperty* description);
    // "Nothing made from <tag> '<id>': the element holds nothing, so it is
    // read as a plain value, not as a description" (without the id when it
    // is not known).
    static std::string emptyDescriptionText(const std::string& tag, const std::string& id);
    // As create, for callers that tell the user of the missing object in
    // their own words: an unregistered type gives null without a word, and
    // one met by the create functions it runs shows no box, only a debug
    // line.
    BaseObject* createQuietly(const std::string& typeName, AbstractProperty* description);

    // The file the descriptions being created come from, for the report of
    // an unknown type; returns the one set before (callers put it back).
    std::string setSourceFile(const std::string& fileName);
    // "in the file <source file>\n", the line the reports of the data end
    // with; "" when no source file is set (or there is no factory yet).
    static std::string sourceFileLine();

    // The file a stored description was read from ("" when unknown). While
    // an object is made from a description the lookup knows, that file is
    // the source file, so that what its create function makes is reported
    // with it too. Filled by the library that keeps the descriptions.
    typedef std::string (*SourceLookup)(const AbstractProperty* description);
    static void setSourceLookup(SourceLookup lookup);
    static SourceLookup getSourceLookup();

    // Whether an element read as a plain value, of a type the program has,
    // was told of already when its file was read (with its id and file,
    // once); create then makes nothing of it without a word. Filled by the
    // library that keeps the descriptions.
    typedef bool (*ToldLookup)(const AbstractProperty* value);
    static void setToldLookup(ToldLookup lookup);
    static ToldLookup getToldLookup();

    // Creates every child of the node (comments skipped) by its type name;
    // an object nobody took over is destroyed at once.
    void createObjectsFromNode(PropertyNode* node);

private:
    // create with the source file set: the create function's object, or the
    // report of an unregistered type and null.
    BaseObject* make(const std::string& typeName, AbstractProperty* description);

    std::unordered_map<std::string, CreateFunction> m_registry;
    std::string m_sourceFile;
    // Nesting depth of createQuietly.
    int m_quiet = 0;
};

// The factory's createObjectsFromNode, the factory made first when needed.
void createObjectsFromNode(PropertyNode* node);

} // namespace Kb2
