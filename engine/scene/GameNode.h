// A node of the scene graph: a name, a local position, parent / next-sibling
// / first-child links (children are drawn and asked for input in chain
// order, so a later child lies on top), the obsolete, suspended and visible
// flags, a tag, its own modifier list (run by updateTree, one counted
// reference each), the list of animation-tree modifiers acting on it (not
// counted) and its script object.
//
// The parent's link owns one reference of each child: a node that enters a
// child list without having had a parent gains one (removeFromParent), and a
// node releases its children when it is destroyed. The link operations never
// link a node to itself or into its own subtree, nor beside a node that has
// no parent.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/KbVector.h"
#include "engine/core/Matrix3x3.h"
#include "engine/core/Point_t.h"
#include "engine/core/SmartPtr.h"
#include "engine/scene/Modifier.h"

namespace Kb2 {

class AbstractProperty;
class PropertyNode;
template <class Node>
class TreeLinks;

class GameNode : public BaseObject {
    KB2_CLASS_RECORD(GameNode)

public:
    // A box given as its minimum and maximum corners.
    struct Bounds {
        float minX;
        float minY;
        float maxX;
        float maxY;
    };

    // Applies the description's keys ("name", "tag", "x", "y", "suspended",
    // "visible"), then creates its "children" and its "modifiers" through the
    // object factory. Null reads as an empty description.
    explicit GameNode(const PropertyNode* properties = nullptr);
    explicit GameNode(const std::string& name);
    // Copies name, position, tag and the suspended and visible flags; the
    // copy has no links, modifiers or animations and is not obsolete.
    GameNode(const GameNode& other);
    GameNode& operator=(const GameNode&) = delete;
    ~GameNode() override;

    // The object factory's create function ("GameNode").
    static BaseObject* create(AbstractProperty* description);

    // "...; "name"; " and "... "name"" when the node has a name.
    std::string describe() const override;
    std::string toString() const override;

    virtual float x() const;
    virtual void setX(float x);
    virtual float y() const;
    virtual void setY(float y);
    virtual void setPosition(float x, float y);
    // A point of the root's space in this node's space.
    virtual Point_t<float> worldToLocal(float x, float y) const;
    virtual void inverseLocalTransform(Matrix3x3& m) const;
    // A point of this node's space in the root's space.
    virtual Point_t<float> localToWorld(float x, float y) const;
    virtual void localTransform(Matrix3x3& m) const;
    // The node's box under the matrix; empty for a plain node.
    virtual Bounds bounds(const Matrix3x3& m) const;
    virtual bool isInside(float x, float y) const;
    virtual int32_t tag() const;
    virtual void setTag(int32_t tag);
    virtual void setObsolete(bool obsolete);
    virtual void setVisible(bool visible);
    // A named command with its sender (dialog buttons, scripts, modifiers);
    // ignored here.
    virtual void onCommand(const std::string& command, BaseObject* argument);
    // The per-frame hook; nothing here.
    virtual void update(int32_t time);

    const std::string& name() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    bool isObsolete() const { return m_obsolete; }
    bool isSuspended() const { return m_suspended; }
    void setSuspended(bool suspended) { m_suspended = suspended; }
    bool isVisible() const { return m_visible; }
    GameNode* parent() const { return m_parent; }
    GameNode* nextSibling() const { return m_next; }
    GameNode* firstChild() const { return m_firstChild; }
    int32_t scriptReference() const { return m_scriptReference; }

    // The first child of that name, in chain order, depth first when
    // recursive; obsolete children are skipped with their subtrees.
    GameNode* findChild(const std::string& name, bool recursive) const;
    // True when the node is this one or lies in its subtree.
    bool isInSubtree(const GameNode* node) const;

    // Appends the modifier to the own list (unless listed), makes this node
    // its client and takes a reference. Returns the modifier.
    Modifier* addModifier(Modifier* modifier);
    void clearModifiers();
    const KbVector<SmartPtr<Modifier>>& modifiers() const { return m_modifiers; }

    // The animation list: modifiers of the animation tree whose client this
    // node is. No references are held.
    bool addAnimation(Modifier* modifier);
    // Erases every entry equal to the modifier.
    void removeAnimation(Modifier* modifier);
    // Disables the animations from the oldest up to and including the given
    // one and erases them from the list; nothing when it is not listed.
    void dropAnimationsUpTo(Modifier* modifier);
    void disableModifiers();
    void disableAnimations();
    // Clears each animation's client and takes it out of the animation tree
    // (its children take its place there); empties the list.
    void clearAnimations();
    const KbVector<Modifier*>& animations() const { return m_animations; }

    // The node's origin in the root's space.
    float worldX() const;
    float worldY() const;
    // out = T(top) x ... x T(parent) x T(start): the local transforms from
    // start (or its parent when includeStart is false) up the parent chain,
    // the ancestor itself left out. False (out the identity) when there is
    // no node to start from.
    static bool transformUpTo(const GameNode* start, const GameNode* ancestor, bool includeStart, Matrix3x3& out);
    // m = m x Inv(start) x Inv(parent) x ..., the same walk.
    static void applyTransformsUpTo(const GameNode* start, const GameNode* ancestor, bool includeStart, Matrix3x3& m);

    // The node's per-frame update: update(time), then its own modifiers in
    // order (a blocking unfinished one holds back those behind it; finished
    // ones are released, honouring the option bits 2 and 4).
    void updateTree(int32_t time);

    // Link operations of the game tree. Each starts with removeFromParent
    // and clears the node's obsolete flag.
    //
    // Takes the node out of its parent's chain; a node without a parent
    // instead gains the reference the tree will hold.
    static void removeFromParent(GameNode* node);
    // Appends the node to the parent's children.
    static void addChild(GameNode* node, GameNode* parent);
    // Makes the node the parent's first child.
    static void addChildFirst(GameNode* node, GameNode* parent);
    // Links the node directly after other (drawn in front of it); nothing
    // when it already is there.
    static void moveInFrontOf(GameNode* node, GameNode* other);
    // Links the node directly before other (drawn behind it); nothing when
    // it already is there.
    static void moveBehind(GameNode* node, GameNode* other);
    // True when the node may become a child of newParent: both exist and
    // newParent is not the node nor inside its subtree.
    static bool canLinkUnder(const GameNode* node, const GameNode* newParent);

protected:
    // Unlinks the node from its parent's chain and releases its children,
    // the last first (destruction path).
    void unlinkFromTree();

private:
    friend class GameTree;
    friend class TreeLinks<GameNode>;

    void applyProperties(const PropertyNode* properties);
    void createScriptObject();
    // Takes the node out of its parent's chain and clears its parent and
    // next links.
    void unlinkFromParent();

    GameNode* m_parent;
    GameNode* m_next;
    GameNode* m_firstChild;
    float m_x;
    float m_y;
    int32_t m_tag;
    bool m_obsolete;
    bool m_suspended;
    bool m_visible;
    KbVector<SmartPtr<Modifier>> m_modifiers;
    KbVector<Modifier*> m_animations;
    std::string m_name;
    int32_t m_scriptReference;
    int32_t m_reserved;
};

} // namespace Kb2
