/*
 * Builds the program's description data from the listed files and hooks it into the object
 * factory. createInstance makes the manager the instance, points the Blueprint and ObjectFactory
 * lookups at its static functions and runs reload. reload reads every file into a PropertyStore
 * and records the unreadable and sceneless ones. It then reports empty elements of registered
 * types and runs passes over the stores in a fixed order, each with the factory's source set to
 * that file: top-level objects, setups created, setups applied, "properties", and last the
 * blueprint, dialog and scene collections. The static lookups reach the manager only through
 * getInstance, so without an instance they answer null, "" or false.
 */
#include "engine/scene/DataManager.h"

#include <algorithm>

#include "engine/core/AbstractProperty.h"
#include "engine/core/Blueprint.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/SystemServices.h"

namespace Kb2 {

KB2_DEFINE_CLASS_RECORD(DataManager, "DataManager", &BaseObject::classInfo())

namespace {

// Top-level nodes with these names are left to the later passes: "setups" is created and applied
// in its own passes, and the other three are collected as descriptions.
bool isCollectionName(const std::string& name)
{
    return name == "setups" || name == "blueprints" || name == "dialogs" || name == "scenes";
}

} // namespace

// Each collection starts as an empty unnamed node; m_stores holds stores only while a reload runs.
DataManager::DataManager()
    : m_blueprints(new PropertyNode(std::string(), std::string())),
      m_dialogs(new PropertyNode(std::string(), std::string())),
      m_scenes(new PropertyNode(std::string(), std::string())),
      m_stores(new PropertyVector(std::string()))
{
}

DataManager::~DataManager()
{
    // The hooks are taken away only when this manager is the instance or there is none. Each hook
    // is cleared only while it still points at this class's function, so a hook that other code
    // set in the meantime stays.
    if (getInstance() == this || getInstance() == nullptr) {
        if (Blueprint::getLookupHook() == &DataManager::lookUpBlueprint)
            Blueprint::setLookupHook(nullptr);
        if (ObjectFactory::getSourceLookup() == &DataManager::lookUpSourceFile)
            ObjectFactory::setSourceLookup(nullptr);
        if (ObjectFactory::getToldLookup() == &DataManager::lookUpTold)
            ObjectFactory::setToldLookup(nullptr);
    }
}

DataManager* DataManager::createInstance(const KbVector<std::string>& files)
{
    // The instance is set before the hooks and the reload, so lookups made while objects are
    // created during reload already find this manager.
    DataManager* manager = setInstance(new DataManager());
    Blueprint::setLookupHook(&DataManager::lookUpBlueprint);
    ObjectFactory::setSourceLookup(&DataManager::lookUpSourceFile);
    ObjectFactory::setToldLookup(&DataManager::lookUpTold);
    manager->m_files = files;
    manager->reload();
    return manager;
}

void DataManager::reload()
{
    // Every result of an earlier reload is dropped first, so a reload replaces rather than adds;
    // clearing m_toldEmpty also lets go of the elements it held.
    m_stores->clear();
    m_blueprints->clear();
    m_dialogs->clear();
    m_scenes->clear();
    m_descriptionFiles.clear();
    m_toldEmpty.clear();
    m_unreadFiles.clear();
    m_scenelessFiles.clear();

    KbVector<PropertyStore*> stores;
    for (int32_t i = 0; i < m_files.size(); ++i) {
        SmartPtr<PropertyStore> store(new PropertyStore(m_files[i]));
        store->condenseWhiteSpace = false;
        store->attributesAsChildren = false;
        // m_stores holds the counted reference, so the raw pointers in the local list stay valid
        // after the SmartPtr leaves scope, until m_stores is cleared at the end.
        m_stores->add(store.get());
        stores.pushBack(store.get());
    }
    // The files are independent of one another until they are all read:
    // they are read side by side.
    PropertyStore::loadSideBySide(stores);
    for (int32_t i = 0; i < stores.size(); ++i) {
        PropertyStore* store = stores[i];
        // An unreadable file is listed and skips the sceneless checks, but its store stays in
        // m_stores and still goes through the later passes.
        if (!store->readProblem().empty()) {
            m_unreadFiles.push_back(PropertyStore::UnreadFile{store->unreadFile(), store->readProblem()});
            continue;
        }
        // Comments do not count, so a file that holds only comments reads as holding nothing.
        const bool holdsSomething =
            std::any_of(store->getChildren().begin(), store->getChildren().end(),
                        [](const SmartPtr<AbstractProperty>& child) {
                            return child->getKind() != AbstractProperty::KIND_COMMENT;
                        });
        // An existing but empty "scenes" takes precedence. For example, a file holding just an
        // empty "scenes" gets the first account; a file holding only a comment gets "holds
        // nothing" when canLoad agrees. A file with other entries and no "scenes" node is not
        // listed.
        const PropertyNode* scenes = store->getNode("scenes");
        if (scenes != DUMMY_NODE && scenes->getNameIndex().empty())
            m_scenelessFiles.push_back(PropertyStore::UnreadFile{m_files[i], "holds no scenes (its \"scenes\" is empty)"});
        else if (!holdsSomething && PropertyStore::canLoad(m_files[i], store))
            m_scenelessFiles.push_back(PropertyStore::UnreadFile{m_files[i], "holds nothing"});
    }

    ObjectFactory* factory = ObjectFactory::get();

    // These reports run before any object is created, so m_toldEmpty is already filled when the
    // top-level pass and the factory's told lookup consult it.
    for (int32_t i = 0; i < stores.size(); ++i)
        tellEmptyDescriptions(*stores[i], m_files[i]);

    // Objects described at the top level, the collections and comments left out.
    for (int i = 0; i < m_stores->size(); ++i) {
        SmartPtr<AbstractProperty> store = m_stores->at(i);
        const PropertyNode* root = asNode(store.get());
        // The name index is copied first, so the loop runs over a fixed list; the index yields one
        // entry per name.
        KbVector<SmartPtr<AbstractProperty>> children;
        for (const PropertyNode::NameIndex::value_type& entry : root->getNameIndex())
            children.pushBack(entry.second);
        // Every object is made with the file as the factory's source; a
        // create that names another source puts the file back itself.
        const std::string before = factory->setSourceFile(m_files[i]);
        for (const SmartPtr<AbstractProperty>& child : children) {
            if (child->getKind() == AbstractProperty::KIND_COMMENT)
                continue;
            if (child->getKind() == AbstractProperty::KIND_NODE && isCollectionName(child->getName()))
                continue;
            if (m_toldEmpty.count(child.get()) != 0)
                continue;
            // The addRef/release pair takes and drops one reference, so an object created with
            // count 0 that nothing else took hold of is freed at once.
            BaseObject* object = factory->create(child->getTypeName(), child.get());
            if (object) {
                object->addRef();
                object->release();
            }
        }
        factory->setSourceFile(before);
    }

    for (int i = 0; i < m_stores->size(); ++i) {
        SmartPtr<AbstractProperty> store = m_stores->at(i);
        // A missing "setups" (or one that is no node) reads as DUMMY_NODE,
        // which has nothing to create.
        const std::string before = factory->setSourceFile(m_files[i]);
        // Setups are created in a pass of their own over all files before any store applies them.
        factory->createObjectsFromNode(asNode(store.get())->getNode("setups"));
        factory->setSourceFile(before);
    }

    for (int i = 0; i < m_stores->size(); ++i) {
        SmartPtr<AbstractProperty> store = m_stores->at(i);
        // A setup that leads back to itself is told with the file.
        const std::string before = factory->setSourceFile(m_files[i]);
        // Applying comes after every file's setups exist and before "properties" objects are
        // created.
        if (store)
            store->applySetups();
        factory->setSourceFile(before);
    }

    for (int i = 0; i < m_stores->size(); ++i) {
        SmartPtr<AbstractProperty> store = m_stores->at(i);
        const std::string before = factory->setSourceFile(m_files[i]);
        factory->createObjectsFromNode(asNode(store.get())->getNode("properties"));
        factory->setSourceFile(before);
    }

    // Collection runs in list order, so a name defined in a later file replaces the one from an
    // earlier file.
    for (int i = 0; i < m_stores->size(); ++i) {
        SmartPtr<AbstractProperty> store = m_stores->at(i);
        const PropertyNode* root = asNode(store.get());
        collect(root, "blueprints", m_blueprints.get(), m_files[i]);
        collect(root, "dialogs", m_dialogs.get(), m_files[i]);
        collect(root, "scenes", m_scenes.get(), m_files[i]);
    }
    // The stores go, but collected descriptions live on as nodes shared with the collections.
    m_stores->clear();
}

// Reports each plain value that has no type name, is named after a registered factory type and is
// not yet told. emplace both keeps the value alive and skips duplicates. Example: an element named
// after a registered type, with no content and id "ok", is told with that id. If the file's
// top-level property of that name is this same value and the file also has a property named "ok",
// the note about the other element is added. The factory's source is set to the file, so
// sourceFileLine names it.
void DataManager::tellEmptyDescriptions(const PropertyStore& store, const std::string& file)
{
    ObjectFactory* factory = ObjectFactory::get();
    const std::string before = factory->setSourceFile(file);
    for (const PropertyStore::PlainValues::value_type& entry : store.plainValues()) {
        AbstractProperty* value = entry.first.get();
        if (!value || !value->getTypeName().empty() || !factory->isRegistered(value->getName()) ||
            !m_toldEmpty.emplace(value, entry.first).second)
            continue;
        // Told with its id, and, at the top of the file, with the element
        // that took that id when there is one.
        const std::string& id = entry.second;
        std::string text = ObjectFactory::emptyDescriptionText(value->getName(), id);
        if (!id.empty() && store.getProperty(value->getName()) == value && store.getProperty(id))
            text += "; another element of the file has the id '" + id + "', and that one is used";
        showMessageBox(text + "\n" + ObjectFactory::sourceFileLine(), "");
    }
    factory->setSourceFile(before);
}

AbstractProperty* DataManager::blueprint(const std::string& name)
{
    return m_blueprints->getProperty(name);
}

AbstractProperty* DataManager::dialog(const std::string& name)
{
    return m_dialogs->getProperty(name);
}

AbstractProperty* DataManager::scene(const std::string& name)
{
    return m_scenes->getProperty(name);
}

// Copies the node's children, then stores each under its own name in the collection. The replaced
// description's file entry is erased before setProperty, so m_descriptionFiles maps only
// descriptions the collections still hold. Example: "menu" in the dialogs of files A and B leaves
// only B's node, mapped to B.
void DataManager::collect(const PropertyNode* root, const char* name, PropertyNode* collection,
                          const std::string& file)
{
    // DUMMY_NODE, when there is no such node, adds nothing.
    const PropertyNode* node = root->getNode(name);
    KbVector<SmartPtr<AbstractProperty>> children;
    for (const PropertyNode::NameIndex::value_type& entry : node->getNameIndex())
        children.pushBack(entry.second);
    for (const SmartPtr<AbstractProperty>& child : children) {
        // The description it replaces goes, and its address with it.
        if (AbstractProperty* replaced = collection->getProperty(child->getName()))
            m_descriptionFiles.erase(replaced);
        collection->setProperty(child.get());
        m_descriptionFiles[child.get()] = file;
    }
}

// Gives "" for a description the collections do not hold.
std::string DataManager::fileOf(const AbstractProperty* description) const
{
    std::unordered_map<const AbstractProperty*, std::string>::const_iterator found =
        m_descriptionFiles.find(description);
    return found == m_descriptionFiles.end() ? std::string() : found->second;
}

// False without an instance or for a value the last reload did not tell of.
bool DataManager::lookUpTold(const AbstractProperty* value)
{
    DataManager* manager = getInstance();
    return manager && manager->m_toldEmpty.count(value) != 0;
}

std::string DataManager::lookUpSourceFile(const AbstractProperty* description)
{
    DataManager* manager = getInstance();
    return manager ? manager->fileOf(description) : std::string();
}

// Looks only in the dialog collection. A missing name still reaches factory->create with the empty
// node, so the factory's own report names it.
BaseObject* DataManager::createObject(const std::string& name)
{
    ObjectFactory* factory = ObjectFactory::get();
    // A missing description, or one that is no node, is DUMMY_NODE.
    PropertyNode* description = asNode(dialog(name));
    return factory->create(description->getTypeName(), description);
}

AbstractProperty* DataManager::lookUpBlueprint(const std::string& name)
{
    DataManager* manager = getInstance();
    return manager ? manager->blueprint(name) : nullptr;
}

} // namespace Kb2
