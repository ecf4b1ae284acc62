// A small scene tree for the tests of the input handler and the built-in
// tasks: nodes with links and flags, each optionally carrying a recording
// input listener, and hooks over them that record what the tasks ask.
#pragma once

#include <string>
#include <vector>

#include "engine/core/BaseObject.h"
#include "engine/core/KeyboardMessageData.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/ScrollMessageData.h"
#include "engine/scene/SceneGraphHooks.h"
#include "engine/scene/iInputListener.h"

namespace AppTest {

class FakeNode;

// Records every call as "<name>:<operation>" in a shared log.
class RecordingListener : public Kb2::iInputListener {
public:
    // The log is not owned and must outlive the listener, since every event writes to it; owner is
    // only handed back by interfaceOwner and may stay null.
    RecordingListener(const std::string& name, std::vector<std::string>* log, Kb2::BaseObject* owner = nullptr)
        : m_name(name), m_log(log), m_owner(owner)
    {
    }

    Kb2::BaseObject* interfaceOwner() override { return m_owner; }

    bool onKeyDown(Kb2::KeyboardMessageData*) override { return record("keydown"); }
    bool onKeyUp(Kb2::KeyboardMessageData*) override { return record("keyup"); }
    bool onChar(Kb2::KeyboardMessageData*) override { return record("char"); }
    // A null message leaves lastPosition as it was and sets lastButtons to all ones, which a test
    // can tell apart from a real message with no buttons held.
    bool onMouseMove(Kb2::MouseMessageData* data) override
    {
        if (data)
            lastPosition = data->getPosition();
        lastButtons = data ? data->getButtons() : 0xFFFFFFFFu;
        return record("move");
    }
    bool onMouseDown(Kb2::MouseMessageData*) override { return record("down"); }
    bool onMouseUp(Kb2::MouseMessageData*) override { return record("up"); }
    bool onMiddleDown(Kb2::MouseMessageData*) override { return record("middledown"); }
    bool onMiddleUp(Kb2::MouseMessageData*) override { return record("middleup"); }
    bool onRightDown(Kb2::MouseMessageData*) override { return record("rightdown"); }
    bool onRightUp(Kb2::MouseMessageData*) override { return record("rightup"); }
    bool onScroll(Kb2::ScrollMessageData*) override { return record("scroll"); }
    // Reset is logged like the events but has no result, so consumes does not affect it.
    void reset() override { m_log->push_back(m_name + ":reset"); }

    // What the event operations return.
    bool consumes = false;
    Kb2::Point_t<float> lastPosition;
    uint32_t lastButtons = 0;

private:
    // Every event operation funnels through here, adding an entry such as "menu:down" and
    // returning the one consumes flag, so a listener takes either all events or none.
    bool record(const char* operation)
    {
        m_log->push_back(m_name + ":" + operation);
        return consumes;
    }

    std::string m_name;
    std::vector<std::string>* m_log;
    Kb2::BaseObject* m_owner;
};

// A tree node whose parent, sibling and child links are plain pointers changed by add and by
// FakeHooks, with one reference taken per link made through add.
class FakeNode : public Kb2::BaseObject {
public:
    // With a log, the node carries a listener named like the node.
    explicit FakeNode(const std::string& name, std::vector<std::string>* log = nullptr)
        : name(name), listener(log ? new RecordingListener(name, log, this) : nullptr)
    {
    }
    // The node owns its listener and deletes it; when a destroyed log is set, the node's name is
    // appended, which lets a test see which nodes were freed and in what order.
    ~FakeNode() override
    {
        delete listener;
        if (destroyed)
            destroyed->push_back(name);
    }

    // Only the input listener interface is answered, and only for nodes built with a log; every
    // other request gets null without asking the base class.
    Kb2::Interface* getInterface(const Kb2::ClassInfo* record) override
    {
        if (listener && record == &Kb2::iInputListener::classInfo())
            return listener;
        return nullptr;
    }

    // Appends the child (the parent holds one reference to it).
    FakeNode* add(FakeNode* child)
    {
        // This reference belongs to the parent and is dropped by freeTree.
        child->addRef();
        child->parent = this;
        // The child goes at the end of the chain: adding a, b, then c leaves firstChild a, a.next
        // b and b.next c.
        if (!firstChild) {
            firstChild = child;
        } else {
            FakeNode* last = firstChild;
            while (last->next)
                last = last->next;
            last->next = child;
        }
        return child;
    }

    std::string name;
    RecordingListener* listener;
    FakeNode* parent = nullptr;
    FakeNode* next = nullptr;
    FakeNode* firstChild = nullptr;
    bool obsolete = false;
    bool visible = true;
    bool suspended = false;
    std::vector<std::string>* destroyed = nullptr;
};

// Hooks over FakeNode trees; installed for the life of the object.
class FakeHooks : public Kb2::SceneGraphHooks {
public:
    FakeHooks() { install(this); }
    ~FakeHooks() override { install(nullptr); }

    // The cast is unchecked, so every object handed to these hooks has to be a FakeNode.
    static FakeNode* node(Kb2::BaseObject* object) { return static_cast<FakeNode*>(object); }

    Kb2::BaseObject* firstChild(Kb2::BaseObject* n) override { return node(n)->firstChild; }
    Kb2::BaseObject* nextSibling(Kb2::BaseObject* n) override { return node(n)->next; }
    Kb2::BaseObject* parent(Kb2::BaseObject* n) override { return node(n)->parent; }
    bool isObsolete(Kb2::BaseObject* n) override { return node(n)->obsolete; }
    bool isVisible(Kb2::BaseObject* n) override { return node(n)->visible; }
    bool isSuspended(Kb2::BaseObject* n) override { return node(n)->suspended; }
    // The setters relink with plain assignments and take or drop no references.
    void setFirstChild(Kb2::BaseObject* n, Kb2::BaseObject* c) override { node(n)->firstChild = node(c); }
    void setNextSibling(Kb2::BaseObject* n, Kb2::BaseObject* c) override { node(n)->next = node(c); }
    void setParent(Kb2::BaseObject* n, Kb2::BaseObject* p) override { node(n)->parent = node(p); }
    void clearObsolete(Kb2::BaseObject* n) override { node(n)->obsolete = false; }
    // Recorded as, for example, "update a 16" for node a and 16 ms.
    void updateNode(Kb2::BaseObject* n, int ms) override
    {
        calls.push_back("update " + node(n)->name + " " + std::to_string(ms));
    }
    void tickAnimations(Kb2::BaseObject*, int ms) override { calls.push_back("animations " + std::to_string(ms)); }
    void purgeAnimations(Kb2::BaseObject*) override { calls.push_back("purge animations"); }
    void renderFrame(Kb2::BaseObject* tree) override
    {
        calls.push_back(std::string("render ") + (tree ? node(tree)->name : "nothing"));
    }

    std::vector<std::string> calls;
};

// Frees a tree made with FakeNode::add (children before parents).
inline void freeTree(FakeNode* node)
{
    // The next sibling is read before the release, which may destroy the child; grandchildren are
    // freed first by recursion, and the node itself is not released, only emptied, so a second
    // call on it does nothing.
    FakeNode* child = node->firstChild;
    while (child) {
        FakeNode* next = child->next;
        freeTree(child);
        child->release();
        child = next;
    }
    node->firstChild = nullptr;
}

} // namespace AppTest
