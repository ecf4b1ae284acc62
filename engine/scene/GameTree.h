// The root node of everything that is updated and drawn: scenes, dialogs,
// sprites and labels hang below it. The "gametree" command makes it.
#pragma once

#include "engine/core/iInstance.h"
#include "engine/scene/GameNode.h"

namespace Kb2 {

class GameTree : public GameNode, public iInstance<GameTree> {
    KB2_CLASS_RECORD(GameTree)

public:
    GameTree();

    // Makes the tree, keeps it as the instance and, when the script host is
    // there, makes it the script global "gameTree".
    static GameTree* createInstance();

    // The per-frame walk of the tick-update task: updateTree on the root,
    // then on each child in chain order, depth first, skipping obsolete and
    // suspended children with their subtrees.
    static void updateNodes(GameNode* root, int32_t time);
    // The purge task's walk: children first (each child's next sibling read
    // before it is visited); an obsolete node is unlinked, its obsolete flag
    // cleared and the tree's reference released.
    static void purgeNodes(GameNode* root);
};

} // namespace Kb2
