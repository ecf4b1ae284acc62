// The blitz best-times scene ("SCENE_BLITZ_TIMES"): for one location at a
// time the ten best local times or the online list, twelve rows at a time,
// beside the current player's own best time, with a switch per location,
// a local/global switch, scroll buttons and the status of an online request.
//
// Best-time tables: location n (1 to 12, the game's location numbers) keeps
// its times in the high-score manager's table named by the container code
// that follows its own: tableFor(1) is "BIK", tableFor(12) is "COR". The
// score file and the online "mode" (= n) depend on these names.
//
// Online lists come only through the high-score manager's requests, which
// run on their own threads. Entering waits for the size of the world's list
// (at most for that request's time limit); the rows are asked for and
// polled once a frame, so a slow or failing service holds the frame loop
// only on entry; the scene shows "ONLINE_UPDATING" while rows are asked for
// and "ONLINE_ERROR" when that fails.
//
// A fresh scene is made for each visit (the blitz menu adds it); it takes
// itself out of the scene manager's list when it is left.
//
// The object factory knows it as "SceneBlitzTimes".
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/ClassInfo.h"
#include "engine/core/KbVector.h"
#include "engine/core/SmartPtr.h"
#include "game/SceneVellumore5.h"

namespace Kb2 {
class AbstractProperty;
class Button;
class HighScoreManager;
class HighScoreTable;
class Label;
class ModifierBlink;
class OnlineHighscoreRange;
class PropertyNode;
class Sprite;
class Switch;
} // namespace Kb2

class SceneBlitzTimes : public SceneVellumore5 {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;
    static constexpr int LEVELS = 12;
    static constexpr int ROWS = 12;
    static constexpr int32_t TABLE_SIZE = 10;
    // Opaque 217/185/95: the text of the table.
    static constexpr uint32_t TABLE_COLOUR = 0xFFD9B95F;

    explicit SceneBlitzTimes(const Kb2::PropertyNode* description);
    ~SceneBlitzTimes() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // The best-time table of location n (1 to 12): the high-score manager's
    // table named by the container code of location n + 1 (see above),
    // made empty (at most ten entries, no last score) when missing. Null
    // for n outside 1 to 12 or without a high-score manager. The manager
    // owns the table.
    static Kb2::HighScoreTable* tableFor(int n);

    // What the round's end sets before it switches here after a blitz
    // round: the location shown and the location whose new time blinks.
    void setLevel(int32_t level);
    void setHighlight(int32_t level);

    void onCommand(const std::string& command, Kb2::BaseObject* argument) override;
    // Polls the pending online requests.
    void update(int milliseconds) override;
    void setUp() override;
    void deactivate() override;
    void loadComponents() override;
    void refresh() override;

    int32_t level() const { return m_Level; }
    int32_t global() const { return m_Global; }
    int32_t offset() const { return m_Offset; }
    int32_t onlineCount() const { return m_OnlineCount; }
    int32_t localCount() const { return m_LocalCount; }
    bool highlightNew() const { return m_HighlightNew; }
    bool shareOnline() const { return m_ShareOnline; }
    bool onlineScores() const { return m_OnlineScores; }
    Kb2::ModifierBlink* blink() const { return m_Blink; }
    Kb2::OnlineHighscoreRange* pendingRange() const { return m_Request.get(); }
    Kb2::Label* statusLabel() const { return m_StatusLabel.get(); }
    Kb2::Label* bestTimeLabel() const { return m_BestTimeLabel.get(); }
    Kb2::Label* placeLabel(int row) const;
    Kb2::Label* nameLabel(int row) const;
    Kb2::Label* timeLabel(int row) const;
    Kb2::Switch* levelButton(int index) const;
    Kb2::Switch* localButton() const { return m_LocalButton.get(); }
    Kb2::Switch* globalButton() const { return m_GlobalButton.get(); }
    Kb2::Button* scrollUpButton() const { return m_ScrollUpButton.get(); }
    Kb2::Button* scrollDownButton() const { return m_ScrollDownButton.get(); }

private:
    // Asks for the size of the world's list of the location shown and waits.
    void fetchOnlineCount(Kb2::HighScoreManager& manager);
    void clearRows();
    void showLocalRows();
    void requestGlobalRows();
    void showGlobalRows(const Kb2::OnlineHighscoreRange& reply);
    void blinkRow(int row);
    void showScrollButtons(int32_t count);
    void showStatus(const char* key);

    Kb2::SmartPtr<Kb2::Switch> m_LocalButton;
    Kb2::SmartPtr<Kb2::Switch> m_GlobalButton;
    Kb2::SmartPtr<Kb2::Switch> m_LevelButtons[LEVELS];
    Kb2::SmartPtr<Kb2::Button> m_ScrollUpButton;
    Kb2::SmartPtr<Kb2::Button> m_ScrollDownButton;
    Kb2::SmartPtr<Kb2::Sprite> m_LevelIcon;
    Kb2::SmartPtr<Kb2::Sprite> m_LevelNamePlate;
    Kb2::SmartPtr<Kb2::Sprite> m_ModeLevelName;
    Kb2::SmartPtr<Kb2::Sprite> m_ModeTitle;
    Kb2::SmartPtr<Kb2::Label> m_BestTimeLabel;
    Kb2::SmartPtr<Kb2::Label> m_StatusLabel;
    int32_t m_Level;
    int32_t m_Global;
    KbVector<Kb2::SmartPtr<Kb2::Label>> m_PlaceLabels;
    KbVector<Kb2::SmartPtr<Kb2::Label>> m_NameLabels;
    KbVector<Kb2::SmartPtr<Kb2::Label>> m_TimeLabels;
    bool m_HighlightNew;
    int32_t m_HighlightLevel;
    // Owned by the scene's modifier list.
    Kb2::ModifierBlink* m_Blink;
    bool m_OnlineScores;
    bool m_ShareOnline;
    int32_t m_OnlineCount;
    int32_t m_LocalCount;
    Kb2::SmartPtr<Kb2::OnlineHighscoreRange> m_Request;
    int32_t m_Offset;
    bool m_Built;
};
