/*
 * Implements the base scene node. Nodes form a tree through parent, next-sibling and first-child
 * pointers, and each has a position, tag, name and flags. A node holds references to its
 * modifiers, which updateTree runs each tick, and keeps a separate list of animation modifiers
 * without references. Construction registers a script object with any installed host, then reads
 * name, tag, position, flags, children and modifiers from a property node. Destruction unlinks the
 * node and releases both lists and the script object. World and local coordinates are converted by
 * walking the parent chain.
 */
#include "engine/scene/GameNode.h"

#include <limits>
#include <utility>

#include "engine/core/AbstractProperty.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyVector.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/iSceneScriptHost.h"

namespace Kb2 {

namespace {

// The object the factory makes for the element, or null.
BaseObject* createElement(AbstractProperty* element)
{
    // A null element makes no object.
    if (!element)
        return nullptr;
    // An element that is not a node is described by the shared empty node;
    // one of a type the factory lacks (an element read as a plain value
    // among them) goes to it as it is, so that what it says names the
    // element.
    ObjectFactory* factory = ObjectFactory::get();
    const std::string& type = element->getTypeName();
    return factory->create(type, factory->isRegistered(type) ? asNode(element) : element);
}

} // namespace

GameNode::GameNode(const PropertyNode* properties)
    : m_parent(nullptr),
      m_next(nullptr),
      m_firstChild(nullptr),
      m_x(0.0f),
      m_y(0.0f),
      m_tag(0),
      m_obsolete(false),
      m_suspended(false),
      m_visible(true),
      m_scriptReference(iSceneScriptHost::NO_REFERENCE),
      m_reserved(0)
{
    // The script object is made before the properties are read, so it exists while children and
    // modifiers are attached.
    createScriptObject();
    if (properties)
        applyProperties(properties);
}

// Delegates with no properties, so only the script object is made, and then the name is set.
GameNode::GameNode(const std::string& name) : GameNode(static_cast<const PropertyNode*>(nullptr))
{
    m_name = name;
}

// The copy takes position, tag, suspended, visible and name, but not the tree links, modifiers,
// animations or obsolete flag, and it gets its own script object.
GameNode::GameNode(const GameNode& other)
    : BaseObject(other),
      m_parent(nullptr),
      m_next(nullptr),
      m_firstChild(nullptr),
      m_x(other.m_x),
      m_y(other.m_y),
      m_tag(other.m_tag),
      m_obsolete(false),
      m_suspended(other.m_suspended),
      m_visible(other.m_visible),
      m_name(other.m_name),
      m_scriptReference(iSceneScriptHost::NO_REFERENCE),
      m_reserved(0)
{
    createScriptObject();
}

GameNode::~GameNode()
{
    unlinkFromTree();
    clearModifiers();
    clearAnimations();
    iSceneScriptHost* host = iSceneScriptHost::installed();
    // The script object is released only when one was made.
    if (host && m_scriptReference != iSceneScriptHost::NO_REFERENCE)
        host->releaseNodeObject(this, m_scriptReference);
}

// Factory entry point: builds a node from the description read as a property node.
BaseObject* GameNode::create(AbstractProperty* description)
{
    return new GameNode(asNode(description));
}

void GameNode::createScriptObject()
{
    if (iSceneScriptHost* host = iSceneScriptHost::installed())
        m_scriptReference = host->createNodeObject(this);
}

void GameNode::applyProperties(const PropertyNode* properties)
{
    // Each key is read only when present, so an absent key keeps the current value.
    if (properties->hasChild("name"))
        m_name = asString(properties->getProperty("name"));
    if (properties->hasChild("tag"))
        setTag(asInt(properties->getProperty("tag")));
    if (properties->hasChild("x"))
        setX(asFloat(properties->getProperty("x")));
    if (properties->hasChild("y"))
        setY(asFloat(properties->getProperty("y")));
    if (properties->hasChild("suspended"))
        m_suspended = asBool(properties->getProperty("suspended"));
    if (properties->hasChild("visible"))
        setVisible(asBool(properties->getProperty("visible")));

    // An element the factory cannot make, or makes as something else, is
    // skipped (and released with the held reference).
    if (const PropertyVector* children = properties->getVector("children")) {
        for (int32_t i = 0; i < children->size(); ++i) {
            SmartPtr<BaseObject> object(createElement(children->at(i).get()));
            if (object && object->isKindOf(GameNode::classInfo()))
                addChild(static_cast<GameNode*>(object.get()), this);
        }
    }
    if (const PropertyVector* modifiers = properties->getVector("modifiers")) {
        for (int32_t i = 0; i < modifiers->size(); ++i) {
            SmartPtr<BaseObject> object(createElement(modifiers->at(i).get()));
            if (object && object->isKindOf(Modifier::classInfo()))
                addModifier(static_cast<Modifier*>(object.get()));
        }
    }
}

std::string GameNode::describe() const
{
    std::string text = BaseObject::describe();
    // A node named door adds "door" in quotes followed by "; " to the base text.
    if (!m_name.empty())
        text += "\"" + m_name + "\"; ";
    return text;
}

std::string GameNode::toString() const
{
    std::string text = BaseObject::toString();
    // A node named door gives the base text, a space and "door" in quotes.
    if (!m_name.empty())
        text += " \"" + m_name + "\"";
    return text;
}

float GameNode::x() const
{
    return m_x;
}

void GameNode::setX(float x)
{
    m_x = x;
}

float GameNode::y() const
{
    return m_y;
}

void GameNode::setY(float y)
{
    m_y = y;
}

void GameNode::setPosition(float x, float y)
{
    setX(x);
    setY(y);
}

Point_t<float> GameNode::worldToLocal(float x, float y) const
{
    Matrix3x3 m;
    // Multiplies the inverse translation of this node and of each ancestor up to the root into m.
    // With translation-only transforms, a node at (10,5) under a root at (100,0) maps world
    // (115,5) to (5,0).
    applyTransformsUpTo(this, nullptr, true, m);
    return m.transform(x, y);
}

void GameNode::inverseLocalTransform(Matrix3x3& m) const
{
    m.setTranslation(-x(), -y());
}

Point_t<float> GameNode::localToWorld(float x, float y) const
{
    Matrix3x3 m;
    // Composes the local transforms from this node up to the root, so local (0,0) of a node at
    // (10,5) under a root at (100,0) becomes (110,5).
    transformUpTo(this, nullptr, true, m);
    return m.transform(x, y);
}

void GameNode::localTransform(Matrix3x3& m) const
{
    m.setTranslation(x(), y());
}

GameNode::Bounds GameNode::bounds(const Matrix3x3&) const
{
    // The base node has no extent: the box's first two values are the largest float and the last
    // two are its negative.
    const float big = std::numeric_limits<float>::max();
    return Bounds{big, big, -big, -big};
}

bool GameNode::isInside(float, float) const
{
    return false;
}

int32_t GameNode::tag() const
{
    return m_tag;
}

void GameNode::setTag(int32_t tag)
{
    m_tag = tag;
}

void GameNode::setObsolete(bool obsolete)
{
    m_obsolete = obsolete;
}

void GameNode::setVisible(bool visible)
{
    m_visible = visible;
}

void GameNode::onCommand(const std::string&, BaseObject*) {}

void GameNode::update(int32_t) {}

GameNode* GameNode::findChild(const std::string& name, bool recursive) const
{
    // Searches depth first in child order, checking a child's own name before its subtree; an
    // obsolete child is skipped together with its whole subtree.
    for (GameNode* child = m_firstChild; child; child = child->m_next) {
        if (child->m_obsolete)
            continue;
        if (child->m_name == name)
            return child;
        if (recursive) {
            if (GameNode* found = child->findChild(name, true))
                return found;
        }
    }
    return nullptr;
}

bool GameNode::isInSubtree(const GameNode* node) const
{
    // Walks up from node, so a node counts as in its own subtree, and a null node gives false.
    for (const GameNode* n = node; n; n = n->m_parent) {
        if (n == this)
            return true;
    }
    return false;
}

Modifier* GameNode::addModifier(Modifier* modifier)
{
    if (!modifier)
        return nullptr;
    // Adding a modifier that is already listed returns it without adding it again or setting its
    // client.
    for (const SmartPtr<Modifier>& listed : m_modifiers) {
        if (listed.get() == modifier)
            return modifier;
    }
    m_modifiers.pushBack(SmartPtr<Modifier>(modifier));
    modifier->setClient(this);
    return modifier;
}

void GameNode::clearModifiers()
{
    // Emptied first: a modifier's destruction may come back to this node.
    KbVector<SmartPtr<Modifier>> released(std::move(m_modifiers));
    // Reassigned so the list is empty whatever the move left behind, and the references are
    // released when released goes out of scope.
    m_modifiers = KbVector<SmartPtr<Modifier>>();
}

bool GameNode::addAnimation(Modifier* modifier)
{
    // The animation list holds plain pointers without references, and a duplicate is refused with
    // false.
    if (!modifier || m_animations.contains(modifier))
        return false;
    m_animations.pushBack(modifier);
    return true;
}

void GameNode::removeAnimation(Modifier* modifier)
{
    // Walks backwards so that erasing does not skip entries, which removes every occurrence.
    for (int32_t i = m_animations.size() - 1; i >= 0; --i) {
        if (m_animations[i] == modifier)
            m_animations.erase(m_animations.begin() + i);
    }
}

void GameNode::dropAnimationsUpTo(Modifier* modifier)
{
    // For the list a, b, c, dropping b leaves c and disables a and b; a modifier not in the list
    // changes nothing.
    int32_t found = -1;
    for (int32_t i = 0; i < m_animations.size(); ++i) {
        if (m_animations[i] == modifier) {
            found = i;
            break;
        }
    }
    if (found < 0)
        return;
    KbVector<Modifier*> dropped;
    for (int32_t i = 0; i <= found; ++i)
        dropped.pushBack(m_animations[i]);
    // The list is trimmed before any setDisabled call runs, so those calls see the shortened list.
    m_animations.erase(m_animations.begin(), m_animations.begin() + found + 1);
    for (Modifier* m : dropped) {
        if (m)
            m->setDisabled(true);
    }
}

void GameNode::disableModifiers()
{
    // Loops over a copy, so a change to the list during setDisabled does not disturb the loop.
    KbVector<SmartPtr<Modifier>> listed(m_modifiers);
    for (const SmartPtr<Modifier>& m : listed)
        m->setDisabled(true);
}

void GameNode::disableAnimations()
{
    KbVector<Modifier*> listed(m_animations);
    for (Modifier* m : listed) {
        if (m)
            m->setDisabled(true);
    }
}

void GameNode::clearAnimations()
{
    // Each entry is held while the list is worked off, since taking one out
    // of the tree may release it.
    KbVector<SmartPtr<Modifier>> listed;
    for (Modifier* m : m_animations) {
        if (m)
            listed.pushBack(SmartPtr<Modifier>(m));
    }
    m_animations.clear();
    for (const SmartPtr<Modifier>& m : listed) {
        // Each modifier's client is cleared before it is taken out of the animation tree.
        m->setClient(nullptr);
        AnimTree::remove(m.get(), false);
    }
}

float GameNode::worldX() const
{
    Matrix3x3 m;
    transformUpTo(this, nullptr, true, m);
    // Entry 2 of the composed matrix is read as the world x, and entry 5 as the world y.
    return m.m[2];
}

float GameNode::worldY() const
{
    Matrix3x3 m;
    transformUpTo(this, nullptr, true, m);
    return m.m[5];
}

bool GameNode::transformUpTo(const GameNode* start, const GameNode* ancestor, bool includeStart, Matrix3x3& out)
{
    // Walks from start, or from its parent when includeStart is false, up to but not including
    // ancestor, where a null ancestor means the root. It returns false with out left as identity
    // when there is no node to begin at.
    out.setIdentity();
    const GameNode* node = start ? (includeStart ? start : start->m_parent) : nullptr;
    if (!node)
        return false;
    Matrix3x3 local;
    for (; node && node != ancestor; node = node->m_parent) {
        node->localTransform(local);
        Matrix3x3::multiply(out, local, out);
    }
    return true;
}

void GameNode::applyTransformsUpTo(const GameNode* start, const GameNode* ancestor, bool includeStart, Matrix3x3& m)
{
    // Unlike transformUpTo, this does not reset m, so it multiplies onto whatever the caller
    // passes in.
    const GameNode* node = start ? (includeStart ? start : start->m_parent) : nullptr;
    Matrix3x3 inverse;
    for (; node && node != ancestor; node = node->m_parent) {
        node->inverseLocalTransform(inverse);
        m.multiplyInPlace(inverse);
    }
}

void GameNode::updateTree(int32_t time)
{
    // Kept alive for the walk when somebody holds it: a modifier may drop
    // the last other reference.
    SmartPtr<GameNode> keep;
    // Taken only when the count is above zero, so an unreferenced node is not put under a holder's
    // reference.
    if (getRefCount() > 0)
        keep = this;

    update(time);

    int32_t i = 0;
    while (i < m_modifiers.size()) {
        // Held here so the modifier lives through its own update even if it leaves the list.
        SmartPtr<Modifier> m = m_modifiers[i];
        if (!m->isStarted()) {
            // start runs only once, before the first update.
            m->start();
            m->setStarted();
        }
        m->update(time);

        // The list may have changed under the calls: find the entry again.
        int32_t at = -1;
        for (int32_t j = 0; j < m_modifiers.size(); ++j) {
            if (m_modifiers[j] == m) {
                at = j;
                break;
            }
        }
        // A modifier that left the list leaves i as it is, so the entry that moved into its place
        // runs next.
        if (at < 0)
            continue;
        if (!m->hasFinishedBit()) {
            // An unfinished blocking modifier ends this tick's walk, so the modifiers after it
            // wait.
            if (m->hasOption(Modifier::OPTION_BLOCKING))
                break;
            i = at + 1;
            continue;
        }
        if (m->hasOption(Modifier::OPTION_CLIENT_OBSOLETE))
            setObsolete(true);
        if (m->hasOption(Modifier::OPTION_DROP_EARLIER)) {
            // With the list a, b, c and b finishing, the list becomes c, finish is called on a and
            // b after they are out, and the walk restarts at the front.
            KbVector<SmartPtr<Modifier>> dropped;
            for (int32_t j = 0; j <= at; ++j)
                dropped.pushBack(m_modifiers[j]);
            m_modifiers.erase(m_modifiers.begin(), m_modifiers.begin() + at + 1);
            for (const SmartPtr<Modifier>& d : dropped)
                d->finish();
            i = 0;
        } else {
            // Otherwise only this modifier is removed, without a finish call, and the next entry
            // takes its index.
            m_modifiers.erase(m_modifiers.begin() + at);
            i = at;
        }
    }
}

} // namespace Kb2
