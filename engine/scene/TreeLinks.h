// The link operations shared by the engine's two trees, game nodes and
// modifiers: each node has a parent, a next sibling and a first child, and
// holds a reference to each of its children. Node is GameNode or Modifier,
// which make this class a friend.
#pragma once

#include <cstdint>

#include "engine/core/KbVector.h"

namespace Kb2 {

template <class Node>
class TreeLinks {
public:
    // Takes the node out of its parent's chain and clears its parent and
    // next links; nothing when it has no parent.
    static void unlinkFromParent(Node* node)
    {
        if (!node->m_parent)
            return;
        Node** link = &node->m_parent->m_firstChild;
        while (*link && *link != node)
            link = &(*link)->m_next;
        if (*link)
            *link = node->m_next;
        node->m_parent = nullptr;
        node->m_next = nullptr;
    }

    // Empties the node's chain of children and releases them, the last
    // first, each unlinked before it is released.
    static void releaseChildren(Node* node)
    {
        Node* first = node->m_firstChild;
        node->m_firstChild = nullptr;
        if (!first)
            return;
        KbVector<Node*> later;
        for (Node* child = first->m_next; child; child = child->m_next)
            later.pushBack(child);
        for (int32_t i = later.size() - 1; i >= 0; --i) {
            Node* child = later[i];
            child->m_next = nullptr;
            child->m_parent = nullptr;
            child->release();
        }
        first->m_next = nullptr;
        first->m_parent = nullptr;
        first->release();
    }
};

} // namespace Kb2
