// The story vignettes ("SCENE_VIGNETTE", resources "scenevignette"): full-
// screen pictures with a continue button. A new game shows the three
// opening pictures and goes on to the attic; the end of the story shows the
// first closing picture, starts the final bonus round, and after it the
// other closing pictures and an end-of-game question (attic or main menu).
// Which picture shows is the game-wide vignette stage (g_VignetteStage).
//
// A fresh scene is made for each visit; it takes itself out of the scene
// manager's list when it is left.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/ClassInfo.h"
#include "engine/core/SmartPtr.h"
#include "game/SceneVellumore5.h"

namespace Kb2 {
class AbstractProperty;
class Button;
class PropertyNode;
class Sprite;
} // namespace Kb2

class SceneVignette : public SceneVellumore5 {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;
    static const char* const SECTION;
    // The end question's name; also the key of its title in the text tables
    // (the name itself shows when they have none).
    static const char* const REPLAY_DIALOG;
    // The story's last round, started after the first closing picture: the
    // last bonus location's round, of the moving kind (each bonus location's
    // data plays one kind of its own).
    static const char* const LAST_ROUND_CODE;
    static constexpr int32_t LAST_ROUND_KIND = 4;
    static constexpr float BUTTON_X = 692.0f;
    static constexpr float BUTTON_Y = 502.0f;

    explicit SceneVignette(const Kb2::PropertyNode* description);
    ~SceneVignette() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // Entering: the music, a new game's first picture, a closing picture
    // after the last bonus rounds.
    void setUp() override;
    // "GO_TO_ATTIC" and "GO_TO_MAINMENU" from the end-of-game question.
    void onCommand(const std::string& command, Kb2::BaseObject* argument) override;
    void deactivate() override;

    // Shows the picture of the present stage (nothing at stage 0 or 9).
    void showStage();
    void createPicture(const std::string& name);
    // The story's last picture has been seen: the player's story-completed
    // flag is set and the players are saved, so the attic shows the
    // finished story and no round leads through the ending again.
    void completeStory();
    // The end question: "Main Menu" or "Attic".
    void showReplayDialog();
    // The continue button's click: acts on its command text.
    static void onContinue(Kb2::BaseObject* target, Kb2::BaseObject* caller);
    void continueWith(const std::string& command);

    Kb2::Sprite* picture() const { return m_Picture.get(); }
    Kb2::Button* continueButton() const { return m_ContinueButton.get(); }

private:
    // Adds the scene (or takes the one listed), queues the section, sets
    // the default transition and makes it the next scene.
    static void goTo(const std::string& scene, const std::string& section, bool addNew);

    Kb2::SmartPtr<Kb2::Sprite> m_Picture;
    Kb2::SmartPtr<Kb2::Button> m_ContinueButton;
};
