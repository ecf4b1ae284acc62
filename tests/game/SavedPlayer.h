// The player's record as a started program saved it in its save folder.
#pragma once

#include <string>

#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/SmartPtr.h"
#include "game/Vellumore5Player.h"
#include "tests/game/GameProgram.h"

// False when the player's file is missing or holds no player.
inline bool readSavedPlayer(const GameProgram& program, const std::string& name,
                            Kb2::SmartPtr<Vellumore5Player>& player)
{
    Kb2::SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
    store->sourceFlags = Kb2::LOAD_SCRAMBLED;
    if (!store->loadFile(program.saveFolder() + "/players/" + name + ".plr"))
        return false;
    Kb2::PropertyNode* node = store->getNode("player");
    if (!node)
        return false;
    player = new Vellumore5Player(node);
    return true;
}
