// The trophy room ("SCENE_TROPHY"): twelve trophies on shelves. An earned
// trophy the player has seen stands at half size; one earned since the last
// visit is revealed, one every 900 ms, with a sound; an unearned one is
// invisible and pointing at its place fades in a label about it. A click on
// a shown trophy zooms it over a dark veil with its title and description;
// the next click zooms it back. A click while a trophy zooms in or back
// does nothing, so a double click zooms it once. The back button leads to where the room was
// opened from (main menu or attic).
//
// The description must hold "Trophy_0".."Trophy_11" (SpriteTrophy), their
// labels "Label_Unearned_Rollover_0".."_11", "Label_Trophy_Description",
// "Label_Title", "Label_Zoom_Dismiss", "LABEL_Player_Name" and the buttons
// "BUTTON_ATTIC" ("TrophyAttic") and "BUTTON_MAINMENU" ("TrophyMainMenu");
// a room missing any of them says so and stays empty.
//
// A fresh room is made for each visit; it takes itself out of the scene
// manager's list when it is left.
//
// The object factory knows it as "SceneTrophy".
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/ClassInfo.h"
#include "engine/core/KbVector.h"
#include "engine/core/MouseCursorCounter.h"
#include "engine/core/SmartPtr.h"
#include "game/SceneVellumore5.h"

namespace Kb2 {
class AbstractProperty;
class Button;
class Label;
class PropertyNode;
class Sprite;
} // namespace Kb2

class SpriteTrophy;

class SceneTrophy : public SceneVellumore5 {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;
    static constexpr int TROPHIES = 12;
    static constexpr int32_t REVEAL_STEP = 900;
    // The veil's one pixel: black at alpha 232.
    static constexpr uint32_t VEIL_COLOUR = 0xE8000000u;

    explicit SceneTrophy(const Kb2::PropertyNode* description);
    ~SceneTrophy() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // The horizontal scale and skew a zoomed trophy takes (index 0 to 11).
    static float zoomScaleX(int index);
    static float zoomSkewX(int index);

    void onCommand(const std::string& command, Kb2::BaseObject* argument) override;
    // Entering: the room (once), the music, the refresh.
    void setUp() override;
    // Shown: the reveal of the trophies earned since the last visit.
    bool activate() override;
    void deactivate() override;
    void loadComponents() override;
    void refresh() override;
    // A click beside the trophies zooms the zoomed one back.
    bool onMouseDown(Kb2::MouseMessageData* data) override;

    // A trophy's hover changed.
    static void rollover(SceneTrophy* room, int index, bool hovered);
    // Zooms the trophy, or zooms back the one that is zoomed; nothing while
    // a zoom runs.
    static void toggleZoom(SceneTrophy* room, int index);
    void onRevealFinished();
    void onZoomFinished();

    // Set by the main menu before it switches here.
    void setOpenedFromMainMenu(bool fromMenu) { m_OpenedFromMainMenu = fromMenu; }
    bool openedFromMainMenu() const { return m_OpenedFromMainMenu; }
    bool isComplete() const { return m_Complete; }
    bool revealFinished() const { return m_RevealFinished; }
    int32_t zoomed() const { return m_Zoomed; }
    bool isZooming() const { return m_Zooming; }
    SpriteTrophy* trophy(int index) const;
    Kb2::Label* unearnedLabel(int index) const;
    Kb2::Sprite* veil() const { return m_Veil.get(); }
    Kb2::Label* titleLabel() const { return m_TitleLabel.get(); }
    Kb2::Label* descriptionLabel() const { return m_DescriptionLabel.get(); }
    Kb2::Button* backButton() const { return m_BackButton.get(); }
    const Kb2::MouseCursorCounter& pointingCursor() const { return m_PointingCursor; }

private:
    KbVector<Kb2::SmartPtr<SpriteTrophy>> m_Trophies;
    Kb2::SmartPtr<Kb2::Sprite> m_Veil;
    Kb2::SmartPtr<Kb2::Label> m_TitleLabel;
    Kb2::SmartPtr<Kb2::Label> m_DescriptionLabel;
    KbVector<Kb2::SmartPtr<Kb2::Label>> m_UnearnedLabels;
    Kb2::SmartPtr<Kb2::Label> m_DismissLabel;
    Kb2::SmartPtr<Kb2::Button> m_BackButton;
    Kb2::MouseCursorCounter m_PointingCursor;
    int32_t m_Zoomed;
    // A trophy zooms in or back: the room takes no click for it.
    bool m_Zooming;
    bool m_OpenedFromMainMenu;
    bool m_RevealFinished;
    // Every component the room needs was found.
    bool m_Complete;
};
