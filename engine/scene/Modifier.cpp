/*
 * Holds the state shared by every modifier: the option and state bits, the client, and the parent,
 * sibling and child links that TreeLinks and AnimTree edit through friendship. Teardown goes
 * through unlinkFromTree, which detaches the modifier from its parent, its client and its
 * children.
 */
#include "engine/scene/Modifier.h"

#include "engine/scene/AnimTree.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/TreeLinks.h"

namespace Kb2 {

Modifier::Modifier()
    : m_client(nullptr),
      m_options(0),
      m_state(0),
      m_frameStamp(-1),
      m_disabled(false),
      m_suspended(false),
      m_parent(nullptr),
      m_next(nullptr),
      m_firstChild(nullptr),
      m_inTree(false)
{
}

Modifier::~Modifier()
{
    AnimTree::forget(this);
    // Only a modifier that was linked into the tree is unlinked.
    if (m_inTree)
        unlinkFromTree();
}

std::string Modifier::describe() const
{
    std::string text = BaseObject::describe();
    if (!m_name.empty())
        text += "\"" + m_name + "\"; ";
    // A disabled modifier leaves its client out of the text.
    if (m_client && !m_disabled)
        text += "Client: <" + m_client->toString() + "> ";
    return text;
}

void Modifier::setDisabled(bool disabled)
{
    m_disabled = disabled;
}

void Modifier::setClient(GameNode* client)
{
    m_client = client;
}

void Modifier::start() {}

void Modifier::finish()
{
    setFinishedBit();
}

bool Modifier::isFinished() const
{
    return hasFinishedBit();
}

bool Modifier::isInSubtree(const Modifier* modifier) const
{
    // Walks up from the given modifier through parents; for example, a grandchild of this one
    // gives true, and this one's parent gives false.
    for (const Modifier* m = modifier; m; m = m->m_parent) {
        if (m == this)
            return true;
    }
    return false;
}

void Modifier::unlinkFromTree()
{
    TreeLinks<Modifier>::unlinkFromParent(this);
    if (m_client) {
        GameNode* client = m_client;
        // The client is cleared before removeAnimation is called, so any call back into this
        // modifier already sees it without a client.
        m_client = nullptr;
        client->removeAnimation(this);
    }
    TreeLinks<Modifier>::releaseChildren(this);
}

} // namespace Kb2
