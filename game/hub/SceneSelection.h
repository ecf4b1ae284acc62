// The main menu ("SCENE_SELECTION"): the projector backdrop animated by the
// game's scripts, the welcome line with the current player's name and the
// buttons play, blitz, trophy room, how to play, settings, change player,
// quit and more games. Play leads to the opening vignettes for a player who
// has not begun the story, else to the attic.
//
// A fresh menu scene is made for each visit: the scene takes itself out of
// the scene manager's list when it is left. The first entry removes the
// loading scene; a later entry of the same object removes the section
// "preloading" with its objects.
//
// A button whose scene or dialog the data does not describe writes a debug
// line naming it ("Main menu: the game's data has no scene SCENE_ATTIC") and
// does nothing else.
#pragma once

#include <string>

#include "engine/core/ClassInfo.h"
#include "engine/core/SmartPtr.h"
#include "game/SceneVellumore5.h"

namespace Kb2 {
class AbstractProperty;
class Dialog;
class PropertyNode;
class SoundNode;
} // namespace Kb2

class SceneSelection : public SceneVellumore5 {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;

    explicit SceneSelection(const Kb2::PropertyNode* description);
    ~SceneSelection() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // "REMOVE_PLAYER_YES" goes on to the player-select dialog; the rest is
    // ignored.
    void onCommand(const std::string& command, Kb2::BaseObject* argument) override;
    // Entering the menu: set up (the first time building it), the projector
    // loop and the music, the predecessor or "preloading" removed, the
    // new-player dialog when there is no player, the script animations, the
    // next sections queued, the welcome line.
    void setUp() override;
    // Leaving it: the loop stopped, the save-game message closed, the scene
    // taken out of the scene manager's list.
    void deactivate() override;
    // The description's components, those of "properties/moregames.xml",
    // the more-games button hidden when the setting says so or it has no
    // address, the buttons bound, the welcome line under the change-player
    // button.
    void loadComponents() override;

    // The welcome text, a blank and the current player's name in
    // "LABEL_WELCOME" of the scene in charge; empty without a player.
    static void updateWelcome();
    void updateWelcomeLabel();

    // Button handlers; the target is the menu scene.
    static void onPlay(Kb2::BaseObject* target, Kb2::BaseObject* caller);
    static void onBlitz(Kb2::BaseObject* target, Kb2::BaseObject* caller);
    static void onTrophyRoom(Kb2::BaseObject* target, Kb2::BaseObject* caller);
    static void onHowToPlay(Kb2::BaseObject* target, Kb2::BaseObject* caller);
    static void onSettings(Kb2::BaseObject* target, Kb2::BaseObject* caller);
    static void onChangePlayer(Kb2::BaseObject* target, Kb2::BaseObject* caller);

    // The scene that play leads to: "SCENE_VIGNETTE" for a player whose
    // first container is closed and who has no score in location 1 (or for
    // no player), else "SCENE_ATTIC".
    static std::string playTarget();

    bool isFirstEntry() const { return m_firstEntry; }
    Kb2::SoundNode* projectorLoop() const { return m_projectorLoop.get(); }

private:
    // Opens the dialog of that description in this scene on top and shows it.
    Kb2::Dialog* showDialog(const std::string& name);
    // Adds the scene, resets the progress when asked, queues the section,
    // sets the default transition and switches; a scene that is not in the
    // data yet is only reported.
    void leaveFor(const std::string& scene, const std::string& section, bool resetProgress);

    Kb2::SmartPtr<Kb2::SoundNode> m_projectorLoop;
    bool m_firstEntry;
};
