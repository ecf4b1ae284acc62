// The game's application: the engine's application with the game's start
// scripts, first scenes, settings record, the "onlydev" filter of manifest
// commands and the quit question.
#pragma once

#include "engine/app/Application.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/UTF8String.h"

namespace Kb2 {
class GameSettings;
class PropertyNode;
class Scene;
} // namespace Kb2

// The three-letter code of the keepsake container whose round is played;
// "UNK" while there is none.
extern Kb2::UTF8String currentContainer;

class Vellumore5Main : public Kb2::Application {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const MANIFEST;
    // Run in this order from the script host's script folder.
    static const char* const START_SCRIPTS[3];
    // Created at start-up in this order, each named by its description.
    static const char* const FIRST_SCENES[3];

    Vellumore5Main();
    ~Vellumore5Main() override;
    Vellumore5Main(const Vellumore5Main&) = delete;
    Vellumore5Main& operator=(const Vellumore5Main&) = delete;

    // Runs the three start scripts; one that fails is reported by the script
    // host and the next still runs.
    void runStartScripts() override;
    // Adds the splash, loading and main-menu scenes; none is shown here.
    void createScenes() override;
    // A new game settings record with its defaults.
    Kb2::GameSettings* createGameSettings() override;
    void destroyComponents() override;
    // False for a command whose "onlydev" is present, not empty and not
    // "false"; otherwise the engine's answer ("onlyeditor"). The first
    // command met once the renderer is there starts decoding the splash's
    // first picture.
    bool acceptCommand(const Kb2::PropertyNode* command) override;

    // Opens the quit question over the scene in charge (during a transition
    // the scene it leads to); nothing while the question is open there. The
    // scene given is the one that asked.
    static void askQuit(Kb2::Scene* scene);

private:
    bool m_splashDecodedAhead;
};
