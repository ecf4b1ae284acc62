#include "engine/scene/DataManager.h"

#include <algorithm>

#include "engine/core/AbstractProperty.h"
#include "engine/core/Blueprint.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyTyping.h"

namespace Kb2 {

KB2_DEFINE_CLASS_RECORD(DataManager, "DataManager", &BaseObject::classInfo())

namespace {

bool isCollectionName(const std::string& name)
{
    return name == "setups" || name == "blueprints" || name == "dialogs" || name == "scenes";
}

} // namespace

DataManager::DataManager()
    : m_blueprints(new PropertyNode(std::string(), std::string())),
      m_dialogs(new PropertyNode(std::string(), std::string())),
      m_scenes(new PropertyNode(std::string(), std::string())),
      m_stores(new PropertyVector(std::string()))
{
}

DataManager::~DataManager()
{
    if (getInstance() == this || getInstance() == nullptr) {
        if (Blueprint::getLookupHook() == &DataManager::lookUpBlueprint)
            Blueprint::setLookupHook(nullptr);
    }
}

DataManager* DataManager::createInstance(const KbVector<std::string>& files)
{
    DataManager* manager = setInstance(new DataManager());
    Blueprint::setLookupHook(&DataManager::lookUpBlueprint);
    manager->m_files = files;
    manager->reload();
    return manager;
}

void DataManager::reload()
{
    m_putOff.clear();
    m_partlyRead.clear();
    m_roots.clear();
    m_stores->clear();
    m_blueprints->clear();
    m_dialogs->clear();
    m_scenes->clear();

    // A file of nothing but collections creates no object and names no
    // setup: all it gives are descriptions, so it is read when one of them
    // is first asked for. Until then its store stays empty.
    static const std::vector<std::string> kCollections = {"blueprints", "dialogs", "scenes"};
    KbVector<PropertyStore*> stores;
    for (int32_t i = 0; i < m_files.size(); ++i) {
        SmartPtr<PropertyStore> store(new PropertyStore(m_files[i]));
        store->condenseWhiteSpace = false;
        store->attributesAsChildren = false;
        // The collections' entries of a file that also holds anything else
        // wait as well; the file is still read and checked whole.
        store->putOffNodes = kCollections;
        m_stores->add(store.get());
        stores.pushBack(store.get());
    }
    // The files are independent of one another until they are all read:
    // each is outlined and, unless put off, loaded from the text the
    // outline read, side by side.
    std::vector<std::unordered_set<std::string>> names;
    std::vector<char> outlined;
    PropertyStore::outlineOrLoadSideBySide(stores, kCollections, names, outlined);
    for (int32_t i = 0; i < stores.size(); ++i) {
        if (outlined[static_cast<std::size_t>(i)])
            m_putOff.push_back(PutOff{i, SmartPtr<PropertyStore>(stores[i]), std::move(names[static_cast<std::size_t>(i)])});
        else if (stores[i]->hasPutOffEntries())
            m_partlyRead.push_back(PutOff{i, SmartPtr<PropertyStore>(stores[i]), stores[i]->putOffEntryNames()});
    }

    ObjectFactory* factory = ObjectFactory::get();

    // Objects described at the top level, the collections and comments left out.
    for (int i = 0; i < m_stores->size(); ++i) {
        SmartPtr<AbstractProperty> store = m_stores->at(i);
        const PropertyNode* root = asNode(store.get());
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
        factory->createObjectsFromNode(asNode(store.get())->getNode("setups"));
        factory->setSourceFile(before);
    }

    for (int i = 0; i < m_stores->size(); ++i) {
        SmartPtr<AbstractProperty> store = m_stores->at(i);
        if (store)
            store->applySetups();
    }

    for (int i = 0; i < m_stores->size(); ++i) {
        SmartPtr<AbstractProperty> store = m_stores->at(i);
        const std::string before = factory->setSourceFile(m_files[i]);
        factory->createObjectsFromNode(asNode(store.get())->getNode("properties"));
        factory->setSourceFile(before);
    }

    for (int i = 0; i < m_stores->size(); ++i) {
        SmartPtr<AbstractProperty> store = m_stores->at(i);
        const PropertyNode* root = asNode(store.get());
        collect(root, "blueprints", m_blueprints.get());
        collect(root, "dialogs", m_dialogs.get());
        collect(root, "scenes", m_scenes.get());
    }

    if (!m_putOff.empty() || !m_partlyRead.empty()) {
        for (int i = 0; i < m_stores->size(); ++i)
            m_roots.push_back(m_stores->at(i));
    }
    m_stores->clear();
}

void DataManager::readPutOff(const std::string* name)
{
    if (m_putOff.empty() && m_partlyRead.empty())
        return;
    auto wanted = [name](const PutOff& putOff) { return !name || putOff.names.count(*name) != 0; };
    // The files read now, in file order for their setups.
    std::vector<std::pair<int32_t, PropertyStore*>> reading;
    KbVector<PropertyStore*> loading;
    for (const PutOff& putOff : m_putOff) {
        if (wanted(putOff)) {
            loading.pushBack(putOff.store.get());
            reading.emplace_back(putOff.index, putOff.store.get());
        }
    }
    std::vector<PropertyStore*> completing;
    for (const PutOff& putOff : m_partlyRead) {
        if (wanted(putOff)) {
            completing.push_back(putOff.store.get());
            reading.emplace_back(putOff.index, putOff.store.get());
        }
    }
    if (reading.empty())
        return;
    // The stores stay alive in m_roots.
    m_putOff.erase(std::remove_if(m_putOff.begin(), m_putOff.end(), wanted), m_putOff.end());
    m_partlyRead.erase(std::remove_if(m_partlyRead.begin(), m_partlyRead.end(), wanted), m_partlyRead.end());
    if (loading.size() > 0) {
        // A file put off whole is read whole now.
        for (PropertyStore* store : loading)
            store->putOffNodes.clear();
        PropertyStore::loadSideBySide(loading);
    }
    for (PropertyStore* store : completing)
        store->readPutOffEntries();
    std::stable_sort(reading.begin(), reading.end(),
                     [](const std::pair<int32_t, PropertyStore*>& a, const std::pair<int32_t, PropertyStore*>& b) {
                         return a.first < b.first;
                     });
    for (const std::pair<int32_t, PropertyStore*>& entry : reading)
        entry.second->applySetups();
    // As reload would have left them: a later file's description of a name
    // replaces an earlier one's.
    m_blueprints->clear();
    m_dialogs->clear();
    m_scenes->clear();
    for (const SmartPtr<AbstractProperty>& store : m_roots) {
        const PropertyNode* root = asNode(store.get());
        collect(root, "blueprints", m_blueprints.get());
        collect(root, "dialogs", m_dialogs.get());
        collect(root, "scenes", m_scenes.get());
    }
    if (m_putOff.empty() && m_partlyRead.empty())
        m_roots.clear();
}

AbstractProperty* DataManager::blueprint(const std::string& name)
{
    readPutOff(&name);
    return m_blueprints->getProperty(name);
}

AbstractProperty* DataManager::dialog(const std::string& name)
{
    readPutOff(&name);
    return m_dialogs->getProperty(name);
}

AbstractProperty* DataManager::scene(const std::string& name)
{
    readPutOff(&name);
    return m_scenes->getProperty(name);
}

void DataManager::collect(const PropertyNode* root, const char* name, PropertyNode* collection)
{
    // DUMMY_NODE, when there is no such node, adds nothing.
    const PropertyNode* node = root->getNode(name);
    KbVector<SmartPtr<AbstractProperty>> children;
    for (const PropertyNode::NameIndex::value_type& entry : node->getNameIndex())
        children.pushBack(entry.second);
    for (const SmartPtr<AbstractProperty>& child : children)
        collection->setProperty(child.get());
}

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
