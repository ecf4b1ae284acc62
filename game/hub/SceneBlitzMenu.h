// The blitz menu ("SCENE_BLITZ"): the twelve story locations as twelve
// windows in four columns and three rows, in BlitzLevelOrder. Each window
// has a button that starts a timed round there, the player's best time, the
// location's icon, a lock while the location is not open for blitz play and
// five stars with the medals of the location's story rounds. The scene's
// description gives the background "DlgBackLarge" and the buttons with the
// commands "BLITZ_MENU" (main menu) and "BLITZ_HISCORES" (best times). The
// first visit of a player shows a tutorial message once.
//
// A fresh scene is made for each visit; it takes itself out of the scene
// manager's list when it is left.
//
// The object factory knows it as "SceneBlitzMenu".
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/ClassInfo.h"
#include "engine/core/SmartPtr.h"
#include "game/SceneVellumore5.h"

namespace Kb2 {
class AbstractProperty;
class Button;
class Label;
class PropertyNode;
class Sprite;
} // namespace Kb2

class Vellumore5Player;

// The location shown in window w (0 to 11), and button w of the best-times
// scene.
extern const int32_t BlitzLevelOrder[12];

class SceneBlitzMenu : public SceneVellumore5 {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;
    static constexpr int WINDOWS = 12;
    static constexpr int STARS = 5;
    // The tutorial flag of the blitz menu (Vellumore5Player::seenTutorial).
    static constexpr int TUTORIAL_FLAG = 10;
    // The icon frame of a location not reached yet.
    static constexpr int32_t ICON_UNREACHED = 12;

    explicit SceneBlitzMenu(const Kb2::PropertyNode* description);
    ~SceneBlitzMenu() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // 1 + the highest round (0 to 4) of the location with a score, -1 when
    // none has one (or without a player).
    static int playedRounds(const Vellumore5Player* player, int location);
    // Window 0 always; others once the location's fifth round has a score.
    static bool isOpen(const Vellumore5Player* player, int window);
    // Window 0 always; others once a round of the location has a score.
    static bool isReached(const Vellumore5Player* player, int window);
    // 3 gold (15 and more), 2 silver (13, 14), 1 bronze (10 to 12), else 0.
    static int32_t medal(int32_t score);
    // The best time as the windows and the best-times scene show it.
    static std::string timeText(int32_t milliseconds);
    // Gives the scene a black backdrop over the whole window: a 1 x 1 black
    // picture drawn over the clip of the window's size.
    static void makeBlackBackdrop(Kb2::Sprite* scene);

    void onCommand(const std::string& command, Kb2::BaseObject* argument) override;
    // Entering: the layout (once), the music, "sceneattic" unloaded, the
    // windows refreshed.
    void setUp() override;
    // Shown: the tutorial once per player.
    bool activate() override;
    void deactivate() override;
    void loadComponents() override;
    void refresh() override;

    Kb2::Sprite* window(int w) const { return valid(w) ? m_Windows[w].get() : nullptr; }
    Kb2::Button* levelButton(int w) const { return valid(w) ? m_LevelButtons[w].get() : nullptr; }
    Kb2::Sprite* bestTimePlate(int w) const { return valid(w) ? m_BestTimePlates[w].get() : nullptr; }
    Kb2::Label* bestTimeLabel(int w) const { return valid(w) ? m_BestTimeLabels[w].get() : nullptr; }
    Kb2::Sprite* icon(int w) const { return valid(w) ? m_Icons[w].get() : nullptr; }
    Kb2::Sprite* lock(int w) const { return valid(w) ? m_Locks[w].get() : nullptr; }
    Kb2::Sprite* star(int w, int round) const
    {
        return valid(w) && round >= 0 && round < STARS ? m_Stars[w * STARS + round].get() : nullptr;
    }

private:
    static bool valid(int w) { return w >= 0 && w < WINDOWS; }

    Kb2::SmartPtr<Kb2::Sprite> m_Windows[WINDOWS];
    Kb2::SmartPtr<Kb2::Button> m_LevelButtons[WINDOWS];
    Kb2::SmartPtr<Kb2::Sprite> m_BestTimePlates[WINDOWS];
    Kb2::SmartPtr<Kb2::Label> m_BestTimeLabels[WINDOWS];
    Kb2::SmartPtr<Kb2::Sprite> m_Icons[WINDOWS];
    Kb2::SmartPtr<Kb2::Sprite> m_Locks[WINDOWS];
    Kb2::SmartPtr<Kb2::Sprite> m_Stars[WINDOWS * STARS];
};
