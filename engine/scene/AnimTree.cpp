#include "engine/scene/AnimTree.h"

#include "engine/core/KbVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/TreeLinks.h"

namespace Kb2 {

namespace {

typedef KbVector<SmartPtr<Modifier>> ModifierList;

// Calls visit(child) for each child of m, each held for the time of the
// walk; a child that an earlier visit moved away or removed is skipped. A
// single child (a sequence's next step, whose own steps hang below it) is
// held without a list, as sequences laid out far ahead are long chains of
// these.
template <typename Visit>
void visitChildrenHeld(Modifier* m, Visit visit)
{
    Modifier* first = m->firstChild();
    if (!first)
        return;
    if (!first->nextSibling()) {
        SmartPtr<Modifier> child(first);
        visit(child.get());
        return;
    }
    ModifierList children;
    for (Modifier* child = first; child; child = child->nextSibling())
        children.pushBack(SmartPtr<Modifier>(child));
    for (int32_t i = 0; i < children.size(); ++i) {
        Modifier* child = children[i].get();
        if (child->parent() == m)
            visit(child);
    }
}

// Clears the modifier's client and takes it off that client's animations.
void leaveClient(Modifier* m)
{
    if (GameNode* client = m->client()) {
        m->setClient(nullptr);
        client->removeAnimation(m);
    }
}

} // namespace

AnimTree::AnimTree() : ModifierContainer(false, "Animation Tree")
{
    m_inTree = true;
}

AnimTree* AnimTree::createInstance()
{
    return setInstance(new AnimTree());
}

bool AnimTree::isFinished() const
{
    return false;
}

void AnimTree::forget(Modifier* m)
{
    if (s_lastAdded == m)
        s_lastAdded = nullptr;
    if (s_anchor == m)
        s_anchor = nullptr;
}

void AnimTree::detach(Modifier* m)
{
    m->m_inTree = true;
    if (!m->m_parent) {
        m->addRef();
        return;
    }
    TreeLinks<Modifier>::unlinkFromParent(m);
    leaveClient(m);
}

void AnimTree::registerWithClient(Modifier* m)
{
    if (m->m_client)
        m->m_client->addAnimation(m);
    s_lastAdded = m;
}

Modifier* AnimTree::addModifier(Modifier* m, Modifier* parent)
{
    if (!m || !parent || m->isInSubtree(parent))
        return nullptr;
    m->m_frameStamp = static_cast<int32_t>(s_frameNumber);
    detach(m);
    m->m_parent = parent;
    Modifier** link = &parent->m_firstChild;
    while (*link)
        link = &(*link)->m_next;
    *link = m;
    registerWithClient(m);
    return m;
}

Modifier* AnimTree::addModifierAfter(Modifier* m, GameNode* client)
{
    Modifier* anchor = s_anchor;
    if (!m || !anchor || m == anchor || !anchor->m_parent || m->isInSubtree(anchor->m_parent))
        return nullptr;
    m->setClient(client);
    m->m_frameStamp = static_cast<int32_t>(s_frameNumber);
    if (anchor->m_next != m) {
        detach(m);
        m->m_parent = anchor->m_parent;
        m->m_next = anchor->m_next;
        anchor->m_next = m;
    }
    // Registered even when it already stood there: its client may be new.
    registerWithClient(m);
    return m;
}

Modifier* AnimTree::remove(Modifier* m, bool dropFromClient)
{
    if (!m || !m->m_parent)
        return nullptr;
    Modifier* parent = m->m_parent;
    Modifier* first = m->m_firstChild;
    Modifier* last = nullptr;
    for (Modifier* child = first; child; child = child->m_next) {
        child->m_parent = parent;
        last = child;
    }
    Modifier** link = &parent->m_firstChild;
    while (*link && *link != m)
        link = &(*link)->m_next;
    Modifier* replacement = first ? first : m->m_next;
    if (first)
        last->m_next = m->m_next;
    if (*link)
        *link = replacement;
    m->m_parent = nullptr;
    m->m_next = nullptr;
    m->m_firstChild = nullptr;
    if (dropFromClient)
        leaveClient(m);
    m->release();
    return replacement;
}

void AnimTree::tick(Modifier* root, int32_t elapsedMs)
{
    ++s_frameNumber;
    if (root)
        tickModifier(root, elapsedMs);
}

void AnimTree::tickModifier(Modifier* m, int32_t elapsedMs)
{
    if (m->m_disabled)
        return;
    if (!m->m_suspended && !m->hasFinishedBit() && static_cast<uint32_t>(m->m_frameStamp) != s_frameNumber) {
        if (!m->isStarted()) {
            m->start();
            m->setStarted();
        }
        m->update(elapsedMs);
    }
    if (m->m_disabled || !m->hasFinishedBit() || m->m_suspended)
        return;
    visitChildrenHeld(m, [elapsedMs](Modifier* child) { tickModifier(child, elapsedMs); });
}

void AnimTree::purge(Modifier* root)
{
    if (root)
        purgeModifier(root);
}

void AnimTree::purgeModifier(Modifier* m)
{
    visitChildrenHeld(m, [](Modifier* child) { purgeModifier(child); });
    if (m->m_disabled) {
        // Out of the tree with its whole subtree, and the tree's reference
        // released, once: whoever else holds it keeps it, unlinked.
        if (!m->m_parent)
            return;
        TreeLinks<Modifier>::unlinkFromParent(m);
        m->release();
        return;
    }
    if (!m->isFinished())
        return;
    if (m->m_client && m->hasOption(OPTION_DISABLE_CONTAINER)) {
        Modifier* container = findEnclosingContainer(m);
        if (container && !container->isKindOf(AnimTree::classInfo()))
            container->setDisabled(true);
    }
    if (m->m_client && m->hasOption(OPTION_CLIENT_OBSOLETE))
        m->m_client->setObsolete(true);
    if (m->m_client && m->hasOption(OPTION_DROP_EARLIER))
        m->m_client->dropAnimationsUpTo(m);
    remove(m, true);
}

Modifier* AnimTree::findEnclosingContainer(Modifier* m)
{
    if (!m)
        return nullptr;
    for (Modifier* ancestor = m->m_parent; ancestor; ancestor = ancestor->m_parent) {
        if (ancestor->isKindOf(ModifierContainer::classInfo()))
            return ancestor;
    }
    return nullptr;
}

} // namespace Kb2
