// The tables of named configuration values and user-visible texts. Typed
// entries of description lists ("Integer", "Double", "Float", "Boolean",
// "String", "Node", "Vector") enter their value here when the object factory
// creates them. Texts are looked up by key, with a retry under the platform
// prefix ("WIN_" + key).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/iInstance.h"

namespace Kb2 {

class AbstractProperty;
class PropertyNode;
class PropertyVector;

class BasicProperties : public BaseObject, public iInstance<BasicProperties> {
    KB2_CLASS_RECORD(BasicProperties)

public:
    template <class T>
    using Table = std::unordered_map<std::string, T>;

    // Run by the "basicproperties" command.
    static BasicProperties* createInstance();

    // The text of key, else of "WIN_" + key; when both are missing an empty
    // entry is made under "WIN_" + key. The reference stays valid while the
    // entry exists.
    std::string& getText(const char* key);
    bool hasText(const std::string& key) const;

    // The setup node of that name for applySetups; a name not held gets an
    // empty entry and gives null.
    SmartPtr<PropertyNode> getSetupNode(const std::string& name);

    // Plain lookups; a missing name gives the default and enters nothing.
    int32_t getInteger(const std::string& name, int32_t defaultValue = 0) const;
    double getDouble(const std::string& name, double defaultValue = 0.0) const;
    float getFloat(const std::string& name, float defaultValue = 0.0f) const;
    bool getBoolean(const std::string& name, bool defaultValue = false) const;
    PropertyNode* getNode(const std::string& name) const;
    PropertyVector* getVector(const std::string& name) const;

    Table<int32_t>& integers() { return m_integers; }
    Table<double>& doubles() { return m_doubles; }
    Table<float>& floats() { return m_floats; }
    Table<bool>& booleans() { return m_booleans; }
    Table<std::string>& texts() { return m_texts; }
    Table<SmartPtr<PropertyNode>>& nodes() { return m_nodes; }
    Table<SmartPtr<PropertyVector>>& vectors() { return m_vectors; }

    // The object factory's create functions of the typed entries: each enters
    // the description's value under its name and returns null.
    static BaseObject* createInteger(AbstractProperty* description);
    static BaseObject* createDouble(AbstractProperty* description);
    static BaseObject* createFloat(AbstractProperty* description);
    static BaseObject* createBoolean(AbstractProperty* description);
    static BaseObject* createString(AbstractProperty* description);
    static BaseObject* createNode(AbstractProperty* description);
    static BaseObject* createVector(AbstractProperty* description);

private:
    Table<int32_t> m_integers;
    Table<double> m_doubles;
    Table<float> m_floats;
    Table<bool> m_booleans;
    Table<std::string> m_texts;
    Table<SmartPtr<PropertyNode>> m_nodes;
    Table<SmartPtr<PropertyVector>> m_vectors;
};

} // namespace Kb2
