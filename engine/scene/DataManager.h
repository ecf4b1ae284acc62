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
#include <unordered_map>
#include <vector>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/KbVector.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/iInstance.h"

namespace Kb2 {

class AbstractProperty;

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
    // ignored) and rebuilds the collections, which then stay as they are;
    // files that cannot be read add nothing and are not reported here
    // (unreadFiles lists them).
    virtual void reload();

    // A new object (count 0; the caller takes its reference) from the dialog
    // description of that name; a name no dialog has goes to the object
    // factory as the empty description, which reports it.
    BaseObject* createObject(const std::string& name);

    // The blueprint lookup of the object factory's "Blueprint" entries: the
    // instance's blueprint description of that name, or null.
    static AbstractProperty* lookUpBlueprint(const std::string& name);
    // The object factory's source lookup: the file of the list that the
    // instance read the blueprint, dialog or scene description from, or "".
    static std::string lookUpSourceFile(const AbstractProperty* description);
    std::string fileOf(const AbstractProperty* description) const;
    // The object factory's told lookup: whether the value is an element
    // that the instance's last reload told of as one that holds nothing.
    static bool lookUpTold(const AbstractProperty* value);

    KbVector<std::string>& files() { return m_files; }
    // The collections, as the last reload built them.
    PropertyNode* blueprints() { return m_blueprints.get(); }
    PropertyNode* dialogs() { return m_dialogs.get(); }
    PropertyNode* scenes() { return m_scenes.get(); }
    // One description by name, or null when there is none.
    AbstractProperty* blueprint(const std::string& name);
    AbstractProperty* dialog(const std::string& name);
    AbstractProperty* scene(const std::string& name);
    // The files of the list that the last reload could not read as XML,
    // with what was wrong (the property file reader's account, with the
    // line), in list order. The manager says nothing of them itself.
    const std::vector<PropertyStore::UnreadFile>& unreadFiles() const { return m_unreadFiles; }
    // The files of the list that the last reload read but that describe no
    // scene: they hold nothing at all, or their "scenes" is empty; with
    // that account ("holds nothing", ...), in list order. What the start
    // names when a scene it needs is missing.
    const std::vector<PropertyStore::UnreadFile>& scenelessFiles() const { return m_scenelessFiles; }
    // The stores of the files while a reload runs; empty otherwise.
    const PropertyVector& stores() const { return *m_stores; }

private:
    // Stores every indexed child of the root's node of that name into the
    // collection, and notes the file it came from.
    void collect(const PropertyNode* root, const char* name, PropertyNode* collection, const std::string& file);
    // Tells of every element of the file that is of a type the program has
    // but holds nothing (read as a plain value named by its tag), wherever
    // it stands, in a box each with its id and file, instead of a "Type not
    // found" of a type the program has; nothing is made from them, and the
    // factory says nothing of them again (lookUpTold).
    void tellEmptyDescriptions(const PropertyStore& store, const std::string& file);
    KbVector<std::string> m_files;
    SmartPtr<PropertyNode> m_blueprints;
    SmartPtr<PropertyNode> m_dialogs;
    SmartPtr<PropertyNode> m_scenes;
    SmartPtr<PropertyVector> m_stores;
    std::vector<PropertyStore::UnreadFile> m_unreadFiles;
    std::vector<PropertyStore::UnreadFile> m_scenelessFiles;
    // The file of each description the collections hold.
    std::unordered_map<const AbstractProperty*, std::string> m_descriptionFiles;
    // The elements told of as holding nothing, held so that no other
    // property takes their address.
    std::unordered_map<const AbstractProperty*, SmartPtr<AbstractProperty>> m_toldEmpty;
};

} // namespace Kb2
