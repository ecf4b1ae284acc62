/*
 * Runs a scrapbook dialog with a page per story location, showing its keepsakes, completion stars
 * and found counts, and a last appendix page with bonus keys, collectables, game-wide totals and a
 * trophy room button. The page shown and the page before it live in the g_Scrapbook globals.
 * updatePage clamps them, turns them into a flip range, and rebuilds the page from parts it finds
 * or creates once and then reuses. Fades and delayed steps go to Lua when a script host exists and
 * happen at once otherwise, and delayed steps end in onCommand. A second click on a selected
 * keepsake replays its round.
 */
#include "game/hub/DialogScrapbook.h"

#include <algorithm>

#include "engine/core/MouseMessageData.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/StringConversion.h"
#include "engine/core/SystemServices.h"
#include "engine/media/Image.h"
#include "engine/media/ImageAccess.h"
#include "engine/media/ImageFrame.h"
#include "engine/media/ResourceManager.h"
#include "engine/scene/Button.h"
#include "engine/scene/Label.h"
#include "engine/scene/Lua.h"
#include "engine/scene/LuaValue.h"
#include "engine/scene/OneFrameButton.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/iSceneScriptHost.h"
#include "engine/scene/iSceneSoundPlayer.h"
#include "game/Vellumore5Player.h"
#include "game/hub/HubSupport.h"
#include "game/hub/Keepsake.h"
#include "game/hub/SceneAttic.h"
#include "game/hub/StoryStage.h"

KB2_DEFINE_CLASS_RECORD(DialogScrapbook, "DialogScrapbook", &DialogVellumore5::classInfo())

const char* const DialogScrapbook::TYPE_NAME = "DialogScrapbook";

// The page shown. It is global and is clamped to 1 to PAGES at the start of every updatePage.
int32_t g_ScrapbookPage = 1;
// The page before the last turn; 0 means there was none, so no turn is animated.
int32_t g_ScrapbookPreviousPage = 1;
// The lower and upper page of the last turn. Parts of a page n with low < n <= high fade in; the
// others appear at once. Example: a turn from 2 to 5 gives 2 and 5, so the icons and tabs of pages
// 3, 4 and 5 fade.
int32_t g_ScrapbookFlipLow = 1;
int32_t g_ScrapbookFlipHigh = 1;

namespace {

// The resource section for the book's own images, fonts and sounds.
const char* const SECTION = "dialogscrapbook";
// The close button's own command, kept distinct so close can tell a button close from the other
// closes.
const char* const CLOSE_VIA_BUTTON = "CLOSE_SCRAPBOOK_VIA_CLOSE_BUTTON";
// Passed to SceneAttic::updatePlayButtons: 3 after a keepsake is picked, 4 after every page
// update.
const int32_t ATTIC_BUTTONS_REPLAY = 3;
const int32_t ATTIC_BUTTONS_SCRAPBOOK = 4;
// Stored in the player's hub entry state, with REPLAY_MODE as the launch mode, when a selected
// keepsake is clicked again.
const int32_t ATTIC_STAGE_REPLAY = 9;
const int32_t REPLAY_MODE = 5;

// The attic holding the book, when there is one.
SceneAttic* attic()
{
    // Null when there is no scene manager, no attic scene, or the scene is of another class.
    Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance();
    Kb2::Scene* scene = scenes ? scenes->findScene("SCENE_ATTIC") : nullptr;
    return scene && scene->isKindOf(SceneAttic::classInfo()) ? static_cast<SceneAttic*>(scene) : nullptr;
}

// The counters' component names, found / total, in slot order.
const char* const FOUND_NAMES[DialogScrapbook::COUNTERS] = {"PICTUREFRAME_OF_1", "EXPLODINGCANS_OF_1", "HINT_OF_1",
                                                            "CAMERA_OF_1", "THERMOMETER_OF_1"};
const char* const TOTAL_NAMES[DialogScrapbook::COUNTERS] = {"PICTUREFRAME_OF_2", "EXPLODINGCANS_OF_2", "HINT_OF_2",
                                                            "CAMERA_OF_2", "THERMOMETER_OF_2"};
// The "OF" picture of each counter slot.
const int OF_SLOT[DialogScrapbook::COUNTERS] = {3, 4, 0, 1, 2};
// Per location and over the whole game.
const int LOCATION_TOTAL[DialogScrapbook::COUNTERS] = {1, 3, 4, 2, 2};
// Each game total is twelve times the location total above: 12 × 1, 12 × 3, 12 × 4, 12 × 2 and 12
// × 2.
const int GAME_TOTAL[DialogScrapbook::COUNTERS] = {12, 36, 48, 24, 24};

// One row per appendix subtitle: the number keys for x and y, then the text key.
const char* const APPENDIX_KEYS[4][3] = {
    {"APPENDIX_TITLE_BONUSROUNDS_X", "APPENDIX_TITLE_BONUSROUNDS_Y", "APPENDIX_BONUS_ROUNDS"},
    {"APPENDIX_TITLE_TROPHYGALLERY_X", "APPENDIX_TITLE_TROPHYGALLERY_Y", "APPENDIX_TROPHY_GALLERY"},
    {"APPENDIX_TITLE_COLLECTIBLES_X", "APPENDIX_TITLE_COLLECTIBLE_Y", "APPENDIX_COLLECTIBLES"},
    {"APPENDIX_TITLE_SPECIALITEMS_X", "APPENDIX_TITLE_SPECIALITEMS_Y", "APPENDIX_SPECIAL_ITEMS"},
};

template <class T>
T* partOf(const Kb2::GameNode* dialog, const std::string& name)
{
    // A node of the wrong class counts as missing, so callers only test for null.
    Kb2::GameNode* node = dialog->findChild(name, true);
    return node && node->isKindOf(T::classInfo()) ? static_cast<T*>(node) : nullptr;
}

Kb2::SmartPtr<Kb2::Image> dialogImage(const std::string& name)
{
    return HubSupport::image(name, SECTION);
}

int32_t clampPage(int32_t page)
{
    // Example: 0 becomes 1, and PAGES + 3 becomes PAGES.
    return std::min(std::max(page, 1), static_cast<int32_t>(DialogScrapbook::PAGES));
}

// Set flags among n from the start.
template <size_t N>
int countSet(const bool (&flags)[N])
{
    // Counts every true entry of the array, so a location's flags give the number of items found
    // there.
    int count = 0;
    for (bool flag : flags)
        count += flag ? 1 : 0;
    return count;
}

// The found count of a counter for location p (1 to 12) or, for 0, the game.
int foundCount(const Vellumore5Player* player, int counter, int p)
{
    // Without a player, every count is 0.
    if (!player)
        return 0;
    // 0 asks for the whole game. Frames, cans and hints come from the player's own counters;
    // cameras and thermometers are summed over every location.
    if (p == 0) {
        switch (counter) {
        case DialogScrapbook::FRAMES: return player->countCollectablesFound();
        case DialogScrapbook::CANS: return player->countExplodablesFound();
        case DialogScrapbook::HINTS: return player->countHintsFound();
        case DialogScrapbook::CAMERAS: {
            int count = 0;
            for (int l = 0; l < Vellumore5Player::LOCATIONS; ++l)
                count += countSet(player->m_CameraFound[l]);
            return count;
        }
        default: {
            int count = 0;
            for (int l = 0; l < Vellumore5Player::LOCATIONS; ++l)
                count += countSet(player->m_ThermometerFound[l]);
            return count;
        }
        }
    }
    // p must be a location page here. Callers clamp the page and skip the appendix before passing
    // anything but 0.
    const int l = p - 1;
    switch (counter) {
    // A location has a single frame, so this count is 0 or 1.
    case DialogScrapbook::FRAMES: return player->m_CollectableFound[l] ? 1 : 0;
    case DialogScrapbook::CANS: return countSet(player->m_ExplodableFound[l]);
    case DialogScrapbook::HINTS: return countSet(player->m_HintFound[l]);
    case DialogScrapbook::CAMERAS: return countSet(player->m_CameraFound[l]);
    default: return countSet(player->m_ThermometerFound[l]);
    }
}

bool anyEarned(const Vellumore5Player* player, int location)
{
    // A location counts as earned when any round scored 10 or more, the same bar that shows a
    // keepsake and a star. A null player gives false.
    for (int r = 1; player && r <= Vellumore5Player::ROUNDS; ++r) {
        if (player->roundScore(location, r) >= 10)
            return true;
    }
    return false;
}

} // namespace

DialogScrapbook::DialogScrapbook(const Kb2::PropertyNode* description)
    : DialogVellumore5(description), m_HoveredKeepsake(-1), m_RoundResults{}, m_FlipDirection(1),
      m_Complete(false)
{
    // The attic's opening animation brings the book in, and its close
    // button comes after a delay of its own.
    setEntrance(ENTRANCE_OWN);
    // m_Complete records whether the close button and every found and total label exist. A missing
    // part is only reported, and the book still opens.
    m_CloseButton = partOf<Kb2::Button>(this, "BUTTON_CLOSE_SCRAPBOOK");
    m_Complete = m_CloseButton != nullptr;
    for (int i = 0; i < COUNTERS; ++i)
        m_Complete = m_Complete && partOf<Kb2::Label>(this, FOUND_NAMES[i]) && partOf<Kb2::Label>(this, TOTAL_NAMES[i]);
    if (!m_Complete)
        Kb2::debugPrintf("Scrapbook: the description lacks the close button or a count label\n");
    if (m_CloseButton) {
        m_CloseButton->setAnchorPointKind(0);
        m_CloseButton->setCommand(CLOSE_VIA_BUTTON);
        // Kept off until the DelayScrapbookCloseButtonEnabled step that loadResources schedules
        // turns it on.
        m_CloseButton->setEnabled(false);
        m_CloseButton->setVisible(false);
    }
}

DialogScrapbook::~DialogScrapbook() = default;

Kb2::BaseObject* DialogScrapbook::create(Kb2::AbstractProperty* description)
{
    return new DialogScrapbook(Kb2::asNode(description));
}

Kb2::Label* DialogScrapbook::foundLabel(int counter) const
{
    // The accessors return null outside their range. Counters, slots and collectables count from
    // 0; pages, bonus keys and appendix titles count from 1.
    return counter >= 0 && counter < COUNTERS ? m_FoundCountLabels[counter].get() : nullptr;
}

Kb2::Label* DialogScrapbook::totalLabel(int counter) const
{
    return counter >= 0 && counter < COUNTERS ? m_TotalCountLabels[counter].get() : nullptr;
}

Keepsake* DialogScrapbook::pageKeepsake(int slot) const
{
    return slot >= 0 && slot < SLOTS ? m_PageKeepsakes[slot].get() : nullptr;
}

Keepsake* DialogScrapbook::silhouette(int slot) const
{
    return slot >= 0 && slot < SLOTS ? m_KeepsakeSilhouettes[slot].get() : nullptr;
}

Kb2::Sprite* DialogScrapbook::completionStar(int slot) const
{
    return slot >= 0 && slot < SLOTS ? m_CompletionStars[slot].get() : nullptr;
}

Kb2::Sprite* DialogScrapbook::bonusKey(int n) const
{
    return n >= 1 && n <= BONUS_KEYS ? m_BonusKeys[n - 1].get() : nullptr;
}

Kb2::OneFrameButton* DialogScrapbook::collectableButton(int i) const
{
    return i >= 0 && i < COLLECTABLES ? m_CollectableButtons[i].get() : nullptr;
}

Kb2::Button* DialogScrapbook::rightTab(int page) const
{
    return page >= 1 && page <= PAGES ? m_RightTabs[page - 1].get() : nullptr;
}

Kb2::Button* DialogScrapbook::leftTab(int page) const
{
    return page >= 1 && page <= PAGES ? m_LeftTabs[page - 1].get() : nullptr;
}

Kb2::Sprite* DialogScrapbook::pageIcon(int page) const
{
    return page >= 1 && page <= PAGES ? m_PageIconButtons[page - 1].get() : nullptr;
}

Kb2::Label* DialogScrapbook::appendixTitle(int index) const
{
    return index >= 1 && index <= 4 ? m_AppendixTitles[index - 1].get() : nullptr;
}

Kb2::Point_t<float> DialogScrapbook::keepsakeSlot(int page, int slot) const
{
    // Out of range gives the origin rather than failing; page and slot count from 1.
    if (page < 1 || page > LOCATIONS || slot < 1 || slot > SLOTS)
        return Kb2::Point_t<float>(0.0f, 0.0f);
    return m_KeepsakeSlotPos[page - 1][slot - 1];
}

int32_t DialogScrapbook::selectedKeepsake() const
{
    // The first selected slot, or -1 when none is selected.
    for (int i = 0; i < SLOTS; ++i) {
        if (m_PageKeepsakes[i] && m_PageKeepsakes[i]->isSelected())
            return i;
    }
    return -1;
}

int32_t DialogScrapbook::medalFrame(int32_t score)
{
    // The medal frame: 15 or more gives 2, 13 and 14 give 1, and anything lower gives 0, so a
    // score of 12 shows frame 0.
    if (score >= 15)
        return 2;
    if (score >= 13)
        return 1;
    return 0;
}

int32_t DialogScrapbook::pageFromCommand(const std::string& command)
{
    // An empty command opens page 1.
    if (command.empty())
        return 1;
    std::string number;
    // A command starting with 't' is read from its fifth character on. Any other command is read
    // by its last character alone, so it can name only a one-digit page. Example: a command ending
    // in "4" gives page 4.
    if (command[0] == 't')
        number = command.size() > 4 ? command.substr(4, command.size() == 5 ? 6 : 7) : std::string();
    else
        number = command.substr(command.size() - 1);
    // The command comes from data: a page outside the book is clamped.
    return clampPage(Kb2::stringToInt(number));
}

int32_t DialogScrapbook::fadeDelay(float x) const
{
    // The pages split at x 300. Direction 0, a forward turn, fades the left side's parts after 275
    // and the right side's after 150; direction 1 swaps the two; any other direction gives -1.
    const bool left = x < 300.0f;
    if (m_FlipDirection == 0)
        return left ? 275 : 150;
    if (m_FlipDirection == 1)
        return left ? 150 : 275;
    return -1;
}

// --- Scripts ----------------------------------------------------------------

void DialogScrapbook::callScript(const char* name)
{
    // Every call is recorded in m_ScriptCalls, even when no script host runs it.
    m_ScriptCalls.push_back(name);
    if (Kb2::Lua* lua = Kb2::Lua::getInstance())
        lua->call0(name);
}

void DialogScrapbook::callScript(const char* name, Kb2::GameNode* node)
{
    m_ScriptCalls.push_back(name);
    if (Kb2::Lua* lua = Kb2::Lua::getInstance())
        lua->call1(name, Kb2::LuaValue(node));
}

void DialogScrapbook::callScript(const char* name, Kb2::GameNode* node, Kb2::GameNode* second)
{
    m_ScriptCalls.push_back(name);
    if (Kb2::Lua* lua = Kb2::Lua::getInstance())
        lua->call2(name, Kb2::LuaValue(node), Kb2::LuaValue(second));
}

void DialogScrapbook::delayCommand(const char* script, const char* command, Kb2::GameNode* second)
{
    // With a script host, only the named script runs here, and it is given this dialog and the
    // optional node. The command itself is not handled on this path.
    if (Kb2::Lua::getInstance()) {
        if (second)
            callScript(script, this, second);
        else
            callScript(script, this);
        return;
    }
    // No script host: the answer comes at once.
    m_ScriptCalls.push_back(script);
    onCommand(command, nullptr);
}

void DialogScrapbook::showNode(Kb2::Sprite* node)
{
    if (!node)
        return;
    // The fade script gets the delay that fadeDelay gives for the node's x, then the node itself.
    if (Kb2::Lua* lua = Kb2::Lua::getInstance()) {
        lua->call2("fadeInOnScrapbook", Kb2::LuaValue(static_cast<double>(fadeDelay(node->x()))), Kb2::LuaValue(node));
        return;
    }
    node->setVisible(true);
}

void DialogScrapbook::hideNode(Kb2::Sprite* node)
{
    if (!node)
        return;
    if (Kb2::Lua* lua = Kb2::Lua::getInstance()) {
        lua->call2("fadeOutOnScrapbook", Kb2::LuaValue(static_cast<double>(fadeDelay(node->x()))),
                   Kb2::LuaValue(node));
        return;
    }
    node->setVisible(false);
}

void DialogScrapbook::beforeFlip(Kb2::GameNode* node)
{
    // The node goes just under the turning leaf, so the leaf covers it. While the leaf is not in
    // the tree, the node is only added to the dialog.
    if (node && m_PageFlip && m_PageFlip->parent())
        Kb2::GameNode::moveBehind(node, m_PageFlip.get());
    else if (node)
        Kb2::GameNode::addChild(node, this);
}

void DialogScrapbook::afterFlip(Kb2::GameNode* node)
{
    // The node goes just over the leaf, so it is drawn above the turning page.
    if (node && m_PageFlip && m_PageFlip->parent())
        Kb2::GameNode::moveInFrontOf(node, m_PageFlip.get());
    else if (node)
        Kb2::GameNode::addChild(node, this);
}

void DialogScrapbook::onTop(Kb2::GameNode* node)
{
    // stackTabsAndEdges relies on the order of these calls: a node added later stands over one
    // added earlier.
    if (node)
        Kb2::GameNode::addChild(node, this);
}

// --- Showing, closing and commands ------------------------------------------

void DialogScrapbook::loadResources()
{
    DialogVellumore5::loadResources();
    // The leaf must exist before the first page update, because beforeFlip and afterFlip place
    // parts against it.
    createPageFlip();
    // Forced, so the first page is built although the page did not change. Not animated, so no
    // turn sound or flip script runs.
    updatePage(true, false);
    // The finished story's attic opens with the book too; its close button
    // comes as always, or the player could never leave the book.
    delayCommand("delayScrapbookCloseButtonEnabled", "DelayScrapbookCloseButtonEnabled", nullptr);
}

void DialogScrapbook::deactivate()
{
    if (m_CloseButton) {
        // Pending input is dropped and the button is disabled, so it cannot fire while the book is
        // leaving.
        m_CloseButton->resetInput();
        m_CloseButton->setEnabled(false);
    }
    hidePageContents();
    DialogVellumore5::deactivate();
}

void DialogScrapbook::close(const std::string& command)
{
    // Keeps this dialog alive while removeDialog may drop the scene's reference to it.
    Kb2::SmartPtr<DialogScrapbook> keep(this);
    // Every close but the close button's counts as closing to play.
    g_ClosingForPlay = command != CLOSE_VIA_BUTTON;
    // Only CloseScrapbook_NoButtonUpdate tells the attic not to update its buttons.
    SceneAttic::onScrapbookClosed(command != "CloseScrapbook_NoButtonUpdate");
    SceneAttic::hideScrapbook();
    // The scene that holds the book, not the one a running transition
    // leads to.
    Kb2::Scene* scene = owningScene();
    // The owning scene was taken before fadeOut, so the dialog is removed from the scene that
    // holds it.
    fadeOut();
    if (scene)
        scene->removeDialog(this);
}

void DialogScrapbook::onCommand(const std::string& command, Kb2::BaseObject*)
{
    // Three commands close the book. The others are delayed steps, sent back by a script after its
    // wait or handled at once by delayCommand.
    if (command == CLOSE_VIA_BUTTON || command == "CloseScrapbook" || command == "CloseScrapbook_NoButtonUpdate") {
        close(command);
    } else if (command == "DelayUpdateScrapbookTitleAndIcon") {
        showTitleAndIcon();
    } else if (command == "DelayScrapbookPageIcon") {
        if (m_PageIcon) {
            // The icon for the clamped current page, e.g. ICON_3 on page 3.
            Kb2::SmartPtr<Kb2::Image> icon = dialogImage("ICON_" + Kb2::intToString(clampPage(g_ScrapbookPage)));
            m_PageIcon->setImage(icon.get());
            onTop(m_PageIcon.get());
            m_PageIcon->setVisible(true);
            // The title and its place follow the icon's width.
            placeTitleAndIcon();
        }
    } else if (command == "DelayScrapbookPageTitle") {
        if (m_PageTitle) {
            m_PageTitle->setText(m_PageTitleText);
            onTop(m_PageTitle.get());
            m_PageTitle->updateLayout();
            m_PageTitle->setVisible(true);
            // Placed again for this page's title: placed at the turn, the
            // pair stood where the previous page's title put it.
            placeTitleAndIcon();
        }
    } else if (command == "OpenTrophyRoom") {
        // Changes scene without closing the book here; onTrophyRoomClicked closes it first.
        HubSupport::changeScene("SCENE_TROPHY", "scenetrophy", false);
    } else if (command == "DelayScrapbookCloseButtonEnabled") {
        if (m_CloseButton) {
            m_CloseButton->setEnabled(true);
            m_CloseButton->setVisible(true);
        }
    }
}

void DialogScrapbook::onTurnToPageClicked(Kb2::BaseObject* target, Kb2::BaseObject* caller)
{
    // A static callback: target must be the book and caller the clicked tab or icon. Any other
    // pair is ignored.
    DialogScrapbook* book = dynamic_cast<DialogScrapbook*>(target);
    Kb2::Sprite* button = dynamic_cast<Kb2::Sprite*>(caller);
    if (!book || !button)
        return;
    Kb2::SmartPtr<DialogScrapbook> keep(book);
    // The previous page is stored before the new one, so updatePage can tell which way the book
    // turns.
    g_ScrapbookPreviousPage = g_ScrapbookPage;
    g_ScrapbookPage = pageFromCommand(button->command());
    // Not forced, so a click naming the current page only refreshes the bindings and changes
    // nothing on the page.
    book->updatePage(false, true);
}

void DialogScrapbook::onTrophyRoomClicked(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    DialogScrapbook* book = dynamic_cast<DialogScrapbook*>(target);
    if (!book)
        return;
    Kb2::SmartPtr<DialogScrapbook> keep(book);
    // The same closing steps as close, without setting g_ClosingForPlay, followed by the trophy
    // scene.
    SceneAttic::hideScrapbook();
    SceneAttic::onScrapbookClosed(false);
    Kb2::Scene* scene = book->owningScene();
    book->fadeOut();
    if (scene)
        scene->removeDialog(book);
    HubSupport::changeScene("SCENE_TROPHY", "scenetrophy", false);
}

// --- The page update --------------------------------------------------------

void DialogScrapbook::updatePage(bool force, bool animate)
{
    // The page may come from a round's end or from data: only the book's.
    g_ScrapbookPage = clampPage(g_ScrapbookPage);
    // Clamped to 0 rather than 1, since 0 stands for no previous page.
    g_ScrapbookPreviousPage = std::min(std::max(g_ScrapbookPreviousPage, 0), static_cast<int32_t>(PAGES));
    const int32_t page = g_ScrapbookPage;
    const int32_t previous = g_ScrapbookPreviousPage;
    // changed decides whether the contents below are rebuilt; the bindings run either way.
    const bool changed = previous != page || force;
    g_ScrapbookFlipLow = std::min(previous, page);
    g_ScrapbookFlipHigh = std::max(previous, page);

    // Only an animated turn between two real pages plays the sound and a flip script. Example: 5
    // to 2 calls flipLeftPage and sets direction 1.
    if (previous != 0 && previous != page && animate) {
        if (Kb2::iSceneSoundPlayer* player = Kb2::iSceneSoundPlayer::installed()) {
            Kb2::SmartPtr<Kb2::BaseObject> sound(player->findSound("SFX_PAGE_TURN", SECTION));
            if (sound)
                player->playSound(sound.get());
        }
        if (previous < page) {
            callScript("flipRightPage");
            m_FlipDirection = 0;
        } else {
            callScript("flipLeftPage");
            m_FlipDirection = 1;
        }
        // Recorded as reached, so a later update with no click does not turn the page again.
        g_ScrapbookPreviousPage = page;
    }

    // Each of these returns at once after its first successful run, so later updates reuse the
    // same parts.
    bindTabs();
    bindPageIcons();
    attachPageEdges();
    findPageSeparators();
    createTitleLabel();
    createIconSprite();
    ensureCollectablePreview();
    if (!changed)
        return;

    // A selection belongs to the page it was made on.
    for (const Kb2::SmartPtr<Keepsake>& keepsake : m_PageKeepsakes) {
        if (keepsake)
            keepsake->setSelected(false);
    }
    hidePageContents();
    fadeInSeparators();
    // On a forward turn (direction 0), the title and icon wait for the script's delay; otherwise
    // they are set now.
    if (animate && m_FlipDirection == 0)
        delayCommand("delayUpdateScrapbookTitleAndIcon", "DelayUpdateScrapbookTitleAndIcon", nullptr);
    else
        showTitleAndIcon();
    fadeInPageIcons();
    showTabsAndIcons();
    stackTabsAndEdges();

    // The appendix and a location page show different parts; hidePageContents has already hidden
    // both sets.
    if (page == APPENDIX) {
        createBonusKeys();
        createCollectableButtons();
        buildAppendixTitles();
        fadeInBonusKeys();
        showTotals();
        fadeInCollectablesPictures();
        refreshAppendixTitles();
        fadeInTrophyRoomButton();
    } else {
        loadLayoutPositions();
        readRoundResults();
        buildPageKeepsakes();
        buildKeepsakeSilhouettes();
        createCompletionStars();
        findCountLabels();
        fadeInKeepsakes();
        fadeInSilhouettes();
        showLocationCounts();
        fadeInCollectablesPictures();
        refreshAppendixTitles();
        fadeInCompletionStars();
    }
    refreshAppendixTitles();

    // The attic's play buttons are reset to the browsing state after every update.
    if (SceneAttic* hub = attic())
        hub->updatePlayButtons(ATTIC_BUTTONS_SCRAPBOOK);
}

void DialogScrapbook::createPageFlip()
{
    // The leaf is created once, hidden, at 40 left of the dialog's origin, and registered so the
    // turn scripts can reach it.
    if (!m_PageFlip) {
        Kb2::SmartPtr<Kb2::Image> flip = dialogImage("PAGE_FLIP");
        m_PageFlip = new Kb2::Sprite(-40.0f, 0.0f, flip.get());
        m_PageFlip->setName("PAGE_FLIP");
        m_PageFlip->setVisible(false);
        // The page-turn scripts find the leaf by this name.
        if (Kb2::iSceneScriptHost* host = Kb2::iSceneScriptHost::installed())
            host->setGlobalNode("scrapbookPageFlip", m_PageFlip.get());
    }
    // Added again on every call, so the leaf is in the dialog's tree when beforeFlip and afterFlip
    // test its parent.
    Kb2::GameNode::addChild(m_PageFlip.get(), this);
}

void DialogScrapbook::bindTabs()
{
    // Done once the first page's right tab is bound.
    if (m_RightTabs[0])
        return;
    for (int i = PAGES - 1; i >= 0; --i) {
        const std::string n = Kb2::intToString(i + 1);
        // The last page's tabs use the SHORT names and the others the plain ones, e.g.
        // BUTTON_TAB_RIGHT_3 for page 3.
        const std::string right = i == PAGES - 1 ? "BUTTON_TAB_RIGHT_SHORT_" + n : "BUTTON_TAB_RIGHT_" + n;
        const std::string left = i == PAGES - 1 ? "BUTTON_TAB_LEFT_SHORT_" + n : "BUTTON_TAB_LEFT_" + n;
        for (const std::string* name : {&right, &left}) {
            Kb2::Button* tab = partOf<Kb2::Button>(this, *name);
            if (!tab)
                continue;
            // Both tabs of a page share onTurnToPageClicked. The page comes from the tab's
            // command, not from its name.
            bindComponent(*name, this, &DialogScrapbook::onTurnToPageClicked);
            tab->setThreshold(0.9f);
            (name == &right ? m_RightTabs : m_LeftTabs)[i] = tab;
        }
    }
}

void DialogScrapbook::bindPageIcons()
{
    // Done once the first page's icon is bound.
    if (m_PageIconButtons[0])
        return;
    for (int n = 1; n <= PAGES; ++n) {
        const std::string name = "ICON_" + Kb2::intToString(n);
        if (Kb2::Sprite* icon = partOf<Kb2::Sprite>(this, name)) {
            // Icons turn pages the same way tabs do.
            bindComponent(name, this, &DialogScrapbook::onTurnToPageClicked);
            m_PageIconButtons[n - 1] = icon;
        }
    }
}

void DialogScrapbook::attachPageEdges()
{
    // Done once. An edge missing from the description stays null and is skipped everywhere.
    if (m_PageEdgeLeft)
        return;
    m_PageEdgeLeft = partOf<Kb2::Sprite>(this, "PAGE_EDGE_LEFT");
    m_PageEdgeRight = partOf<Kb2::Sprite>(this, "PAGE_EDGE_RIGHT");
    for (Kb2::Sprite* edge : {m_PageEdgeLeft.get(), m_PageEdgeRight.get()}) {
        if (!edge)
            continue;
        edge->setVisible(true);
        // An edge can be moved in front of the dialog only while the dialog is in a tree.
        if (parent())
            Kb2::GameNode::moveInFrontOf(edge, this);
    }
}

void DialogScrapbook::findPageSeparators()
{
    // Done once the first separator is found.
    if (m_PageSeparators[0])
        return;
    for (int i = 0; i < SEPARATORS; ++i) {
        // Separator names count from 0 but their position keys count from 1, so PAGE_SEPARATOR_0
        // is placed at APPENDIX_PAGE_SEP_1_X and _Y.
        Kb2::Sprite* separator = partOf<Kb2::Sprite>(this, "PAGE_SEPARATOR_" + Kb2::intToString(i));
        if (!separator)
            continue;
        m_PageSeparators[i] = separator;
        beforeFlip(separator);
        const std::string key = "APPENDIX_PAGE_SEP_" + Kb2::intToString(i + 1);
        separator->setPosition(HubSupport::number(key + "_X"), HubSupport::number(key + "_Y"));
        // Hidden until fadeInSeparators picks the separators for the page.
        separator->setVisible(false);
    }
}

void DialogScrapbook::ensureCollectablePreview()
{
    if (m_CollectablePreview)
        return;
    // Created without an image; showCollectable gives it one when a picture is clicked.
    m_CollectablePreview = new Kb2::Sprite(0.0f, 0.0f, nullptr);
    onTop(m_CollectablePreview.get());
    m_CollectablePreview->setVisible(false);
}

// --- Title, icon, tabs ------------------------------------------------------

void DialogScrapbook::createTitleLabel()
{
    if (m_PageTitle)
        return;
    // The title font comes from the attic's section, not the book's.
    Kb2::Font* font = HubSupport::font("TITLE_FONT", "sceneattic");
    m_PageTitle = new Kb2::Label(font, 0.0f, 0.0f, 200.0f, 30.0f, Kb2::Label::WRAP_AUTOWIDTH);
    m_PageTitle->setAnchorPointKind(0);
    m_PageTitle->setVisible(false);
    onTop(m_PageTitle.get());
}

void DialogScrapbook::createIconSprite()
{
    if (m_PageIcon)
        return;
    Kb2::Sprite* component = pageIcon(clampPage(g_ScrapbookPage));
    // Starts with the current page's icon image, or none, at 900, 900 until placeTitleAndIcon
    // moves it.
    m_PageIcon = new Kb2::Sprite(900.0f, 900.0f, component ? component->image() : nullptr);
    m_PageIcon->setVisible(false);
    onTop(m_PageIcon.get());
}

void DialogScrapbook::placeTitleAndIcon()
{
    if (!m_PageTitle || !m_PageIcon)
        return;
    // The layout is updated first, so the width matches the current text.
    m_PageTitle->updateLayout();
    // Icon and title together over the left page; the icon pictures are
    // drawn with the gap before the title on their right.
    const float titleWidth = m_PageTitle->width();
    const float iconWidth = m_PageIcon->width();
    // Centres the title's width plus 43 around x 170. Example: a title 100 wide gives x0 = 170 −
    // 71.5 = 98.5, so the icon is at 100.5 and the title at 100.5 plus the icon's width.
    const float x0 = 170.0f - (titleWidth + 43.0f) / 2.0f;
    m_PageIcon->setPosition(x0 + 2.0f, 10.0f);
    m_PageTitle->setPosition(x0 + iconWidth + 2.0f, 9.0f);
}

void DialogScrapbook::updatePageTitle()
{
    const int32_t page = clampPage(g_ScrapbookPage);
    // Page 3 reads the text key "3_LOCATION_NAME"; the appendix reads "APPENDIX".
    const std::string key = page == APPENDIX ? std::string("APPENDIX") : Kb2::intToString(page) + "_LOCATION_NAME";
    m_PageTitleText = Kb2::UTF8String(HubSupport::text(key));
    // On a forward turn the text is only kept in m_PageTitleText; the DelayScrapbookPageTitle step
    // shows it later.
    if (m_FlipDirection == 0) {
        delayCommand("delayScrapbookPageTitle", "DelayScrapbookPageTitle", m_PageTitle.get());
        return;
    }
    m_PageTitle->setText(m_PageTitleText);
    // Put under the leaf and faded in, so a backward turn uncovers it.
    beforeFlip(m_PageTitle.get());
    m_PageTitle->updateLayout();
    showNode(m_PageTitle.get());
}

void DialogScrapbook::updatePageIcon()
{
    // As with the title, a forward turn leaves the icon to the DelayScrapbookPageIcon step.
    if (m_FlipDirection == 0) {
        delayCommand("delayScrapbookPageIcon", "DelayScrapbookPageIcon", m_PageIcon.get());
        return;
    }
    Kb2::SmartPtr<Kb2::Image> icon = dialogImage("ICON_" + Kb2::intToString(clampPage(g_ScrapbookPage)));
    m_PageIcon->setImage(icon.get());
    beforeFlip(m_PageIcon.get());
    showNode(m_PageIcon.get());
}

void DialogScrapbook::showTitleAndIcon()
{
    if (!m_PageTitle || !m_PageIcon)
        return;
    updatePageTitle();
    updatePageIcon();
    // Placed after both parts are set; the delayed steps place the pair again once their part
    // arrives.
    placeTitleAndIcon();
}

void DialogScrapbook::fadeInPageIcons()
{
    // Starts at page 2: placePageIcon keeps page 1's icon visible instead.
    for (int n = 2; n <= PAGES; ++n) {
        if (Kb2::Sprite* icon = pageIcon(n)) {
            if (g_ScrapbookFlipLow < n && n <= g_ScrapbookFlipHigh)
                showNode(icon);
        }
    }
}

void DialogScrapbook::showTabsAndIcons()
{
    const Vellumore5Player* player = HubSupport::currentPlayer();
    const int32_t p = clampPage(g_ScrapbookPage);
    // Tabs from the first page to the current one show on the left and later ones on the right.
    // Example: on page 3, tabs 1 to 3 show left and 4 onward show right.
    for (int n = PAGES; n >= 1; --n) {
        Kb2::Button* right = rightTab(n);
        Kb2::Button* left = leftTab(n);
        Kb2::Sprite* icon = pageIcon(n);
        Kb2::Button* shown = n <= p ? left : right;
        Kb2::Button* hidden = n <= p ? right : left;
        // Every tab starts disabled with its icon dimmed; only the appendix and pages with an
        // earned round are opened again.
        if (hidden)
            hidden->setVisible(false);
        if (shown)
            shown->setEnabled(false);
        if (icon)
            icon->setAlpha(DIMMED_ICON_ALPHA);
        if (n == APPENDIX || anyEarned(player, n)) {
            if (shown)
                shown->setEnabled(true);
            if (icon)
                icon->setAlpha(1.0f);
        }
        if (shown) {
            if (g_ScrapbookFlipLow < n && n <= g_ScrapbookFlipHigh)
                showNode(shown);
            else
                shown->setVisible(true);
        }
        placePageIcon(n);
    }
    // The current page's own tab is disabled, since turning to it would change nothing.
    if (Kb2::Button* current = leftTab(p))
        current->setEnabled(false);
}

void DialogScrapbook::placePageIcon(int n)
{
    Kb2::Sprite* icon = pageIcon(n);
    if (!icon)
        return;
    const int32_t p = clampPage(g_ScrapbookPage);
    Kb2::Button* left = leftTab(n);
    Kb2::Button* right = rightTab(n);
    const float wI = icon->width();
    const float hI = icon->height();
    const float wL = left ? left->width() : 0.0f;
    const float hL = left ? left->height() : 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    // A location icon sits on its right tab for pages past the current one (page 1 excepted).
    // Otherwise it sits on its left tab when the icon is more than 10 narrower than that tab. A
    // left tab taller than the icon sets y to the tab's top less 1.
    if (n < APPENDIX) {
        if (hL > hI && left)
            y = left->y() - 1.0f;
        if (n > p && n != 1) {
            if (right)
                x = right->x() + 7.0f + (wL - wI) / 3.0f;
        } else if (wI + 10.0f < wL && left) {
            x = left->x() + 6.0f;
        }
    } else if (p < APPENDIX) {
        if (right) {
            x = right->x() + 13.0f;
            y = right->y() - 7.0f;
        }
    } else if (left) {
        x = left->x() + 13.0f - 7.0f;
        y = left->y() - 5.0f - 2.0f;
    }
    // 4 is added in every case, so an icon with no tab to follow lands at 0, 4.
    icon->setPosition(x, y + 4.0f);
    if (g_ScrapbookFlipLow < n && n <= g_ScrapbookFlipHigh) {
        showNode(icon);
    } else {
        onTop(icon);
        icon->setVisible(true);
    }
    // Page 1's icon stays visible on every page.
    if (Kb2::Sprite* first = pageIcon(1))
        first->setVisible(true);
}

void DialogScrapbook::stackTabsAndEdges()
{
    const int32_t p = clampPage(g_ScrapbookPage);
    // The stack is built from the bottom: far right tabs, the right edge, the next page's tab, the
    // left tabs, the left edge, then the current tab and icons. So the current and next tabs stand
    // over the edges and the others beneath them.
    for (int n = PAGES; n >= p + 2; --n) {
        onTop(rightTab(n));
        onTop(pageIcon(n));
    }
    if (m_PageEdgeRight) {
        onTop(m_PageEdgeRight.get());
        m_PageEdgeRight->setVisible(true);
    }
    // The last page has no next page.
    if (p < PAGES) {
        onTop(rightTab(p + 1));
        onTop(pageIcon(p + 1));
    }
    for (int n = 2; n <= PAGES; ++n) {
        onTop(leftTab(n));
        onTop(pageIcon(n));
    }
    if (m_PageEdgeLeft) {
        onTop(m_PageEdgeLeft.get());
        m_PageEdgeLeft->setVisible(true);
    }
    onTop(leftTab(p));
    onTop(pageIcon(p));
    onTop(pageIcon(1));
    // The close button sits on the right-hand page edge: it is drawn whole,
    // over the edge.
    onTop(m_CloseButton.get());
}

void DialogScrapbook::fadeInSeparators()
{
    // Location pages show only separator 6; the appendix shows separators 0 to 5.
    if (clampPage(g_ScrapbookPage) != APPENDIX) {
        if (m_PageSeparators[6]) {
            beforeFlip(m_PageSeparators[6].get());
            showNode(m_PageSeparators[6].get());
        }
        return;
    }
    for (int i = 0; i < 6; ++i) {
        if (m_PageSeparators[i]) {
            beforeFlip(m_PageSeparators[i].get());
            showNode(m_PageSeparators[i].get());
        }
    }
}

void DialogScrapbook::fadeOutSeparators()
{
    for (const Kb2::SmartPtr<Kb2::Sprite>& separator : m_PageSeparators)
        hideNode(separator.get());
}

void DialogScrapbook::hidePageContents()
{
    // Stars, tabs and icons vanish at once. The title, icon, counts and appendix parts go through
    // hideNode and may fade.
    for (const Kb2::SmartPtr<Kb2::Sprite>& star : m_CompletionStars) {
        if (star)
            star->setVisible(false);
    }
    for (int n = 1; n <= PAGES; ++n) {
        if (Kb2::Button* tab = rightTab(n))
            tab->setVisible(false);
        // Page 1's icon is left as it is.
        if (n >= 2) {
            if (Kb2::Sprite* icon = pageIcon(n))
                icon->setVisible(false);
        }
    }
    hideNode(m_PageTitle.get());
    hideNode(m_PageIcon.get());
    for (int i = 0; i < SLOTS; ++i) {
        if (m_PageKeepsakes[i])
            m_PageKeepsakes[i]->setVisible(false);
        if (m_KeepsakeSilhouettes[i])
            m_KeepsakeSilhouettes[i]->setVisible(false);
        // The shown flag is cleared with the visibility; fadeInKeepsakes sets it again only for
        // earned rounds.
        if (m_PageKeepsakes[i])
            m_PageKeepsakes[i]->setShown(false);
    }
    fadeOutCounts();
    fadeOutCollectablesPictures();
    fadeOutAppendixTitles();
    if (m_PageEdgeLeft)
        m_PageEdgeLeft->setVisible(false);
    if (m_PageEdgeRight)
        m_PageEdgeRight->setVisible(false);
    fadeOutSeparators();
    fadeOutBonusKeys();
    fadeOutTrophyRoomButton();
    fadeOutCollectables();
    if (m_CollectablePreview && m_CollectablePreview->isVisible())
        m_CollectablePreview->setVisible(false);
}

// --- Counts and the appendix ------------------------------------------------

void DialogScrapbook::loadLayoutPositions()
{
    // Every page's positions are read on each location update. Keys are absolute and are made
    // relative to the dialog by subtracting DIALOG_X and DIALOG_Y. Example: page 3, slot 2 reads
    // KEEPSAKE_LOCATION_3_2_X and STAR_LOCATION_3_2_X.
    for (int p = 1; p <= LOCATIONS; ++p) {
        for (int s = 1; s <= SLOTS; ++s) {
            const std::string tail = Kb2::intToString(p) + "_" + Kb2::intToString(s);
            m_KeepsakeSlotPos[p - 1][s - 1] =
                Kb2::Point_t<float>(HubSupport::number("KEEPSAKE_LOCATION_" + tail + "_X") - DIALOG_X,
                                    HubSupport::number("KEEPSAKE_LOCATION_" + tail + "_Y") - DIALOG_Y);
            m_StarPos[p - 1][s - 1] = Kb2::Point_t<float>(HubSupport::number("STAR_LOCATION_" + tail + "_X") - DIALOG_X,
                                                          HubSupport::number("STAR_LOCATION_" + tail + "_Y") - DIALOG_Y);
        }
    }
}

void DialogScrapbook::findCountLabels()
{
    for (int i = 0; i < COUNTERS; ++i) {
        // The labels are looked up again on each call.
        m_FoundCountLabels[i] = partOf<Kb2::Label>(this, FOUND_NAMES[i]);
        m_TotalCountLabels[i] = partOf<Kb2::Label>(this, TOTAL_NAMES[i]);
        for (Kb2::Label* label : {m_FoundCountLabels[i].get(), m_TotalCountLabels[i].get()}) {
            if (label)
                label->setAnchorPointKind(1);
        }
    }
    // A fresh OF picture per counter, 15 right of and 8 below its found label, or at 0, 0 without
    // one. The previous picture is marked obsolete and replaced.
    for (int counter : {HINTS, CAMERAS, THERMOMETERS, CANS, FRAMES}) {
        Kb2::Label* found = m_FoundCountLabels[counter].get();
        Kb2::SmartPtr<Kb2::Image> of = dialogImage("OF");
        Kb2::Sprite* sprite =
            new Kb2::Sprite(found ? found->x() + 15.0f : 0.0f, found ? found->y() + 8.0f : 0.0f, of.get());
        if (m_OfSprites[OF_SLOT[counter]])
            m_OfSprites[OF_SLOT[counter]]->setObsolete(true);
        m_OfSprites[OF_SLOT[counter]] = sprite;
        sprite->setVisible(false);
        onTop(sprite);
    }
}

void DialogScrapbook::showLocationCounts()
{
    const int32_t p = clampPage(g_ScrapbookPage);
    // Nothing is shown on the appendix, whose totals come from showTotals.
    if (p > LOCATIONS)
        return;
    const Vellumore5Player* player = HubSupport::currentPlayer();
    for (int counter : {HINTS, THERMOMETERS, CAMERAS, CANS, FRAMES}) {
        Kb2::Label* found = m_FoundCountLabels[counter].get();
        Kb2::Label* total = m_TotalCountLabels[counter].get();
        if (!found || !total)
            continue;
        found->setText(Kb2::UTF8String(Kb2::intToString(foundCount(player, counter, p))));
        // Each count reads against the per-location total; for example, cans show the found number
        // over 3.
        total->setText(Kb2::UTF8String(Kb2::intToString(LOCATION_TOTAL[counter])));
        found->updateLayout();
        total->updateLayout();
    }
    fadeInCounts();
}

void DialogScrapbook::showTotals()
{
    // The labels and OF pictures are found and built again before the totals are written.
    findCountLabels();
    const Vellumore5Player* player = HubSupport::currentPlayer();
    for (int counter : {HINTS, CAMERAS, THERMOMETERS, CANS, FRAMES}) {
        Kb2::Label* found = m_FoundCountLabels[counter].get();
        Kb2::Label* total = m_TotalCountLabels[counter].get();
        if (!found || !total)
            continue;
        // Page 0 asks foundCount for the whole game; for example, hints read against 48.
        found->setText(Kb2::UTF8String(Kb2::intToString(foundCount(player, counter, 0))));
        total->setText(Kb2::UTF8String(Kb2::intToString(GAME_TOTAL[counter])));
        found->updateLayout();
        total->updateLayout();
    }
    fadeInCounts();
}

void DialogScrapbook::fadeInCounts()
{
    for (int counter : {HINTS, THERMOMETERS, CAMERAS, CANS, FRAMES}) {
        showNode(m_FoundCountLabels[counter].get());
        showNode(m_TotalCountLabels[counter].get());
        // Counts and OF pictures go under the leaf, and the cameras' total label is then moved to
        // the top.
        beforeFlip(m_FoundCountLabels[counter].get());
        if (counter == CAMERAS)
            onTop(m_TotalCountLabels[counter].get());
    }
    for (int slot : {0, 1, 2, 3, 4}) {
        showNode(m_OfSprites[slot].get());
        beforeFlip(m_OfSprites[slot].get());
    }
}

void DialogScrapbook::fadeOutCounts()
{
    // The labels are looked up first when none have been, so the fade has parts to hide.
    if (!m_FoundCountLabels[HINTS])
        findCountLabels();
    for (int i = 0; i < COUNTERS; ++i) {
        hideNode(m_FoundCountLabels[i].get());
        hideNode(m_TotalCountLabels[i].get());
        hideNode(m_OfSprites[i].get());
    }
}

void DialogScrapbook::buildAppendixTitles()
{
    for (int index = 0; index < 4; ++index) {
        // Created once; the position and text are set again on every call from the APPENDIX_KEYS
        // row.
        if (!m_AppendixTitles[index]) {
            m_AppendixTitles[index] = new Kb2::Label(HubSupport::font("FONT_APPENDIX_SUBTITLES", SECTION), 0.0f, 0.0f,
                                                     300.0f, 30.0f, Kb2::Label::WRAP_AUTOWIDTH);
            m_AppendixTitles[index]->setCharSpacing(1.0f);
        }
        Kb2::Label* title = m_AppendixTitles[index].get();
        title->setPosition(HubSupport::number(APPENDIX_KEYS[index][0]), HubSupport::number(APPENDIX_KEYS[index][1]));
        title->setText(Kb2::UTF8String(HubSupport::text(APPENDIX_KEYS[index][2])));
        title->setVisible(false);
        title->updateLayout();
        // Put over the leaf and left hidden until refreshAppendixTitles shows it.
        afterFlip(title);
    }
}

void DialogScrapbook::refreshAppendixTitles()
{
    // Rebuilt and hidden, then shown again only on the appendix page.
    buildAppendixTitles();
    fadeOutAppendixTitles();
    if (g_ScrapbookPage >= APPENDIX) {
        for (const Kb2::SmartPtr<Kb2::Label>& title : m_AppendixTitles)
            showNode(title.get());
    }
}

void DialogScrapbook::fadeOutAppendixTitles()
{
    for (const Kb2::SmartPtr<Kb2::Label>& title : m_AppendixTitles)
        hideNode(title.get());
}

void DialogScrapbook::createBonusKeys()
{
    // The keys are rebuilt on every appendix visit, and the old sprites are marked obsolete first.
    for (int n = 1; n <= BONUS_KEYS; ++n) {
        const std::string number = Kb2::intToString(n);
        Kb2::SmartPtr<Kb2::Image> key = HubSupport::image("BONUS_KEY_" + number, "sceneattic");
        if (m_BonusKeys[n - 1])
            m_BonusKeys[n - 1]->setObsolete(true);
        m_BonusKeys[n - 1] = new Kb2::Sprite(HubSupport::number("APPENDIX_KEY_" + number + "_X"),
                                             HubSupport::number("APPENDIX_KEY_" + number + "_Y"), key.get());
        m_BonusKeys[n - 1]->setVisible(false);
    }
}

void DialogScrapbook::fadeInBonusKeys()
{
    const Vellumore5Player* player = HubSupport::currentPlayer();
    for (int n = 1; n <= BONUS_KEYS; ++n) {
        Kb2::Sprite* key = m_BonusKeys[n - 1].get();
        if (!key)
            continue;
        // Key n lights once container n's bonus round is won.
        const bool completed = player && player->bonusRoundCompleted(n);
        // A bonus round not yet won leaves its key dimmed to LOCKED_KEY_ALPHA, but the key is
        // still shown.
        key->setAlpha(completed ? 1.0f : LOCKED_KEY_ALPHA);
        afterFlip(key);
        showNode(key);
    }
}

void DialogScrapbook::fadeOutBonusKeys()
{
    // There is nothing to hide before the first appendix visit.
    if (!m_BonusKeys[0])
        return;
    for (const Kb2::SmartPtr<Kb2::Sprite>& key : m_BonusKeys)
        hideNode(key.get());
}

void DialogScrapbook::createCollectableButtons()
{
    // Three rows of four: button i sits at x 362 + 64 × (i mod 4) on row i / 4. Example: i = 5
    // gives x 426 and y 163.
    static const float ROW_Y[3] = {94.0f, 163.0f, 232.0f};
    const Vellumore5Player* player = HubSupport::currentPlayer();
    for (int i = 0; i < COLLECTABLES; ++i) {
        Kb2::SmartPtr<Kb2::Image> picture = HubSupport::image("COLLECTABLE_" + HubSupport::containerCode(i + 1), "default");
        if (m_CollectableButtons[i])
            m_CollectableButtons[i]->setObsolete(true);
        Kb2::OneFrameButton* button = new Kb2::OneFrameButton(362.0f + 64.0f * (i % 4), ROW_Y[i / 4], picture.get(),
                                                              this, &DialogScrapbook::onCollectableClicked);
        m_CollectableButtons[i] = button;
        button->setScale(COLLECTABLE_SCALE);
        beforeFlip(button);
        // A collectable not yet found is dimmed and disabled; onCollectableClicked opens only
        // full-alpha, enabled buttons.
        const bool found = player && player->m_CollectableFound[i];
        button->setAlpha(found ? 1.0f : MISSING_COLLECTABLE_ALPHA);
        button->setEnabled(found);
        button->setVisible(true);
        // The command carries the 1-based number that onCollectableClicked reads back.
        button->setCommand(Kb2::intToString(i + 1));
    }
}

void DialogScrapbook::fadeOutCollectables()
{
    if (!m_CollectableButtons[0])
        return;
    for (const Kb2::SmartPtr<Kb2::OneFrameButton>& button : m_CollectableButtons)
        hideNode(button.get());
}

void DialogScrapbook::onCollectableClicked(Kb2::BaseObject* target, Kb2::BaseObject* caller)
{
    DialogScrapbook* book = dynamic_cast<DialogScrapbook*>(target);
    Kb2::Button* button = dynamic_cast<Kb2::Button*>(caller);
    if (!book || !button)
        return;
    // A click while the preview is open only closes it.
    if (book->m_CollectablePreview && book->m_CollectablePreview->isVisible()) {
        book->m_CollectablePreview->setVisible(false);
        return;
    }
    if (button->alpha() == 1.0f && button->isEnabled() && button->isVisible()) {
        // The preview shows the same COLLECTABLE_ picture as the button, chosen by the number in
        // its command.
        book->showCollectable(Kb2::stringToInt(button->command()));
        // The preview comes in as a game dialog would: the second click of
        // a double click on the picture does not take it away unseen.
        book->holdInput(fadeTime());
    }
}

void DialogScrapbook::showCollectable(int n)
{
    // Numbers outside 1 to COLLECTABLES are ignored.
    if (n < 1 || n > COLLECTABLES)
        return;
    ensureCollectablePreview();
    Kb2::SmartPtr<Kb2::Image> picture = HubSupport::image("COLLECTABLE_" + HubSupport::containerCode(n), "default");
    m_CollectablePreview->setImage(picture.get());
    m_CollectablePreview->setAnchorPointKind(0);
    // Always the same place, right of x 300, whichever picture is shown.
    m_CollectablePreview->setPosition(341.0f, 43.0f);
    onTop(m_CollectablePreview.get());
    m_CollectablePreview->setVisible(true);
    onTop(m_CollectablePreview.get());
}

void DialogScrapbook::fadeInCollectablesPictures()
{
    // Looked up on first use and kept. A missing part stays null and is skipped by the fades.
    if (!m_CollectablesPicture1)
        m_CollectablesPicture1 = partOf<Kb2::Sprite>(this, "COLLECTABLES_1");
    if (!m_CollectablesPicture2)
        m_CollectablesPicture2 = partOf<Kb2::Sprite>(this, "COLLECTABLES_2");
    for (Kb2::Sprite* picture : {m_CollectablesPicture1.get(), m_CollectablesPicture2.get()}) {
        onTop(picture);
        showNode(picture);
    }
}

void DialogScrapbook::fadeOutCollectablesPictures()
{
    if (!m_CollectablesPicture1)
        m_CollectablesPicture1 = partOf<Kb2::Sprite>(this, "COLLECTABLES_1");
    if (!m_CollectablesPicture2)
        m_CollectablesPicture2 = partOf<Kb2::Sprite>(this, "COLLECTABLES_2");
    hideNode(m_CollectablesPicture1.get());
    hideNode(m_CollectablesPicture2.get());
}

void DialogScrapbook::fadeInTrophyRoomButton()
{
    // Created once at 126, 403; a click reaches onTrophyRoomClicked.
    if (!m_TrophyRoomButton) {
        Kb2::SmartPtr<Kb2::Image> picture = dialogImage("BUTTON_TROPHY_SCRAPBOOK");
        m_TrophyRoomButton = new Kb2::OneFrameButton(126.0f, 403.0f, picture.get(), this,
                                                     &DialogScrapbook::onTrophyRoomClicked);
        m_TrophyRoomButton->setCommand("Open trophy room");
        beforeFlip(m_TrophyRoomButton.get());
    }
    onTop(m_TrophyRoomButton.get());
    showNode(m_TrophyRoomButton.get());
}

void DialogScrapbook::fadeOutTrophyRoomButton()
{
    hideNode(m_TrophyRoomButton.get());
}

// --- Keepsakes --------------------------------------------------------------

void DialogScrapbook::readRoundResults()
{
    const Vellumore5Player* player = HubSupport::currentPlayer();
    const int32_t p = clampPage(g_ScrapbookPage);
    // Slot r − 1 holds round r of the current page. A round counts as earned at 10 points or more,
    // the same bar anyEarned uses.
    for (int r = 1; r <= SLOTS; ++r) {
        const int32_t score = player ? player->roundScore(p, r) : 0;
        m_RoundResults[r - 1] = RoundResult{score >= 10, score};
    }
}

void DialogScrapbook::buildPageKeepsakes()
{
    const int32_t p = clampPage(g_ScrapbookPage);
    // The page's container code names the pictures: round r uses KEEPSAKE_<code>_<r>.
    const std::string code = HubSupport::containerCode(p);
    for (int r = 1; r <= SLOTS; ++r) {
        const int i = r - 1;
        // Keepsakes are created once and get the new page's picture, place, round and container on
        // each update.
        if (!m_PageKeepsakes[i])
            m_PageKeepsakes[i] = new Keepsake();
        Keepsake* keepsake = m_PageKeepsakes[i].get();
        const std::string name = "KEEPSAKE_" + code + "_" + Kb2::intToString(r);
        Kb2::SmartPtr<Kb2::Image> picture = HubSupport::image(name, "sceneattic");
        keepsake->setImage(picture.get());
        keepsake->setPosition(m_KeepsakeSlotPos[p - 1][i].x, m_KeepsakeSlotPos[p - 1][i].y);
        keepsake->setRoundNumber(r);
        keepsake->setContainer(Kb2::UTF8String(code));
        keepsake->setName(name);
        beforeFlip(keepsake);
    }
}

void DialogScrapbook::buildKeepsakeSilhouettes()
{
    const int32_t p = clampPage(g_ScrapbookPage);
    const std::string code = HubSupport::containerCode(p);
    for (int r = 1; r <= SLOTS; ++r) {
        const int i = r - 1;
        if (!m_KeepsakeSilhouettes[i])
            m_KeepsakeSilhouettes[i] = new Keepsake();
        Keepsake* shadow = m_KeepsakeSilhouettes[i].get();
        // Must run after buildPageKeepsakes, whose pictures give the outline.
        Kb2::Image* original = m_PageKeepsakes[i] ? m_PageKeepsakes[i]->image() : nullptr;
        Kb2::ImageFrame* shape = Kb2::firstFrame(original);
        Kb2::SmartPtr<Kb2::Image> flat;
        // A keepsake without a picture, or with an empty first frame, leaves its silhouette with
        // no image.
        if (shape && shape->width > 0 && shape->height > 0)
            flat = Kb2::createEmpty(shape->width, shape->height);
        if (Kb2::ImageFrame* target = Kb2::firstFrame(flat.get())) {
            // A flat brown shape of the keepsake's outline.
            Kb2::fillChannels(target, target->width, target->height,
                              Kb2::CHANNEL_RED | Kb2::CHANNEL_GREEN | Kb2::CHANNEL_BLUE);
            Kb2::copyChannels(shape, target, Kb2::CHANNEL_ALPHA);
        }
        shadow->setImage(flat.get());
        shadow->setPosition(m_KeepsakeSlotPos[p - 1][i].x, m_KeepsakeSlotPos[p - 1][i].y);
        shadow->setAlpha(SILHOUETTE_ALPHA);
        shadow->setRoundNumber(r);
        shadow->setContainer(Kb2::UTF8String(code));
        shadow->setName("KEEPSAKE_" + code + "_" + Kb2::intToString(r));
        beforeFlip(shadow);
    }
}

void DialogScrapbook::createCompletionStars()
{
    // Created once; medalFrame picks each star's frame when it is shown.
    if (m_CompletionStars[0])
        return;
    for (Kb2::SmartPtr<Kb2::Sprite>& star : m_CompletionStars) {
        Kb2::SmartPtr<Kb2::Image> picture = dialogImage("COMPLETION_STARS");
        star = new Kb2::Sprite(0.0f, 0.0f, picture.get());
        star->setVisible(false);
    }
}

void DialogScrapbook::fadeInKeepsakes()
{
    for (int i = 0; i < SLOTS; ++i) {
        Keepsake* keepsake = m_PageKeepsakes[i].get();
        if (!keepsake)
            continue;
        // Each slot shows either its keepsake or its silhouette, chosen by the earned flag.
        if (m_RoundResults[i].earned) {
            onTop(keepsake);
            keepsake->setShown(true);
            showNode(keepsake);
        } else {
            keepsake->setVisible(false);
        }
    }
}

void DialogScrapbook::fadeInSilhouettes()
{
    for (int i = 0; i < SLOTS; ++i) {
        Keepsake* shadow = m_KeepsakeSilhouettes[i].get();
        if (!shadow)
            continue;
        if (!m_RoundResults[i].earned) {
            onTop(shadow);
            showNode(shadow);
        } else {
            shadow->setVisible(false);
        }
    }
}

void DialogScrapbook::fadeInCompletionStars()
{
    const int32_t p = clampPage(g_ScrapbookPage);
    for (int i = 0; i < SLOTS; ++i) {
        Kb2::Sprite* star = m_CompletionStars[i].get();
        if (!star)
            continue;
        // No star below 10 points. 10 to 12 shows frame 0, 13 and 14 frame 1, and 15 and up frame
        // 2.
        if (m_RoundResults[i].score < 10) {
            star->setVisible(false);
            continue;
        }
        star->setFrame(medalFrame(m_RoundResults[i].score));
        star->setPosition(m_StarPos[p - 1][i].x, m_StarPos[p - 1][i].y);
        beforeFlip(star);
        onTop(star);
        showNode(star);
    }
}

// --- Pointer ----------------------------------------------------------------

bool DialogScrapbook::onMouseMove(Kb2::MouseMessageData* data)
{
    if (!data)
        return false;
    const float x = data->getPosition().x;
    const float y = data->getPosition().y;
    bool overAny = false;
    // Only the first keepsake under the pointer counts. Moving onto a new one moves the hover
    // there and consumes the event.
    for (int i = 0; i < SLOTS; ++i) {
        Keepsake* keepsake = m_PageKeepsakes[i].get();
        if (!keepsake || !keepsake->isInside(x, y))
            continue;
        overAny = true;
        if (i == m_HoveredKeepsake)
            continue;
        if (m_HoveredKeepsake >= 0 && m_PageKeepsakes[m_HoveredKeepsake])
            m_PageKeepsakes[m_HoveredKeepsake]->setHovered(false);
        m_HoveredKeepsake = i;
        keepsake->setHovered(true);
        return true;
    }
    // Off every keepsake, the hover is cleared on all of them.
    if (!overAny) {
        m_HoveredKeepsake = -1;
        for (const Kb2::SmartPtr<Keepsake>& keepsake : m_PageKeepsakes) {
            if (keepsake)
                keepsake->setHovered(false);
        }
        return false;
    }
    // Still over the keepsake that is hovered.
    return false;
}

bool DialogScrapbook::onMouseDown(Kb2::MouseMessageData* data)
{
    if (!data)
        return false;
    // The book may close itself below: it stays alive until the end.
    Kb2::SmartPtr<DialogScrapbook> keep(this);
    // An open preview takes the click for itself.
    if (m_CollectablePreview && m_CollectablePreview->isVisible()) {
        m_CollectablePreview->setVisible(false);
        return true;
    }
    const float x = data->getPosition().x;
    const float y = data->getPosition().y;
    for (int i = 0; i < SLOTS; ++i) {
        Keepsake* keepsake = m_PageKeepsakes[i].get();
        Kb2::Sprite* star = m_CompletionStars[i].get();
        // A keepsake is hit through its own picture or its completion star, but only while that
        // part is visible.
        const bool hit = (keepsake && keepsake->isVisible() && keepsake->isInside(x, y)) ||
                         (star && star->isVisible() && star->isInside(x, y));
        if (!hit || !keepsake)
            continue;
        // Only one keepsake is selected at a time.
        for (int other = 0; other < SLOTS; ++other) {
            if (other != i && m_PageKeepsakes[other])
                m_PageKeepsakes[other]->setSelected(false);
        }
        if (SceneAttic* hub = attic())
            hub->updatePlayButtons(ATTIC_BUTTONS_REPLAY);
        // The picked container and round go into the globals on every hit.
        g_CurrentContainerCode = keepsake->container();
        g_RoundToPlay = keepsake->roundNumber();
        // A click on the keepsake already selected replays its round. It sets the hub entry state,
        // launches the round in REPLAY_MODE, and closes the book without updating the attic's
        // buttons.
        if (keepsake->isSelected()) {
            if (Vellumore5Player* player = HubSupport::currentPlayer())
                player->m_HubEntryState = ATTIC_STAGE_REPLAY;
            SceneAttic::launchRound(keepsake->container(), keepsake->roundNumber(), REPLAY_MODE);
            onCommand("CloseScrapbook_NoButtonUpdate", nullptr);
        }
        keepsake->setSelected(true);
        return true;
    }
    // The trophy button is also tested here, besides its own callback.
    if (m_TrophyRoomButton && m_TrophyRoomButton->isVisible() && m_TrophyRoomButton->isInside(x, y))
        onCommand("OpenTrophyRoom", nullptr);
    // Clicks that hit nothing above pass to the base dialog.
    return DialogVellumore5::onMouseDown(data);
}
