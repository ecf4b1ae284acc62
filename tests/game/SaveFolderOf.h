// Points the save folder of the test process at a started program's, so
// that a test can write the player and score files the program then reads
// (a prepared profile) through the game's own classes.
#pragma once

#include <cstdlib>
#include <string>

#include "engine/core/ApplicationGlobals.h"
#include "engine/core/Paths.h"
#include "tests/game/GameProgram.h"

// Points the save folder of this process at the program's for a while.
class SaveFolderOf {
public:
    explicit SaveFolderOf(const GameProgram& program)
        : m_oldData(std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "")
    {
        ::setenv("XDG_DATA_HOME", program.dataHome().c_str(), 1);
        Kb2::setApplicationName("Vellumore5");
        Kb2::resetSaveFolderCache();
    }
    ~SaveFolderOf()
    {
        ::setenv("XDG_DATA_HOME", m_oldData.c_str(), 1);
        Kb2::setApplicationName("<untitled>");
        Kb2::resetSaveFolderCache();
    }
    SaveFolderOf(const SaveFolderOf&) = delete;
    SaveFolderOf& operator=(const SaveFolderOf&) = delete;

private:
    std::string m_oldData;
};
