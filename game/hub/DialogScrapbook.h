// The scrapbook: a book of thirteen pages opened from the attic. Pages 1 to
// 12 belong to the story locations (location p = ContainerCodes[p - 1]):
// the location's name and icon, its five keepsakes (in colour when the
// round is earned, a brown silhouette otherwise) with a medal star under
// each earned one, and the special items found there. Page 13, the
// appendix, shows the bonus keys, the collectables (a click enlarges a found
// one; the book takes no click for the game dialogs' fade time after, so a
// double click leaves it open), the totals of the special items and the
// trophy-room button. Tabs
// and page icons along the edges turn the pages; a first click on a keepsake
// selects it, a second replays that round.
//
// Every node appears and disappears through the game's scripts
// ("fadeInOnScrapbook", "fadeOutOnScrapbook"); the page turn plays
// "flipRightPage" / "flipLeftPage". The scripts call back through the
// dialog's commands ("DelayScrapbookCloseButtonEnabled", ...). Without a
// script host the fades happen at once and the commands come back at once.
//
// The page shown is kept across openings in g_ScrapbookPage (1 to 13; a
// value outside is clamped). The description must hold
// "BUTTON_CLOSE_SCRAPBOOK"; a book missing it, or the count labels, says so
// and shows nothing of what is missing.
//
// The object factory knows it as "DialogScrapbook".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/ClassInfo.h"
#include "engine/core/Point_t.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/UTF8String.h"
#include "game/DialogVellumore5.h"

namespace Kb2 {
class AbstractProperty;
class Button;
class Label;
class OneFrameButton;
class PropertyNode;
class Sprite;
} // namespace Kb2

class Keepsake;

// The page to show (1 to 13), the page shown before the last change, and
// the lower and higher of the two at the last page update. All start at 1.
extern int32_t g_ScrapbookPage;
extern int32_t g_ScrapbookPreviousPage;
extern int32_t g_ScrapbookFlipLow;
extern int32_t g_ScrapbookFlipHigh;

class DialogScrapbook : public DialogVellumore5 {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;
    static constexpr int PAGES = 13;
    static constexpr int APPENDIX = 13;
    static constexpr int LOCATIONS = 12;
    static constexpr int SLOTS = 5;
    static constexpr int COUNTERS = 5;
    static constexpr int SEPARATORS = 7;
    static constexpr int BONUS_KEYS = 16;
    static constexpr int COLLECTABLES = 12;
    // The dialog's place on the screen: screen constants minus this.
    static constexpr float DIALOG_X = 68.0f;
    static constexpr float DIALOG_Y = 2.0f;
    // Silhouettes: flat brown at this alpha.
    static constexpr float SILHOUETTE_ALPHA = 0.3f;
    static constexpr float DIMMED_ICON_ALPHA = 0.15f;
    static constexpr float MISSING_COLLECTABLE_ALPHA = 0.18f;
    static constexpr float COLLECTABLE_SCALE = 0.18f;
    static constexpr float LOCKED_KEY_ALPHA = 0.4f;
    // Counters in the order of the count arrays.
    enum Counter { FRAMES = 0, CANS = 1, HINTS = 2, CAMERAS = 3, THERMOMETERS = 4 };

    explicit DialogScrapbook(const Kb2::PropertyNode* description);
    ~DialogScrapbook() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);


    // Shown: background, page flip, the page (without a turn), the close
    // button after the script's delay (never at vignette stage 9).
    void loadResources() override;
    // Taken off its scene: close button and contents hidden, input off.
    void deactivate() override;
    void onCommand(const std::string& command, Kb2::BaseObject* argument) override;
    bool onMouseMove(Kb2::MouseMessageData* data) override;
    bool onMouseDown(Kb2::MouseMessageData* data) override;

    // The page a tab's or icon's command names: "t..." from its fifth
    // character, otherwise its last character; clamped to 1 to 13.
    static int32_t pageFromCommand(const std::string& command);
    // The fade delay of a node at x: the page split at 300.
    int32_t fadeDelay(float x) const;
    // 0 none, 1 bronze (10-12), 2 silver (13-14), 3 gold; the star's frame is
    // the medal less one.
    static int32_t medalFrame(int32_t score);

    // The page update: the turn (sound and script) when animated, then the
    // page's contents when it changed or when forced.
    void updatePage(bool force, bool animate);
    static void onTurnToPageClicked(Kb2::BaseObject* target, Kb2::BaseObject* caller);
    static void onTrophyRoomClicked(Kb2::BaseObject* target, Kb2::BaseObject* caller);
    static void onCollectableClicked(Kb2::BaseObject* target, Kb2::BaseObject* caller);

    // What a test or the attic reads back.
    int32_t flipDirection() const { return m_FlipDirection; }
    bool isComplete() const { return m_Complete; }
    Kb2::Label* foundLabel(int counter) const;
    Kb2::Label* totalLabel(int counter) const;
    Keepsake* pageKeepsake(int slot) const;
    Keepsake* silhouette(int slot) const;
    Kb2::Sprite* completionStar(int slot) const;
    Kb2::Sprite* bonusKey(int n) const;
    Kb2::OneFrameButton* collectableButton(int i) const;
    Kb2::Sprite* collectablePreview() const { return m_CollectablePreview.get(); }
    Kb2::OneFrameButton* trophyRoomButton() const { return m_TrophyRoomButton.get(); }
    Kb2::Button* rightTab(int page) const;
    Kb2::Button* leftTab(int page) const;
    Kb2::Sprite* pageIcon(int page) const;
    Kb2::Label* pageTitle() const { return m_PageTitle.get(); }
    // The icon beside the page title (the page icons on the tabs are
    // pageIcon's).
    Kb2::Sprite* titleIcon() const { return m_PageIcon.get(); }
    Kb2::Label* appendixTitle(int index) const;
    Kb2::Button* closeButton() const { return m_CloseButton.get(); }
    Kb2::Point_t<float> keepsakeSlot(int page, int slot) const;
    int32_t selectedKeepsake() const;
    // The script functions called so far, by name (with or without a host).
    const std::vector<std::string>& scriptCalls() const { return m_ScriptCalls; }

private:
    // The fades through the scripts; without a host at once.
    void showNode(Kb2::Sprite* node);
    void hideNode(Kb2::Sprite* node);
    void callScript(const char* name);
    void callScript(const char* name, Kb2::GameNode* node);
    void callScript(const char* name, Kb2::GameNode* node, Kb2::GameNode* second);
    void delayCommand(const char* script, const char* command, Kb2::GameNode* second);
    // Puts the node right before the page flip (under the turning leaf).
    void beforeFlip(Kb2::GameNode* node);
    void afterFlip(Kb2::GameNode* node);
    void onTop(Kb2::GameNode* node);

    void close(const std::string& command);
    void createPageFlip();
    void bindTabs();
    void bindPageIcons();
    void attachPageEdges();
    void findPageSeparators();
    void ensureCollectablePreview();
    void createTitleLabel();
    void createIconSprite();
    void placeTitleAndIcon();
    void updatePageTitle();
    void updatePageIcon();
    void showTitleAndIcon();
    void fadeInPageIcons();
    void showTabsAndIcons();
    void placePageIcon(int n);
    void stackTabsAndEdges();
    void fadeInSeparators();
    void fadeOutSeparators();
    void hidePageContents();

    void loadLayoutPositions();
    void findCountLabels();
    void showLocationCounts();
    void showTotals();
    void fadeInCounts();
    void fadeOutCounts();
    void buildAppendixTitles();
    void refreshAppendixTitles();
    void fadeOutAppendixTitles();
    void createBonusKeys();
    void fadeInBonusKeys();
    void fadeOutBonusKeys();
    void createCollectableButtons();
    void fadeOutCollectables();
    void showCollectable(int n);
    void fadeInCollectablesPictures();
    void fadeOutCollectablesPictures();
    void fadeInTrophyRoomButton();
    void fadeOutTrophyRoomButton();

    void readRoundResults();
    void buildPageKeepsakes();
    void buildKeepsakeSilhouettes();
    void createCompletionStars();
    void fadeInKeepsakes();
    void fadeInSilhouettes();
    void fadeInCompletionStars();

    Kb2::Point_t<float> m_KeepsakeSlotPos[LOCATIONS][SLOTS];
    Kb2::Point_t<float> m_StarPos[LOCATIONS][SLOTS];
    int32_t m_HoveredKeepsake;
    Kb2::UTF8String m_PageTitleText;
    Kb2::SmartPtr<Kb2::Label> m_PageTitle;
    Kb2::SmartPtr<Kb2::Sprite> m_PageIcon;
    Kb2::SmartPtr<Kb2::Label> m_FoundCountLabels[COUNTERS];
    Kb2::SmartPtr<Kb2::Label> m_TotalCountLabels[COUNTERS];
    Kb2::SmartPtr<Kb2::Sprite> m_OfSprites[COUNTERS];
    Kb2::SmartPtr<Keepsake> m_PageKeepsakes[SLOTS];
    Kb2::SmartPtr<Keepsake> m_KeepsakeSilhouettes[SLOTS];
    Kb2::SmartPtr<Kb2::Sprite> m_PageSeparators[SEPARATORS];
    Kb2::SmartPtr<Kb2::Sprite> m_CompletionStars[SLOTS];
    // Counted, unlike the tabs of old: a tab taken out of the description
    // cannot leave a dangling pointer.
    Kb2::SmartPtr<Kb2::Button> m_RightTabs[PAGES];
    Kb2::SmartPtr<Kb2::Button> m_LeftTabs[PAGES];
    Kb2::SmartPtr<Kb2::Sprite> m_PageIconButtons[PAGES];
    Kb2::SmartPtr<Kb2::Sprite> m_PageEdgeLeft;
    Kb2::SmartPtr<Kb2::Sprite> m_PageEdgeRight;
    Kb2::SmartPtr<Kb2::Sprite> m_CollectablePreview;
    Kb2::SmartPtr<Kb2::Sprite> m_CollectablesPicture1;
    Kb2::SmartPtr<Kb2::Sprite> m_CollectablesPicture2;
    struct RoundResult {
        bool earned;
        int32_t score;
    } m_RoundResults[SLOTS];
    int32_t m_FlipDirection;
    Kb2::SmartPtr<Kb2::Label> m_AppendixTitles[4];
    Kb2::SmartPtr<Kb2::Sprite> m_BonusKeys[BONUS_KEYS];
    Kb2::SmartPtr<Kb2::OneFrameButton> m_CollectableButtons[COLLECTABLES];
    Kb2::SmartPtr<Kb2::OneFrameButton> m_TrophyRoomButton;
    Kb2::SmartPtr<Kb2::Button> m_CloseButton;
    Kb2::SmartPtr<Kb2::Sprite> m_PageFlip;
    bool m_Complete;
    std::vector<std::string> m_ScriptCalls;
};
