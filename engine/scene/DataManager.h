// Reads the description files that the manifest names and keeps, by name,
// the descriptions of blueprints, dialogs and scenes from which objects are
// created later. While reading it creates at once the objects that the files
// describe outside those collections, and applies the setups they name.
//
// A description file's root may hold "setups" (objects created first),
// "properties" (objects created after the setups are applied), "blueprints",
// "dialogs" and "scenes" (descriptions, each named by its own name and typed
// by the class the object factory makes from it) and any other entry (an
// object created at once). A later description of a name replaces an
// earlier one. The descriptions are the loaded nodes themselves, shared.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/KbVector.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/iInstance.h"

namespace Kb2 {

class AbstractProperty;
class PropertyStore;

class DataManager : public BaseObject, public iInstance<DataManager> {
    KB2_DECLARE_CLASS_RECORD()

public:
    DataManager();
    // Takes the blueprint lookup away again when this is the instance.
    ~DataManager() override;
    DataManager(const DataManager&) = delete;
    DataManager& operator=(const DataManager&) = delete;

    // The "datamanager" command: makes the manager the instance, makes it
    // the blueprint lookup, takes the file list and reloads.
    static DataManager* createInstance(const KbVector<std::string>& files);

    // Reads every file of the list again (white space kept, attributes
    // ignored) and rebuilds the collections; files that cannot be read add
    // nothing and are not reported here.
    virtual void reload();

    // A new object (count 0; the caller takes its reference) from the dialog
    // description of that name; a name no dialog has goes to the object
    // factory as the empty description, which reports it.
    BaseObject* createObject(const std::string& name);

    // The blueprint lookup of the object factory's "Blueprint" entries: the
    // instance's blueprint description of that name, or null.
    static AbstractProperty* lookUpBlueprint(const std::string& name);

    KbVector<std::string>& files() { return m_files; }
    // The whole collections: files put off are read first.
    PropertyNode* blueprints()
    {
        readPutOff(nullptr);
        return m_blueprints.get();
    }
    PropertyNode* dialogs()
    {
        readPutOff(nullptr);
        return m_dialogs.get();
    }
    PropertyNode* scenes()
    {
        readPutOff(nullptr);
        return m_scenes.get();
    }
    // One description by name (null when there is none), reading first only
    // the files put off that may hold that name.
    AbstractProperty* blueprint(const std::string& name);
    AbstractProperty* dialog(const std::string& name);
    AbstractProperty* scene(const std::string& name);
    // How many files reload put off: files holding nothing but collections
    // of descriptions are read when a description they may hold is first
    // asked for, so that start-up reads only what its first scenes use.
    int32_t putOffCount() const { return static_cast<int32_t>(m_putOff.size()); }
    // How many files were read at reload with the entries of their
    // collections put off until a description they may hold is first asked
    // for (their objects, setups and the rest were read at once).
    int32_t partlyReadCount() const { return static_cast<int32_t>(m_partlyRead.size()); }
    // The stores of the files while a reload runs; empty otherwise.
    const PropertyVector& stores() const { return *m_stores; }

private:
    // Stores every indexed child of the root's node of that name into the
    // collection.
    static void collect(const PropertyNode* root, const char* name, PropertyNode* collection);
    // Reads the files put off that may hold the name (all of them for null),
    // applies their setups and rebuilds the collections in file order.
    void readPutOff(const std::string* name);

    // A file put off: its place in the file list, its store (empty, or
    // without its collections' entries) and every name its collections may
    // give.
    struct PutOff {
        int32_t index;
        SmartPtr<PropertyStore> store;
        std::unordered_set<std::string> names;
    };

    KbVector<std::string> m_files;
    SmartPtr<PropertyNode> m_blueprints;
    SmartPtr<PropertyNode> m_dialogs;
    SmartPtr<PropertyNode> m_scenes;
    SmartPtr<PropertyVector> m_stores;
    std::vector<PutOff> m_putOff;
    std::vector<PutOff> m_partlyRead;
    // Every file's root in file order while files are put off, for
    // rebuilding the collections.
    std::vector<SmartPtr<AbstractProperty>> m_roots;
};

} // namespace Kb2
