/*
 * Shows, for one blitz location at a time, a best-times table beside the current player's own best
 * time; the table is either the local high-score table or a range fetched online. loadComponents
 * builds the location switches, the status label and twelve rows of place, name and time labels.
 * setUp fetches the online list's size and calls refresh, which sets the switches and sprite
 * frames from m_Level and m_Global and then fills the rows. Local rows are filled at once from
 * tableFor. Global rows are requested into m_Request, which update polls each frame and passes to
 * showGlobalRows or to the error status once it has finished. onCommand changes m_Level, m_Global
 * or m_Offset and redraws through refresh, showLocalRows or requestGlobalRows.
 */
#include "game/hub/SceneBlitzTimes.h"

#include <algorithm>
#include <cmath>

#include "engine/app/GameSettings.h"
#include "engine/app/HighScoreManager.h"
#include "engine/app/HighScoreTable.h"
#include "engine/app/OnlineHighscoreInfo.h"
#include "engine/app/OnlineHighscoreRange.h"
#include "engine/app/SettingsManager.h"
#include "engine/core/Color.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/StringConversion.h"
#include "engine/core/UTF8String.h"
#include "engine/media/Image.h"
#include "engine/scene/Button.h"
#include "engine/scene/Label.h"
#include "engine/scene/ModifierAlpha.h"
#include "engine/scene/ModifierBlink.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Switch.h"
#include "game/DialogMedium.h"
#include "game/Vellumore5GameSettings.h"
#include "game/Vellumore5Player.h"
#include "game/Vellumore5ScoreEntry.h"
#include "game/hub/HubSupport.h"
#include "game/hub/SceneBlitzMenu.h"
#include "platform/kernel32/kernel32.h"
#include "platform/winmm/winmm.h"

KB2_DEFINE_CLASS_RECORD(SceneBlitzTimes, "SceneBlitzTimes", &SceneVellumore5::classInfo())

const char* const SceneBlitzTimes::TYPE_NAME = "SceneBlitzTimes";

namespace {

// Resource section of the location button pictures and of the table font.
const char* const SECTION = "blitz";
// Each location switch sends this prefix followed by its location number; onCommand strips the
// prefix again with numberAfter.
const char* const SHOW_COMMAND = "SHOW_BLITZ_TIMES_";
// Every location switch gets this same group id.
const int32_t LEVEL_GROUP = 314;
// The step is smaller than ROWS, so consecutive pages overlap by two rows: offsets go 0, 10, 20
// while each page shows twelve rows.
const int32_t SCROLL_STEP = 10;
// Right edges of the place and time columns; the name column starts at x 470, just right of the
// place column.
const float PLACE_RIGHT = 465.0f;
const float TIME_RIGHT = 690.0f;
// The status text's box: the title's frame less these.
const float STATUS_MARGIN_X = 50.0f;
const float STATUS_MARGIN_Y = 3.0f;
// How often entering looks whether the size of the world's list has come.
const DWORD INFO_POLL = 10;

// Null when there is no settings manager; every caller checks for that.
Kb2::GameSettings* gameSettings()
{
    Kb2::SettingsManager* settings = Kb2::SettingsManager::getInstance();
    return settings ? settings->getSettings() : nullptr;
}

// Null when there are no settings or when they are not the game's own kind.
Vellumore5GameSettings* ownSettings()
{
    return dynamic_cast<Vellumore5GameSettings*>(gameSettings());
}

// Returns the named node only if it is of kind T, else null, so every part stored from it may be
// null and is checked before use.
template <class T>
T* childOf(Kb2::GameNode* scene, const char* name)
{
    Kb2::GameNode* node = scene->findChild(name, true);
    return node && node->isKindOf(T::classInfo()) ? static_cast<T*>(node) : nullptr;
}

// Removes every occurrence of the prefix, wherever it stands, then reads the rest as a number:
// "SHOW_BLITZ_TIMES_7" gives 7. The command is taken by value, so the erasing leaves the caller's
// string as it was.
int32_t numberAfter(std::string command, const std::string& prefix)
{
    for (std::string::size_type at = command.find(prefix); at != std::string::npos; at = command.find(prefix))
        command.erase(at, prefix.size());
    return Kb2::stringToInt(command);
}

// Tolerates a null sprite, so an optional part of the scene description may be absent.
void showFrame(Kb2::Sprite* sprite, int32_t frame)
{
    if (sprite)
        sprite->setFrame(frame);
}

// Tolerates a null button, so the scroll buttons may be absent from the description.
void setButton(Kb2::Button* button, bool visible, bool enabled)
{
    if (!button)
        return;
    button->setVisible(visible);
    button->setEnabled(enabled);
}

} // namespace

// The first location of BlitzLevelOrder is shown until setLevel or a switch chooses another; an
// m_HighlightLevel of -1 matches no location, so nothing blinks.
SceneBlitzTimes::SceneBlitzTimes(const Kb2::PropertyNode* description)
    : SceneVellumore5(description), m_Level(BlitzLevelOrder[0]), m_Global(0), m_HighlightNew(false),
      m_HighlightLevel(-1), m_Blink(nullptr), m_OnlineScores(false), m_ShareOnline(false), m_OnlineCount(0),
      m_LocalCount(0), m_Offset(0), m_Built(false)
{
}

SceneBlitzTimes::~SceneBlitzTimes() = default;

Kb2::BaseObject* SceneBlitzTimes::create(Kb2::AbstractProperty* description)
{
    return new SceneBlitzTimes(Kb2::asNode(description));
}

// Needs both a manager and a story location. The manager's slot is filled in place, so a missing
// table is made once and later calls return that same table. Its last score of -1 matches no row
// index in showLocalRows, so a fresh table blinks nothing. For example, n = 3 uses the table named
// by containerCode(4).
Kb2::HighScoreTable* SceneBlitzTimes::tableFor(int n)
{
    Kb2::HighScoreManager* manager = Kb2::HighScoreManager::getInstance();
    if (!manager || !Vellumore5Player::isStoryLocation(n))
        return nullptr;
    // The table of a location is named by the code after its own.
    Kb2::SmartPtr<Kb2::HighScoreTable>& slot = manager->getTable(HubSupport::containerCode(n + 1));
    if (!slot) {
        slot = new Kb2::HighScoreTable(TABLE_SIZE);
        slot->setLastScore(-1);
    }
    return slot.get();
}

// Other values are ignored, so m_Level always stays a story location.
void SceneBlitzTimes::setLevel(int32_t level)
{
    if (Vellumore5Player::isStoryLocation(level))
        m_Level = level;
}

void SceneBlitzTimes::setHighlight(int32_t level)
{
    m_HighlightNew = true;
    m_HighlightLevel = level;
}

// The row accessors return null for rows outside the built ones, for example before loadComponents
// has run.
Kb2::Label* SceneBlitzTimes::placeLabel(int row) const
{
    return row >= 0 && row < static_cast<int>(m_PlaceLabels.size()) ? m_PlaceLabels[row].get() : nullptr;
}

Kb2::Label* SceneBlitzTimes::nameLabel(int row) const
{
    return row >= 0 && row < static_cast<int>(m_NameLabels.size()) ? m_NameLabels[row].get() : nullptr;
}

Kb2::Label* SceneBlitzTimes::timeLabel(int row) const
{
    return row >= 0 && row < static_cast<int>(m_TimeLabels.size()) ? m_TimeLabels[row].get() : nullptr;
}

// Indexed by position in BlitzLevelOrder, not by location number.
Kb2::Switch* SceneBlitzTimes::levelButton(int index) const
{
    return index >= 0 && index < LEVELS ? m_LevelButtons[index].get() : nullptr;
}

void SceneBlitzTimes::loadComponents()
{
    SceneVellumore5::loadComponents();
    SceneBlitzMenu::makeBlackBackdrop(this);

    Kb2::GameSettings* settings = gameSettings();
    // Offline, the local/global switches are hidden and m_Global stays 0. Online, the global table
    // is shown first when the player shares times.
    m_OnlineScores = settings && settings->onlineScores();
    if (m_OnlineScores) {
        Vellumore5GameSettings* own = ownSettings();
        m_ShareOnline = own && own->getShareOnline();
    }

    m_LocalButton = childOf<Kb2::Switch>(this, "BUTTON_LOCAL");
    m_GlobalButton = childOf<Kb2::Switch>(this, "BUTTON_GLOBAL");
    m_ScrollUpButton = childOf<Kb2::Button>(this, "ScrollUp");
    m_ScrollDownButton = childOf<Kb2::Button>(this, "ScrollDown");
    if (!m_OnlineScores) {
        if (m_LocalButton)
            m_LocalButton->setVisible(false);
        if (m_GlobalButton)
            m_GlobalButton->setVisible(false);
    } else {
        m_Global = m_ShareOnline ? 1 : 0;
    }

    // The switches stand in two columns with 51-pixel rows: index 5 sits at x = 63 + 161 = 224, y
    // = 211 + 51 * 2 = 313. Each switch's command carries the location number, not the index.
    for (int i = 0; i < LEVELS; ++i) {
        const std::string n = Kb2::intToString(BlitzLevelOrder[i]);
        Kb2::SmartPtr<Kb2::Image> picture = HubSupport::image("btn_hiscore_" + n, SECTION);
        m_LevelButtons[i] = new Kb2::Switch(picture.get(), this, 63.0f + 161.0f * (i % 2), 211.0f + 51.0f * (i / 2));
        Kb2::GameNode::addChild(m_LevelButtons[i].get(), this);
        m_LevelButtons[i]->setCommand(SHOW_COMMAND + n);
        m_LevelButtons[i]->setGroupId(LEVEL_GROUP);
    }

    m_LevelIcon = childOf<Kb2::Sprite>(this, "hiscores_window_icon");
    m_LevelNamePlate = childOf<Kb2::Sprite>(this, "hiscore_window_lvlname");
    m_ModeLevelName = childOf<Kb2::Sprite>(this, "glo_loc_lvl_name");
    m_ModeTitle = childOf<Kb2::Sprite>(this, "global_local_title");
    m_BestTimeLabel = childOf<Kb2::Label>(this, "ICON_BEST_TIME_LABEL");

    Kb2::Font* font = HubSupport::font("FONT_CorvalisMColorable", SECTION);
    const Kb2::Color colour(TABLE_COLOUR);
    // The status text stands centred on the title's picture (which spans
    // the table under the words, art/blitz/global_local_title.svg), in a box
    // a little smaller than a frame of it.
    float statusX = 592.0f;
    float statusY = 300.0f;
    float statusWidth = 262.0f;
    float statusHeight = 389.0f;
    if (m_ModeTitle) {
        // Centre of the title sprite: with left 400 and width 300, the label's x is 550.
        statusX = m_ModeTitle->left() + std::round(m_ModeTitle->width() / 2.0f);
        statusY = m_ModeTitle->top() + m_ModeTitle->height() / 2.0f;
        statusWidth = m_ModeTitle->width() - STATUS_MARGIN_X;
        statusHeight = m_ModeTitle->height() - STATUS_MARGIN_Y;
    }
    m_StatusLabel =
        new Kb2::Label(font, statusX, statusY, statusWidth, statusHeight, Kb2::Label::WRAP_WORDWRAP);
    Kb2::GameNode::addChild(m_StatusLabel.get(), this);
    m_StatusLabel->setAnchorPointKind(4);
    m_StatusLabel->setAlignment(Kb2::Label::ALIGN_CENTER);
    m_StatusLabel->setColor(colour, 0);
    // Stays hidden until showStatus gives it a text.
    m_StatusLabel->setVisible(false);

    for (int row = 0; row < ROWS; ++row) {
        // Rows are 25 pixels apart from y 185, so row 11 stands at 460.
        const float y = 185.0f + 25.0f * row;
        Kb2::SmartPtr<Kb2::Label> place(new Kb2::Label(font, PLACE_RIGHT, y, 0.0f, 0.0f, Kb2::Label::WRAP_AUTOWIDTH));
        Kb2::SmartPtr<Kb2::Label> name(new Kb2::Label(font, 470.0f, y, 0.0f, 0.0f, Kb2::Label::WRAP_AUTOWIDTH));
        Kb2::SmartPtr<Kb2::Label> time(new Kb2::Label(font, TIME_RIGHT, y, 0.0f, 0.0f, Kb2::Label::WRAP_AUTOWIDTH));
        for (Kb2::Label* label : {place.get(), name.get(), time.get()}) {
            Kb2::GameNode::addChild(label, this);
            label->setColor(colour, 0);
        }
        // The place and time columns end at their x (held by their right
        // edge), the name column starts at its x.
        place->setAnchorPointKind(2);
        time->setAnchorPointKind(2);
        place->setAlignment(Kb2::Label::ALIGN_RIGHT);
        name->setAlignment(Kb2::Label::ALIGN_LEFT);
        time->setAlignment(Kb2::Label::ALIGN_RIGHT);
        m_PlaceLabels.pushBack(place);
        m_NameLabels.pushBack(name);
        m_TimeLabels.pushBack(time);
    }
    m_Built = true;
}

void SceneBlitzTimes::setUp()
{
    SceneVellumore5::setUp();
    HubSupport::playMenuMusic("Music_Menu_Loop", 0.7f);
    Kb2::HighScoreManager* manager = Kb2::HighScoreManager::getInstance();
    // Online lists hold the game's timed entries.
    if (manager)
        manager->setEntryFactory(&Vellumore5ScoreEntry::createFromNode);
    // The count is fetched for the location shown on entry, before refresh asks for rows; entering
    // blocks until the count is answered or times out.
    if (m_OnlineScores && manager)
        fetchOnlineCount(*manager);
    refresh();
}

// Takes the count only from a request that finished without failure and gave a non-negative count;
// otherwise m_OnlineCount keeps its value, which is 0 on a fresh scene.
void SceneBlitzTimes::fetchOnlineCount(Kb2::HighScoreManager& manager)
{
    // Entering waits for the size of the world's list, at most for the
    // request's own time limit; a request still running then is stopped
    // and the count stays as it was.
    Kb2::SmartPtr<Kb2::OnlineHighscoreInfo> info = manager.requestInfo(m_Level);
    if (!info)
        return;
    // The manager may return a request that has already started, so it is started only when it has
    // not.
    if (!info->hasStarted())
        info->startRequest();
    const DWORD start = timeGetTime();
    // The unsigned difference still works when timeGetTime wraps: a start of 0xFFFFFFF0 and a time
    // now of 0x10 give 32 ms.
    while (!info->isFinished() && static_cast<DWORD>(timeGetTime() - start) < info->getTimeout())
        Sleep(INFO_POLL);
    if (!info->isFinished())
        info->stopRequest();
    if (!info->hasFailed() && info->getCount() >= 0)
        m_OnlineCount = info->getCount();
}

void SceneBlitzTimes::deactivate()
{
    // keep holds a reference to the scene until this method returns, so the scene stays alive
    // through removeScene.
    Kb2::SmartPtr<SceneBlitzTimes> keep(this);
    // Dropping the pending range means that no reply is read after the scene is left.
    m_Request = nullptr;
    SceneVellumore5::deactivate();
    if (Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance())
        scenes->removeScene(this);
}

void SceneBlitzTimes::refresh()
{
    // Every redraw starts again from the top of the list.
    m_Offset = 0;
    // The active one of the two switches is checked and disabled so it cannot be chosen again, and
    // the other is enabled. Offline, the global switch is hidden instead.
    if (m_Global == 0) {
        if (m_LocalButton) {
            m_LocalButton->setChecked(true);
            m_LocalButton->setEnabled(false);
        }
        if (m_GlobalButton) {
            if (m_OnlineScores)
                m_GlobalButton->setEnabled(true);
            else
                m_GlobalButton->setVisible(false);
        }
    } else {
        if (m_GlobalButton) {
            m_GlobalButton->setChecked(true);
            m_GlobalButton->setEnabled(false);
        }
        if (m_LocalButton)
            m_LocalButton->setEnabled(true);
    }
    // Both scroll buttons are hidden here; showScrollButtons shows them again once the rows are
    // known to outnumber ROWS.
    setButton(m_ScrollUpButton.get(), false, false);
    setButton(m_ScrollDownButton.get(), false, false);

    const Vellumore5Player* player = HubSupport::currentPlayer();
    for (int i = 0; i < LEVELS; ++i) {
        Kb2::Switch* button = m_LevelButtons[i].get();
        if (!button)
            continue;
        if (BlitzLevelOrder[i] == m_Level) {
            button->setChecked(true);
            button->setEnabled(false);
        } else {
            // isOpen is given the index in BlitzLevelOrder, not the location number.
            button->setEnabled(SceneBlitzMenu::isOpen(player, i));
        }
    }

    // Frames count from 0 while locations count from 1, so location 4 shows frame 3. The title
    // sprite shows frame 0 for local and frame 1 for global.
    showFrame(m_LevelIcon.get(), m_Level - 1);
    showFrame(m_LevelNamePlate.get(), m_Level - 1);
    showFrame(m_ModeLevelName.get(), m_Level - 1);
    showFrame(m_ModeTitle.get(), m_Global);
    if (m_BestTimeLabel) {
        // Without a player, the label shows whatever timeText gives for NO_TIME.
        const int32_t best = player ? player->blitzTime(m_Level) : Vellumore5Player::NO_TIME;
        m_BestTimeLabel->setText(Kb2::UTF8String(SceneBlitzMenu::timeText(best)));
    }

    if (m_Global)
        requestGlobalRows();
    else
        showLocalRows();
}

void SceneBlitzTimes::clearRows()
{
    // A running blink is removed through clearModifiers on the scene, whose modifier list owns it;
    // m_Blink is reset so the old pointer is never used again.
    if (m_Blink) {
        clearModifiers();
        m_Blink = nullptr;
    }
    for (int row = 0; row < static_cast<int>(m_PlaceLabels.size()); ++row) {
        for (Kb2::Label* label : {placeLabel(row), nameLabel(row), timeLabel(row)}) {
            label->setText(Kb2::UTF8String());
            // Undoes a blink.
            label->addModifier(new Kb2::ModifierAlpha(0, 1.0f, 1.0f));
            label->setAlpha(1.0f);
        }
    }
}

// The key is looked up through HubSupport::text, and the label is shown over the emptied rows.
void SceneBlitzTimes::showStatus(const char* key)
{
    if (!m_StatusLabel)
        return;
    m_StatusLabel->setText(Kb2::UTF8String(HubSupport::text(key)));
    m_StatusLabel->setVisible(true);
}

void SceneBlitzTimes::blinkRow(int row)
{
    // One modifier blinks all three labels of the row. It goes into the scene's modifier list, and
    // m_Blink remembers it so that clearRows can remove it.
    Kb2::ModifierBlink* blink = new Kb2::ModifierBlink(1.0f, 0.5f, 500, 500, 200, 500);
    for (Kb2::Label* label : {placeLabel(row), nameLabel(row), timeLabel(row)})
        blink->addTarget(label);
    addModifier(blink);
    m_Blink = blink;
}

// A list that fits in ROWS keeps both buttons hidden. Otherwise up is enabled away from the top
// and down while rows remain below: a count of 25 at offset 10 enables both, as 10 + 12 < 25.
void SceneBlitzTimes::showScrollButtons(int32_t count)
{
    if (count <= ROWS)
        return;
    setButton(m_ScrollUpButton.get(), true, m_Offset > 0);
    setButton(m_ScrollDownButton.get(), true, m_Offset + ROWS < count);
}

void SceneBlitzTimes::showLocalRows()
{
    // Dropping the pending online request keeps a late reply from overwriting the local rows.
    m_Request = nullptr;
    clearRows();
    if (m_StatusLabel)
        m_StatusLabel->setVisible(false);
    Kb2::HighScoreTable* table = tableFor(m_Level);
    if (!table) {
        m_LocalCount = 0;
        return;
    }
    const Kb2::HighScoreTable::EntryList& entries = table->getEntries();
    m_LocalCount = static_cast<int32_t>(entries.size());
    // Filling stops at ROWS, at the built labels and at the end of the table: with ten entries at
    // offset 0, rows 0 to 9 are filled and rows 10 and 11 stay empty.
    for (int k = 0; k < ROWS && k < static_cast<int>(m_PlaceLabels.size()) && m_Offset + k < m_LocalCount; ++k) {
        const Kb2::HighScoreEntry* entry = entries[m_Offset + k].get();
        if (!entry)
            continue;
        const Vellumore5ScoreEntry* timed = dynamic_cast<const Vellumore5ScoreEntry*>(entry);
        placeLabel(k)->setText(Kb2::UTF8String(Kb2::intToString(k + 1) + "."));
        // Names are the players' own text: never read as markup.
        nameLabel(k)->setTextLiteral(Kb2::UTF8String(entry->getName()));
        timeLabel(k)->setText(Kb2::UTF8String(SceneBlitzMenu::timeText(timed ? timed->getTime() : 0)));
        // Only the location given to setHighlight blinks, at the row the table names as its last
        // score; a last score of -1 matches no row.
        if (m_HighlightNew && m_HighlightLevel == m_Level && k == table->getLastScore())
            blinkRow(k);
    }
    showScrollButtons(m_LocalCount);
}

// The updating text stays until update reads the finished request. Without a manager or a request,
// the rows are cleared and the error text is shown at once.
void SceneBlitzTimes::requestGlobalRows()
{
    showStatus("ONLINE_UPDATING");
    Kb2::HighScoreManager* manager = Kb2::HighScoreManager::getInstance();
    m_Request = manager ? manager->requestRange(m_Level, m_Offset) : Kb2::SmartPtr<Kb2::OnlineHighscoreRange>();
    if (!m_Request) {
        clearRows();
        showStatus("ONLINE_ERROR");
    }
}

void SceneBlitzTimes::showGlobalRows(const Kb2::OnlineHighscoreRange& reply)
{
    clearRows();
    if (m_StatusLabel)
        m_StatusLabel->setVisible(false);
    const Vellumore5Player* player = HubSupport::currentPlayer();
    Kb2::HighScoreManager* manager = Kb2::HighScoreManager::getInstance();
    // Results are keyed by absolute place: with a start of 20, row 0 reads key 20 and row 11 reads
    // key 31. A missing or empty key leaves that row blank.
    const Kb2::OnlineHighscoreRange::Results results = reply.getResults();
    for (int k = 0; k < ROWS && k < static_cast<int>(m_PlaceLabels.size()); ++k) {
        const auto found = results.find(reply.getStart() + k);
        if (found == results.end() || !found->second)
            continue;
        const Kb2::HighScoreEntry* entry = found->second.get();
        const Vellumore5ScoreEntry* timed = dynamic_cast<const Vellumore5ScoreEntry*>(entry);
        // getPlace counts from 0, hence the + 1 when the place is shown.
        placeLabel(k)->setText(Kb2::UTF8String(Kb2::intToString(entry->getPlace() + 1) + "."));
        // Names from the service are shown as they are, never as markup.
        nameLabel(k)->setTextLiteral(Kb2::UTF8String(entry->getName()));
        timeLabel(k)->setText(Kb2::UTF8String(SceneBlitzMenu::timeText(timed ? timed->getTime() : 0)));
        // The player's own entry blinks only when both the name and the manager's uid match.
        if (player && manager && entry->getName() == player->getName().bytes() &&
            entry->getUid() == manager->getUid())
            blinkRow(k);
    }
    // Scrolling uses the count fetched on entry, not the size of this reply.
    showScrollButtons(m_OnlineCount);
}

void SceneBlitzTimes::update(int milliseconds)
{
    SceneVellumore5::update(milliseconds);
    // Results are read only once a request has finished: its thread no
    // longer writes them.
    if (m_Request && m_Request->isFinished()) {
        // m_Request is cleared before drawing so each reply is handled once; done keeps the range
        // alive while it is read.
        Kb2::SmartPtr<Kb2::OnlineHighscoreRange> done = m_Request;
        m_Request = nullptr;
        if (done->hasFailed()) {
            clearRows();
            showStatus("ONLINE_ERROR");
        } else {
            showGlobalRows(*done);
        }
    }
}

void SceneBlitzTimes::onCommand(const std::string& command, Kb2::BaseObject* argument)
{
    if (command == "BUTTON_BACKBLITZ") {
        HubSupport::changeScene("SCENE_BLITZ", std::string(), false);
    } else if (command == "BUTTON_LOCAL") {
        m_Global = 0;
        refresh();
    } else if (command == "BUTTON_GLOBAL") {
        const Vellumore5Player* player = HubSupport::currentPlayer();
        // seenTutorial(0) marks a player who has already answered the sharing question.
        const bool asked = player && player->seenTutorial(0);
        if (m_OnlineScores && !m_ShareOnline && !asked) {
            // Asks once per player whether times may be shared (the round's
            // end asks the same question); the table stays as it is.
            DialogMedium::open("DIALOG_MEDIUM_BLITZTIMES", Kb2::UTF8String(), Kb2::UTF8String(), true,
                               Kb2::UTF8String("SHARE_BLITZ_ONLINE_CONTINUE"), Kb2::UTF8String(), Kb2::UTF8String());
            // The switch the click checked goes back: the local table stays.
            if (m_Global == 0 && m_LocalButton)
                m_LocalButton->setChecked(true);
            return;
        }
        // Offline, the command changes nothing.
        if (!m_OnlineScores)
            return;
        m_Global = 1;
        clearRows();
        refresh();
    } else if (command == "SHARE_BLITZ_ONLINE_CONTINUE") {
        // The argument is expected to be the dialog; a missing dialog or a missing switch counts
        // as not sharing.
        Kb2::GameNode* dialog = dynamic_cast<Kb2::GameNode*>(argument);
        Kb2::GameNode* node = dialog ? dialog->findChild("SWITCH_SHARE_BEST_TIMES", true) : nullptr;
        const bool share = node && node->isKindOf(Kb2::Switch::classInfo()) && static_cast<Kb2::Switch*>(node)->isChecked();
        if (Vellumore5GameSettings* own = ownSettings())
            own->setShareOnline(share);
        m_ShareOnline = share;
        // Records the answer so the question is not asked again, then switches to the global list.
        if (Vellumore5Player* player = HubSupport::currentPlayer()) {
            player->setSeenTutorial(0, true);
            player->m_BlitzOnline = true;
        }
        m_Global = 1;
        refresh();
    } else if (command == "ScrollUp") {
        // Clamped at 0: an offset of 5 goes to 0.
        m_Offset = std::max(m_Offset - SCROLL_STEP, 0);
        if (m_Global)
            requestGlobalRows();
        else
            showLocalRows();
    } else if (command == "ScrollDown") {
        // Steps down only while rows remain below the page, and redraws either way: with 25 online
        // entries, offset 20 stays at 20 because 32 is not below 25.
        if (m_Global) {
            if (m_Offset + ROWS < m_OnlineCount)
                m_Offset += SCROLL_STEP;
            requestGlobalRows();
        } else {
            if (m_Offset + ROWS < m_LocalCount)
                m_Offset += SCROLL_STEP;
            showLocalRows();
        }
    } else if (command.find(SHOW_COMMAND) != std::string::npos) {
        // The number comes from data: only the story locations are shown.
        const int32_t level = numberAfter(command, SHOW_COMMAND);
        // The number is checked because numberAfter returns whatever the command carries; refresh
        // then resets the offset.
        if (!Vellumore5Player::isStoryLocation(level))
            return;
        m_Level = level;
        refresh();
    }
}
