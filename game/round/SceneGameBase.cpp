/*
 * Runs the shared logic of a timed find-the-items round. update drives a countdown or count-up
 * clock with a low-time warning, an idle countdown, and pause or menu dialogs that freeze every
 * scheduled modifier until resumeMethod unpauses the scene. On a click, addClickedItem queues
 * candidate items and onMouseDown orders them by what is shown at the point, then passes the first
 * to processClick; wrong clicks are counted in a sliding window that can lock input out. Timers
 * are modifiers placed under the scene's modifier container by schedule, and they call back
 * through onNamedCallback or methodCall. The window listener is added in setUp and removed on
 * construction, deactivate and destruction, and hint sparkles are placed on a pixel where a click
 * would really find the item.
 */
#include "game/round/SceneGameBase.h"

#include <algorithm>
#include <cmath>

#include "engine/app/PlayerManager.h"
#include "engine/app/Random.h"
#include "engine/core/GameWindow.h"
#include "engine/core/Message.h"
#include "engine/core/MessageHandler.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/StringConversion.h"
#include "engine/media/Image.h"
#include "engine/media/PolygonF.h"
#include "engine/media/ResourceManager.h"
#include "engine/media/ResourceSound.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/Button.h"
#include "engine/scene/ModifierAlpha.h"
#include "engine/scene/ModifierBlink.h"
#include "engine/scene/ModifierContainer.h"
#include "engine/scene/ModifierDelay.h"
#include "engine/scene/ModifierFrame.h"
#include "engine/scene/ModifierMethod.h"
#include "engine/scene/ModifierMethodParamRef.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/iInputListener.h"
#include "engine/scene/iSceneSoundPlayer.h"
#include "game/DialogVellumore5.h"
#include "game/Vellumore5Player.h"
#include "game/hub/ContainerCodes.h"
#include "game/hub/SceneAttic.h"
#include "game/hub/SceneBlitzTimes.h"
#include "game/hub/StoryStage.h"
#include "game/round/ItemView.h"

// Registers SceneGameBase with SceneVellumore5 as its base and iMessageListener as an interface,
// which the isKindOf check in resumeMethod relies on.
KB2_DEFINE_CLASS_RECORD(SceneGameBase, "SceneGameBase", &SceneVellumore5::classInfo(),
                        &Kb2::iMessageListener::classInfo())

namespace {

// Resource section used for the round's sounds and also for the low-time image.
const char* const ROUND_SOUNDS = "scenegame";
const char* const TRANSITION = "TRANSITION_DEFAULT";
// Stored as the player's hub entry state when the in-round menu sends the player to the attic.
const int32_t HUB_ENTRY_FROM_MENU = 6;

// Fraction trimmed from each side of the item's box before random sparkle points are drawn: a box
// 100 wide from x 0 gives points from 15 to 85.
const float SPARKLE_INSET = 0.15f;
// Distance kept between the sparkle and the scene's edges, and below the top limit.
const float SPARKLE_MARGIN = 3.0f;
// A click as far as SPARKLE_CLEARANCE pixels from the sparkle's point finds
// its item too, wherever the item has such a point. Random points of the
// middle of the item tried before its whole box is looked over.
const int32_t SPARKLE_CLEARANCE = 3;
// Number of random points tried before every pixel of the item's box is scanned.
const int32_t SPARKLE_DRAWS = 16;
// Sparkle timings, in the units the modifiers take: fade in, frame step, hold, fade out, and the
// fade endHint uses.
const int32_t SPARKLE_FADE_IN = 300;
const int32_t SPARKLE_FRAME_TIME = 40;
const int32_t SPARKLE_SHOW = 3000;
const int32_t SPARKLE_FADE_OUT = 300;
const int32_t SPARKLE_END_FADE = 200;
// On and off period of the low-time blink.
const int32_t LOW_TIME_BLINK = 500;

// Yields null when there is no player manager, no current player, or the player is not a
// Vellumore5Player.
Vellumore5Player* currentPlayer()
{
    Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance();
    Kb2::AbstractPlayer* player = players ? players->getCurrentPlayer() : nullptr;
    return dynamic_cast<Vellumore5Player*>(player);
}

} // namespace

// The clock starts stopped and set to count down, in story mode at location 1, with the idle
// countdown at IDLE_NEVER.
SceneGameBase::SceneGameBase(const Kb2::PropertyNode* description)
    : SceneVellumore5(description),
      m_round(0),
      m_location(1),
      m_mode(MODE_STORY),
      m_time(0),
      m_countDown(true),
      m_lowTimeWarning(false),
      m_found(0),
      m_required(0),
      m_roundComplete(false),
      m_lockoutCursor(LOCKOUT_CURSOR_KIND, this),
      m_pauseRequested(false),
      m_menuRequested(false),
      m_paused(false),
      m_acceptClicks(false),
      m_clockStopped(true),
      m_lockedOut(false),
      m_wrongClicks(0),
      m_idleCountdown(IDLE_NEVER)
{
    // The scene listens to the window only while it is entered.
    if (Kb2::MessageHandler* handler = Kb2::MessageHandler::getWindowHandler())
        handler->removeListener(this);
    // The description node's name is read as a container code, and only a positive location
    // replaces the default of 1.
    if (description) {
        const int32_t location = locationOf(description->getName());
        if (location > 0)
            m_location = location;
    }
    // Hands DialogVellumore5 the static hook it uses to unpause a round when its dialog closes.
    DialogVellumore5::setRoundResumeMethod(&SceneGameBase::resumeMethod);
}

// The scene can be destroyed while it is still listed with the window, so it unlists itself here
// and turns the lockout cursor off.
SceneGameBase::~SceneGameBase()
{
    if (Kb2::MessageHandler* handler = Kb2::MessageHandler::getWindowHandler())
        handler->removeListener(this);
    m_lockoutCursor.setActive(false);
}

// Location is 1-based: location 1 reads ContainerCodes[0], and anything outside 1..LOCATIONS gives
// an empty string.
const char* SceneGameBase::containerCode(int32_t location)
{
    return location >= 1 && location <= LOCATIONS ? ContainerCodes[location - 1] : "";
}

// Inverse of containerCode: index 0 becomes location 1.
int32_t SceneGameBase::locationOf(const std::string& code)
{
    return containerCodeIndex(code) + 1;
}

// Button commands. MENU only raises a flag, and the dialog opens during the next unpaused update.
void SceneGameBase::onCommand(const std::string& command, Kb2::BaseObject*)
{
    if (command == "MENU") {
        m_menuRequested = true;
    } else if (command == "MENU_EXIT_TO_MAINMENU") {
        exitTo(EXIT_MAIN_MENU);
    } else if (command == "MENU_EXIT_TO_ATTIC") {
        // The hub entry state is written before the exit so the attic finds it set.
        if (Vellumore5Player* player = currentPlayer())
            player->m_HubEntryState = HUB_ENTRY_FROM_MENU;
        exitTo(EXIT_ATTIC);
    } else if (command == "MENU_EXIT_TO_BLITZMENU") {
        exitTo(EXIT_BLITZ_MENU);
    }
}

// The base update always runs. While paused, the clock, the idle countdown and pending dialog
// requests all wait.
void SceneGameBase::update(int32_t time)
{
    SceneVellumore5::update(time);
    if (m_paused)
        return;
    runClock(time);
    // Subtracts with saturation at INT32_MIN instead of wrapping: with time 16, any value at or
    // below INT32_MIN + 16 becomes INT32_MIN. Once at or below zero, onIdleTimer fires on every
    // unpaused update until m_idleCountdown is raised again.
    m_idleCountdown = m_idleCountdown > INT32_MIN + time ? m_idleCountdown - time : INT32_MIN;
    if (m_idleCountdown <= 0)
        onIdleTimer(0);
    // Requests raised by onSystemMessage or onCommand are served here, at most once per update.
    if (m_pauseRequested || m_menuRequested)
        openRequestedDialog();
}

// A stopped clock neither ticks nor redraws. Counting down is clamped at 0, and counting up has no
// cap.
void SceneGameBase::runClock(int32_t time)
{
    if (m_clockStopped)
        return;
    if (m_countDown)
        m_time = std::max(0, m_time - time);
    else
        m_time += time;
    // The label is refreshed on every tick, before the thresholds are checked.
    showTime();
    // m_lowTimeWarning makes the blink and the looping sound start once rather than on every tick
    // below LOW_TIME.
    if (m_countDown && m_time <= LOW_TIME && !m_lowTimeWarning) {
        if (m_lowTimeSprite)
            m_lowTimeSprite->addModifier(new Kb2::ModifierBlink(0.0f, 1.0f, LOW_TIME_BLINK, LOW_TIME_BLINK, 0, 0));
        // The sound node is made once and reused. It is made even if the resource is missing, so
        // the lookup is not repeated.
        if (!m_clockSound) {
            Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
            Kb2::ResourceObject* found =
                resources ? resources->getResource("SFX_UI_clock_10seconds", ROUND_SOUNDS) : nullptr;
            Kb2::ResourceSound* sound = dynamic_cast<Kb2::ResourceSound*>(found);
            m_clockSound = new Kb2::SoundNode(sound ? sound->sound() : nullptr);
        }
        m_clockSound->play(1.0f, 0.0f, 1.0f, true);
        m_lowTimeWarning = true;
    }
    // When the countdown reaches zero, the warning is stopped, the expire sound plays, and then
    // onTimeUp runs.
    if (m_countDown && m_time <= 0) {
        if (m_clockSound)
            m_clockSound->stop();
        if (m_lowTimeSprite)
            m_lowTimeSprite->clearModifiers();
        playRoundSound("SFX_UI_clock_expire");
        onTimeUp();
        // The round's end runs once, even when the round scene left the
        // clock running.
        m_clockStopped = true;
    }
}

// m_time is in milliseconds, formatted for the timer label when one was found.
void SceneGameBase::showTime()
{
    if (m_timerLabel)
        m_timerLabel->setText(Kb2::millisecondsToString(static_cast<uint32_t>(m_time)));
}

// Clearing m_lowTimeWarning lets runClock start the warning again after a resume if time is still
// at or below LOW_TIME.
void SceneGameBase::stopLowTimeWarning()
{
    if (!m_lowTimeWarning)
        return;
    if (m_clockSound)
        m_clockSound->stop();
    if (m_lowTimeSprite)
        m_lowTimeSprite->clearModifiers();
    m_lowTimeWarning = false;
}

// A pause request wins over a menu request when both are pending.
void SceneGameBase::openRequestedDialog()
{
    // The lockout cursor is turned off under the dialog, and resume turns it back on if the
    // lockout still holds.
    m_lockoutCursor.setActive(false);
    const bool pause = m_pauseRequested;
    // In the menu dialog, the Blitz menu button shows only in blitz mode and the attic button
    // shows only in other modes.
    Kb2::Dialog* dialog = pause ? openDialog("", "DIALOG_PAUSE") : openDialog("", "DIALOG_MENU");
    if (dialog && !pause) {
        const bool blitz = m_mode == MODE_BLITZ;
        if (Kb2::GameNode* button = dialog->findChild("BUTTON_BlitzMenu", true))
            button->setVisible(blitz);
        if (Kb2::GameNode* button = dialog->findChild("BUTTON_ATTIC", true))
            button->setVisible(!blitz);
    }
    // Without a dialog nothing could ever resume the round: it goes on.
    if (dialog) {
        Kb2::Dialog::attachAndLoad(this, dialog);
        m_paused = true;
        stopLowTimeWarning();
        // Suspending the modifier container freezes the wrong-click expiries, the lockout and the
        // sparkle sequence for the length of the pause.
        modifierContainer()->setSuspended(true);
    }
    // Both requests are cleared even when no dialog opened, so a failed open is not retried on
    // every frame.
    m_pauseRequested = false;
    m_menuRequested = false;
}

// The base setup runs first, then the window listener is added, then the onEntered hook runs.
void SceneGameBase::setUp()
{
    SceneVellumore5::setUp();
    if (Kb2::MessageHandler* handler = Kb2::MessageHandler::getWindowHandler()) {
        // Listed once, however often the scene is entered.
        handler->removeListener(this);
        handler->addListener(this);
    }
    onEntered();
}

// keep holds a reference for the length of the call, so removing the scene from the manager does
// not free it while this method still uses it.
void SceneGameBase::deactivate()
{
    Kb2::SmartPtr<SceneGameBase> keep(this);
    m_lockoutCursor.setActive(false);
    // Menu dialogs are closed before the base deactivates the scene.
    closeMenuDialogs();
    if (Kb2::MessageHandler* handler = Kb2::MessageHandler::getWindowHandler())
        handler->removeListener(this);
    SceneVellumore5::deactivate();
    if (Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance())
        scenes->removeScene(this);
}

// The sparkle sprite is added at alpha 0 and stays invisible until showHintSparkle fades it in.
void SceneGameBase::loadComponents()
{
    SceneVellumore5::loadComponents();
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();

    Kb2::SmartPtr<Kb2::Image> sparkle = resources ? resources->getImage("HINT_SPARKLE", "default") : nullptr;
    m_hintSparkle = new Kb2::Sprite(0.0f, 0.0f, sparkle.get());
    Kb2::GameNode::addChild(m_hintSparkle.get(), this);
    m_hintSparkle->setAnchorPointKind(4);
    m_hintSparkle->setPivotPointKind(4);
    m_hintSparkle->setAlpha(0.0f);

    // Only a Label is accepted. Otherwise m_timerLabel is null and showTime draws nothing.
    Kb2::GameNode* timer = findChild("LABEL_TIMER", true);
    m_timerLabel = timer && timer->isKindOf(Kb2::Label::classInfo()) ? static_cast<Kb2::Label*>(timer) : nullptr;

    Kb2::SmartPtr<Kb2::Image> lowTime = resources ? resources->getImage("UIBAR_lowtime", ROUND_SOUNDS) : nullptr;
    m_lowTimeSprite = new Kb2::Sprite(0.0f, 0.0f, lowTime.get());
    // When the timer label has a parent, the low-time sprite is placed behind it, so the blink
    // draws under the digits.
    if (m_timerLabel && m_timerLabel->parent())
        Kb2::GameNode::moveBehind(m_lowTimeSprite.get(), m_timerLabel.get());
    else
        Kb2::GameNode::addChild(m_lowTimeSprite.get(), this);
    m_lowTimeSprite->setAlpha(0.0f);

    // Items are built after the sparkle and low-time sprites exist.
    buildItems();
}

// Losing window focus requests a pause unless the scene is already paused or a pause dialog is
// open. Ctrl+P always requests one, but update serves it only while unpaused.
void SceneGameBase::onSystemMessage(const Kb2::Message& message)
{
    if (message.getTypeId() == Kb2::GameWindow::MSG_ACTIVATED) {
        Kb2::TemplateMessageData<bool>* active = message.templateData();
        if (active && !active->getValue() && !findDialog("DIALOG_PAUSE") && !m_paused)
            m_pauseRequested = true;
    } else if (message.getTypeId() == Kb2::GameWindow::MSG_CTRL_P) {
        m_pauseRequested = true;
    }
}

void SceneGameBase::onMessage(const Kb2::Message& message)
{
    onSystemMessage(message);
}

// m_clickedItems holds the items queued by addClickedItem for this click. With none, a click on
// the picture counts as wrong and a click on a bar is ignored. With some, a taken first item
// swallows the click. The list is cleared on every mouse down, so items never carry over to the
// next click, and the click is always reported as handled.
bool SceneGameBase::onMouseDown(Kb2::MouseMessageData* data)
{
    if (data && !m_paused && m_acceptClicks && !m_lockedOut) {
        if (m_clickedItems.empty()) {
            if (onPicture(data->getPosition().y))
                onWrongClick();
        } else {
            putShownItemsFirst(m_clickedItems, data->getPosition());
            if (!m_clickedItems[0]->m_taken)
                processClick(data);
        }
    }
    m_clickedItems.clear();
    return true;
}

// Items that show at the point move ahead of those that do not, and each group keeps its order: [A
// no, B yes, C yes] becomes [B, C, A].
void SceneGameBase::putShownItemsFirst(KbVector<Kb2::SmartPtr<FindableItem>>& items, const Kb2::Point_t<float>& point)
{
    // Each part keeps its order, topmost first.
    std::stable_partition(items.begin(), items.end(),
                          [&point](const Kb2::SmartPtr<FindableItem>& item) { return item->showsAt(point.x, point.y); });
}

// Modes 1 to 4 use TOP_LIMIT_BONUS, and every other mode uses TOP_LIMIT.
float SceneGameBase::topLimit() const
{
    return m_mode >= 1 && m_mode <= 4 ? TOP_LIMIT_BONUS : TOP_LIMIT;
}

// The top limit is exclusive, so y equal to topLimit() is off the picture. The bottom limit
// applies only in blitz and story modes.
bool SceneGameBase::onPicture(float y) const
{
    return y > topLimit() && (!(m_mode == MODE_BLITZ || m_mode == MODE_STORY) || y <= BOTTOM_LIMIT);
}

void SceneGameBase::gatherClickListeners(Kb2::GameNode* node, std::vector<Kb2::GameNode*>& listeners,
                                         const std::vector<const Kb2::GameNode*>& leftOut) const
{
    // The input handler's walk: hidden and obsolete subtrees are left out, a
    // modal listener drops those gathered before it, and a listener whose
    // children take no input hides them. The nodes left out count as gone.
    if (node->isObsolete() || !node->isVisible() ||
        std::find(leftOut.begin(), leftOut.end(), node) != leftOut.end())
        return;
    // Nodes that are not input listeners are still descended into.
    Kb2::iInputListener* listener =
        static_cast<Kb2::iInputListener*>(node->getInterface(&Kb2::iInputListener::classInfo()));
    if (listener) {
        if (listener->isModal())
            listeners.clear();
        // The scene itself is the one that judges.
        if (listener->receivesInput() && node != this)
            listeners.push_back(node);
        if (!listener->childrenReceiveInput())
            return;
    }
    for (Kb2::GameNode* child = node->firstChild(); child; child = child->nextSibling())
        gatherClickListeners(child, listeners, leftOut);
}

// Gives the item a click at (x, y) would find among the listeners gathered by
// gatherClickListeners, or null. Gathering order puts the topmost listener last, which is why the
// list is walked in reverse. A non-item listener containing the point takes the click away from
// every item below it, while disabled items neither count nor block. As in onMouseDown, a taken
// item first in line gives null rather than the next item.
FindableItem* SceneGameBase::judgeClick(const std::vector<Kb2::GameNode*>& listeners, float x, float y) const
{
    // The bars are drawn over the picture: a click there is on the bar.
    if (!onPicture(worldToLocal(x, y).y))
        return nullptr;
    // Topmost first: items only queue themselves, anything else under the
    // point takes the click.
    KbVector<Kb2::SmartPtr<FindableItem>> hit;
    for (auto node = listeners.rbegin(); node != listeners.rend(); ++node) {
        FindableItem* item = dynamic_cast<FindableItem*>(*node);
        if (!item) {
            if ((*node)->isInside(x, y))
                return nullptr;
            continue;
        }
        if (!item->m_disabled && item->isInside(x, y))
            hit.pushBack(Kb2::SmartPtr<FindableItem>(item));
    }
    if (hit.empty())
        return nullptr;
    putShownItemsFirst(hit, Kb2::Point_t<float>(x, y));
    return hit[0]->m_taken ? nullptr : hit[0].get();
}

// Hook called at the end of setUp. It does nothing here.
void SceneGameBase::onEntered() {}

void SceneGameBase::closeMenuDialogs()
{
    removeDialog(findDialog("CTEXT_MENU_STOP"));
    removeDialog(findDialog("DIALOG_MENU"));
}

// Holds a reference while scenes are swapped. Without a scene manager nothing happens and the
// scene's section stays loaded.
void SceneGameBase::exitTo(int32_t destination)
{
    Kb2::SmartPtr<SceneGameBase> keep(this);
    Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance();
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    if (!scenes)
        return;
    // Loads the destination's section, queues the scene and sets the default transition. It
    // returns the new scene, which may be null.
    auto go = [&](const char* section, const char* sceneName) -> Kb2::Scene* {
        if (resources)
            resources->loadSection(section);
        Kb2::Scene* next = scenes->addScene(sceneName, "");
        scenes->setTransition(TRANSITION);
        return next;
    };
    switch (destination) {
    case EXIT_ATTIC: {
        // The closing vignettes follow the bonus rounds of the last two
        // containers, once: a finished story goes back to the attic.
        const Vellumore5Player* player = currentPlayer();
        const bool storyEnding = player && !player->bonusRoundCompleted(Vellumore5Player::STORY_COMPLETED) &&
                                 (player->bonusRoundCompleted(Vellumore5Player::CLOSING_CONTAINER) ||
                                  player->bonusRoundCompleted(Vellumore5Player::LAST_CONTAINER));
        // Once the vignettes have been completed, the player goes to the attic even when
        // storyEnding holds.
        if (g_VignetteStage == VIGNETTE_COMPLETED || !storyEnding) {
            go("sceneattic", "SCENE_ATTIC");
            scenes->setNextScene(std::string("SCENE_ATTIC"));
        } else {
            // The vignette path resets load progress before loading its section.
            Kb2::Scene* vignette = scenes->addScene("SCENE_VIGNETTE", "");
            if (resources) {
                resources->resetProgress();
                resources->loadSection("scenevignette");
            }
            scenes->setTransition(TRANSITION);
            if (vignette)
                scenes->setNextScene(vignette);
        }
        break;
    }
    case EXIT_MAIN_MENU:
        go("sceneselection", "SCENE_SELECTION");
        scenes->setNextScene(std::string("SCENE_SELECTION"));
        break;
    case EXIT_BLITZ_MENU:
        if (Kb2::Scene* next = go("blitz", "SCENE_BLITZ"))
            scenes->setNextScene(next);
        break;
    case EXIT_BLITZ_TIMES:
        if (Kb2::Scene* next = go("blitz", "SCENE_BLITZ_TIMES")) {
            // A set s_blitzTimesSetUp hook replaces the default level and highlight setup.
            if (s_blitzTimesSetUp) {
                s_blitzTimesSetUp(next, m_location);
            } else if (SceneBlitzTimes* times = dynamic_cast<SceneBlitzTimes*>(next)) {
                times->setLevel(m_location);
                times->setHighlight(m_location);
            }
            scenes->setNextScene(next);
        }
        break;
    // An unknown destination returns before the unload, so the scene's section stays loaded.
    default:
        return;
    }
    // The scene's own section is unloaded after the next scene has been queued.
    if (resources)
        resources->unloadSection(name());
}

// Relaunches the same container, round and mode, through s_launcher when it is set and through
// SceneAttic otherwise.
void SceneGameBase::replayRound()
{
    Kb2::SmartPtr<SceneGameBase> keep(this);
    const Kb2::UTF8String code(containerCode(m_location));
    if (s_launcher)
        s_launcher(code, m_round, m_mode);
    else
        SceneAttic::launchRound(code, m_round, m_mode);
}

// Receives the names scheduled by onWrongClick. Each expiry lowers the count, never below 0. The
// lockout lifts only if, when its timer ends, the count has already dropped below LOCKOUT_CLICKS.
void SceneGameBase::onNamedCallback(const std::string& name)
{
    if (name == "BogusClickExpiration") {
        m_wrongClicks = std::max(0, m_wrongClicks - 1);
    } else if (name == "BogusClickLockoutExpiration") {
        if (m_wrongClicks < LOCKOUT_CLICKS) {
            m_lockedOut = false;
            m_lockoutCursor.setActive(false);
        }
    }
}

// Counts a wrong click only while the round is running and the first queued item's type is below
// TYPE_REQUESTED.
void SceneGameBase::processClick(Kb2::MouseMessageData*)
{
    if (!m_roundComplete && !m_clickedItems.empty() && m_clickedItems[0]->m_type < FindableItem::TYPE_REQUESTED)
        onWrongClick();
}

// The negative sound plays even during a lockout, but clicks made then are not counted. Each
// counted click schedules its own expiry after WRONG_CLICK_EXPIRY, so the count covers a sliding
// window: the LOCKOUT_CLICKS-th wrong click before the earlier ones expire starts a lockout of
// LOCKOUT_TIME.
void SceneGameBase::onWrongClick()
{
    playRoundSound("SFX_UI_cursor_neg");
    if (m_lockedOut)
        return;
    ++m_wrongClicks;
    Kb2::Modifier* expiry = schedule(new Kb2::ModifierDelay(WRONG_CLICK_EXPIRY));
    schedule(namedCallback("BogusClickExpiration"), expiry);
    if (m_wrongClicks >= LOCKOUT_CLICKS) {
        m_lockedOut = true;
        m_lockoutCursor.setActive(true);
        Kb2::Modifier* lockout = schedule(new Kb2::ModifierDelay(LOCKOUT_TIME));
        schedule(namedCallback("BogusClickLockoutExpiration"), lockout);
    }
}

void SceneGameBase::refreshThermometer(RequestBubble*) {}

// Ignored while paused or while clicks are not accepted. The same item can be queued twice.
void SceneGameBase::addClickedItem(FindableItem* item)
{
    if (item && !m_paused && m_acceptClicks)
        m_clickedItems.pushBack(Kb2::SmartPtr<FindableItem>(item));
}

// Keeps the sparkle SPARKLE_MARGIN inside the play area and below topLimit(). When neither the
// scene nor the window gives a size, only the lower bounds apply: (1, y) becomes (3, y).
Kb2::Point_t<float> SceneGameBase::clampSparkle(const Kb2::Point_t<float>& point) const
{
    // The play area: the scene's outline, else the game window.
    float width = this->width();
    float height = this->height();
    if (width <= 0.0f || height <= 0.0f) {
        Kb2::GameWindow* window = Kb2::GameWindow::getInstance();
        width = window ? static_cast<float>(window->getWidth()) : 0.0f;
        height = window ? static_cast<float>(window->getHeight()) : 0.0f;
    }
    float x = std::max(point.x, SPARKLE_MARGIN);
    float y = std::max(point.y, topLimit() + SPARKLE_MARGIN);
    if (width > 0.0f && height > 0.0f) {
        x = std::min(x, width - SPARKLE_MARGIN);
        y = std::min(y, height - SPARKLE_MARGIN);
    }
    return Kb2::Point_t<float>(x, y);
}

// leftOut is taken by copy and extended here, so the caller's list is unchanged.
std::unique_ptr<ItemView> SceneGameBase::viewOf(FindableItem* item,
                                                std::vector<const Kb2::GameNode*> leftOut) const
{
    // The sparkle points at items; it never hides one. A dialog that is
    // closing is on its way out: the player sees the picture, and clicks
    // it, once it is gone (a special find's tutorial closes as the find's
    // effect starts).
    leftOut.push_back(m_hintSparkle.get());
    for (Kb2::GameNode* child = firstChild(); child; child = child->nextSibling())
        if (const DialogVellumore5* dialog = dynamic_cast<const DialogVellumore5*>(child))
            if (dialog->isClosing())
                leftOut.push_back(dialog);
    // Only the listeners whose box meets the item's (or that have none) can
    // take a click on it.
    Kb2::PolygonF::Rect itemBox{};
    // near and nearBoxes stay parallel: nearBoxes[k] is the box of near[k].
    std::vector<Kb2::GameNode*> near;
    std::vector<Kb2::PolygonF::Rect> nearBoxes;
    if (item && ItemView::worldBox(item, itemBox)) {
        std::vector<Kb2::GameNode*> listeners;
        gatherClickListeners(const_cast<SceneGameBase*>(this), listeners, leftOut);
        for (Kb2::GameNode* node : listeners) {
            Kb2::PolygonF::Rect r{};
            // A listener without a box gets one that covers everything, so it is always near.
            if (!ItemView::worldBox(node, r))
                r = Kb2::PolygonF::Rect{-1e9f, -1e9f, 2e9f, 2e9f};
            // The overlap test is inclusive, so boxes that only touch the item's box still count.
            if (r.x <= itemBox.x + itemBox.width && itemBox.x <= r.x + r.width &&
                r.y <= itemBox.y + itemBox.height && itemBox.y <= r.y + r.height) {
                near.push_back(node);
                nearBoxes.push_back(r);
            }
        }
    }
    // The predicate captures copies of near and nearBoxes, so it stays usable after viewOf
    // returns, but it still points at the scene. Pixel (x, y) covers x to x+1, which the +1 terms
    // allow for.
    const auto finds = [this, item, near, nearBoxes](int32_t x, int32_t y) {
        const Kb2::Point_t<float> world(static_cast<float>(x), static_cast<float>(y));
        std::vector<Kb2::GameNode*> under;
        // Items judge the pixel at its middle, other listeners the point:
        // those whose box meets the pixel.
        for (size_t k = 0; k < near.size(); ++k) {
            const Kb2::PolygonF::Rect& r = nearBoxes[k];
            if (world.x + 1.0f >= r.x && world.x <= r.x + r.width && world.y + 1.0f >= r.y &&
                world.y <= r.y + r.height)
                under.push_back(near[k]);
        }
        return judgeClick(under, world.x, world.y) == item;
    };
    return std::unique_ptr<ItemView>(new ItemView(item, const_cast<SceneGameBase*>(this), leftOut, finds));
}

// item must be non-null. A missing clip polygon gives an empty box, and with it the clamped first
// draw.
Kb2::Point_t<float> SceneGameBase::sparklePoint(FindableItem* item)
{
    Kb2::PolygonF* outline = item->clipPolygon();
    const Kb2::PolygonF::Rect box = outline ? outline->getBounds() : Kb2::PolygonF::Rect();
    // A random point of the middle of the item's box, in the game's
    // coordinates.
    Kb2::Random* random = Kb2::Random::getInstance();
    const float left = box.x + box.width * SPARKLE_INSET;
    const float right = box.x + box.width * (1.0f - SPARKLE_INSET);
    const float top = box.y + box.height * SPARKLE_INSET;
    const float bottom = box.y + box.height * (1.0f - SPARKLE_INSET);
    const auto draw = [&]() {
        const float x = random ? random->rangeF(left, right) : (left + right) * 0.5f;
        const float y = random ? random->rangeF(top, bottom) : (top + bottom) * 0.5f;
        return item->localToWorld(x, y);
    };
    // The first draw is the fallback for every early exit, and it is also the first candidate when
    // pixels are scanned.
    const Kb2::Point_t<float> first = draw();
    const auto inScene = [this](const Kb2::Point_t<float>& world) { return worldToLocal(world.x, world.y); };

    if (box.width == 0.0f || box.height == 0.0f)
        return clampSparkle(inScene(first));
    const std::unique_ptr<ItemView> view = viewOf(item);
    // An empty pixel range in the view also falls back to the first draw.
    if (view->right() <= view->left() || view->bottom() <= view->top())
        return clampSparkle(inScene(first));

    // A player's click names a whole pixel, so the sparkle stands on one: a
    // pixel of the item's box where the player sees the item itself and a
    // click finds it. Pixels the clamp would move are not the sparkle's.
    const auto kept = [&](int32_t x, int32_t y) {
        const Kb2::Point_t<float> point = inScene(Kb2::Point_t<float>(static_cast<float>(x), static_cast<float>(y)));
        const Kb2::Point_t<float> clamped = clampSparkle(point);
        return clamped.x == point.x && clamped.y == point.y;
    };
    // Both tests also reject pixels that clampSparkle would move.
    const auto sound = [&](int32_t x, int32_t y) { return view->sound(x, y) && kept(x, y); };
    const auto found = [&](int32_t x, int32_t y) { return view->finds(x, y) && kept(x, y); };
    bool anySound = false;
    // Stops at the first sound pixel, and is skipped entirely when the view reports none.
    if (view->anySound())
        for (int32_t y = view->top(); y < view->bottom() && !anySound; ++y)
            for (int32_t x = view->left(); x < view->right() && !anySound; ++x)
                anySound = sound(x, y);

    // The sparkle is a picture some pixels across, and a player clicks its
    // middle only as well as the eye finds it: a pixel's clearance is the
    // square of its distance to the nearest pixel where a click does not
    // find the item (or, its sound clearance, where the item is not seen
    // and found), looked for as far as SPARKLE_CLEARANCE (beyond: one
    // more).
    static const std::vector<Kb2::Point_t<int32_t>> offsets = [] {
        std::vector<Kb2::Point_t<int32_t>> all;
        for (int32_t dy = -SPARKLE_CLEARANCE; dy <= SPARKLE_CLEARANCE; ++dy)
            for (int32_t dx = -SPARKLE_CLEARANCE; dx <= SPARKLE_CLEARANCE; ++dx)
                if (dx * dx + dy * dy <= SPARKLE_CLEARANCE * SPARKLE_CLEARANCE)
                    all.emplace_back(dx, dy);
        std::stable_sort(all.begin(), all.end(), [](const Kb2::Point_t<int32_t>& a, const Kb2::Point_t<int32_t>& b) {
            return a.x * a.x + a.y * a.y < b.x * b.x + b.y * b.y;
        });
        return all;
    }();
    // full is 16, one step past the largest squared distance in the disk, 9. Clearances are
    // therefore 0 to 9, or 16 when every offset passes.
    const int32_t full = (SPARKLE_CLEARANCE + 1) * (SPARKLE_CLEARANCE + 1);
    // Returns the squared distance of the nearest failing offset: a pixel whose right neighbour
    // fails has clearance 1.
    const auto clearance = [&](int32_t x, int32_t y, const auto& good) {
        for (const Kb2::Point_t<int32_t>& offset : offsets)
            if (!good(x + offset.x, y + offset.y))
                return offset.x * offset.x + offset.y * offset.y;
        return full;
    };
    const auto sparkleAt = [&](int32_t x, int32_t y) {
        return inScene(Kb2::Point_t<float>(static_cast<float>(x), static_cast<float>(y)));
    };

    // First a few random points of the middle of the item, each at its
    // nearest pixel: the first whose pixels all round are sound.
    if (anySound)
        for (int32_t drawn = 0; drawn < SPARKLE_DRAWS; ++drawn) {
            const Kb2::Point_t<float> point = drawn == 0 ? first : draw();
            const int32_t x = static_cast<int32_t>(std::lround(point.x));
            const int32_t y = static_cast<int32_t>(std::lround(point.y));
            if (clearance(x, y, sound) == full)
                return sparkleAt(x, y);
            if (!random)
                break;
        }

    // None of them: the sound pixels of the item's box from its middle
    // outwards, the first of the widest clearance, then of the widest sound
    // clearance. Where no pixel is sound: the pixels where a click finds
    // the item, the first of the widest clearance, those where its picture
    // shows before those where it does not.
    const Kb2::Point_t<float> middle = item->localToWorld(box.x + box.width * 0.5f, box.y + box.height * 0.5f);
    const int32_t columns = view->right() - view->left();
    const int32_t rows = view->bottom() - view->top();
    // Each pixel is stored as index y*columns+x with its squared distance. The stable sort keeps
    // row-major order among pixels at equal distance.
    std::vector<std::pair<float, int32_t>> outwards;
    outwards.reserve(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < columns; ++x) {
            const float dx = static_cast<float>(view->left() + x) - middle.x;
            const float dy = static_cast<float>(view->top() + y) - middle.y;
            outwards.emplace_back(dx * dx + dy * dy, y * columns + x);
        }
    std::stable_sort(outwards.begin(), outwards.end(),
                     [](const std::pair<float, int32_t>& a, const std::pair<float, int32_t>& b) {
                         return a.first < b.first;
                     });
    // ranked is find clearance times 17, plus the second measure, plus 1. The second measure is at
    // most 16, so find clearance always dominates: find 4 with sound 16 gives 85, which beats find
    // 1 with sound 16 at 34. The +1 keeps every candidate above 0. clearest is 288, which only
    // find 16 with second 16 (ranking 289) reaches, and that ends the scan.
    const int32_t clearest = full * (full + 1) + full;
    int32_t bestX = 0, bestY = 0, bestRank = 0;
    for (const std::pair<float, int32_t>& pixel : outwards) {
        const int32_t x = view->left() + pixel.second % columns, y = view->top() + pixel.second / columns;
        if (anySound ? !sound(x, y) : !found(x, y))
            continue;
        // When no pixel is sound, the second measure is 16 where the item's picture shows and 0
        // where it does not.
        const int32_t second = anySound ? clearance(x, y, sound) : (view->shows(x, y) ? full : 0);
        const int32_t ranked = clearance(x, y, found) * (full + 1) + second + 1;
        // Only a strictly higher rank replaces the best, so the pixel nearest the middle wins
        // ties.
        if (ranked > bestRank) {
            bestX = x;
            bestY = y;
            bestRank = ranked;
            if (ranked >= clearest)
                break;
        }
    }
    // An item that no click finds keeps the first draw.
    return bestRank > 0 ? sparkleAt(bestX, bestY) : clampSparkle(inScene(first));
}

// Restarts the hint: any earlier sequence is dropped, and the fade in starts from the current
// alpha, so a sparkle still fading does not jump. The fade out is scheduled under the hold delay,
// and endHint under the fade out.
void SceneGameBase::showHintSparkle(FindableItem* item)
{
    if (!item || !m_hintSparkle)
        return;
    const Kb2::Point_t<float> point = sparklePoint(item);
    m_hintSparkle->setPosition(point.x, point.y);
    m_hintSparkle->clearAnimations();
    dropSparkleSequence();

    Kb2::Modifier* group = schedule(new Kb2::ModifierContainer(true, "SparkleItem"));
    // The group is remembered so that a later hint or endHint can disable it.
    m_sparkleSequence = group;
    Kb2::Modifier* fadeIn = new Kb2::ModifierAlpha(SPARKLE_FADE_IN, m_hintSparkle->alpha(), 1.0f);
    fadeIn->setClient(m_hintSparkle.get());
    schedule(fadeIn, group);
    Kb2::Modifier* frames = new Kb2::ModifierFrame(SPARKLE_FRAME_TIME);
    frames->setClient(m_hintSparkle.get());
    schedule(frames, group);
    Kb2::Modifier* show = schedule(new Kb2::ModifierDelay(SPARKLE_SHOW), group);
    Kb2::Modifier* fadeOut = new Kb2::ModifierAlpha(SPARKLE_FADE_OUT, 0.0f);
    fadeOut->setClient(m_hintSparkle.get());
    schedule(fadeOut, show);
    schedule(methodCall(&SceneGameBase::endHint), fadeOut);
}

// Marks the remembered group disabled and forgets it. Without a group it only clears the pointer.
void SceneGameBase::dropSparkleSequence()
{
    if (m_sparkleSequence)
        m_sparkleSequence->setDisabled(true);
    m_sparkleSequence = nullptr;
}

// Fades the sparkle out from whatever alpha it has reached, then rearms the idle timer.
void SceneGameBase::endHint()
{
    dropSparkleSequence();
    if (m_hintSparkle) {
        m_hintSparkle->clearAnimations();
        Kb2::Modifier* fade = new Kb2::ModifierAlpha(SPARKLE_END_FADE, m_hintSparkle->alpha(), 0.0f);
        fade->setClient(m_hintSparkle.get());
        schedule(fade);
    }
    scheduleIdleTimer(false);
}

// Static so that the dialog hook can call it. The lockout cursor comes back if the lockout is
// still on, and unsuspending restarts the frozen timers. The low-time warning restarts through
// runClock.
void SceneGameBase::resume(SceneGameBase* scene)
{
    if (!scene)
        return;
    scene->m_paused = false;
    if (scene->m_lockedOut)
        scene->m_lockoutCursor.setActive(true);
    scene->modifierContainer()->setSuspended(false);
}

// Matches the dialog's hook signature and ignores targets that are not SceneGameBase.
void SceneGameBase::resumeMethod(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    if (target && target->isKindOf(SceneGameBase::classInfo()))
        resume(static_cast<SceneGameBase*>(target));
}

// Builds a modifier that calls onNamedCallback with name on this scene, and it also carries name
// as the modifier's own name.
Kb2::Modifier* SceneGameBase::namedCallback(const std::string& name)
{
    Kb2::Modifier* step =
        new Kb2::ModifierMethodParamRef<SceneGameBase, std::string>(&SceneGameBase::onNamedCallback, name);
    step->setName(name);
    step->setClient(this);
    return step;
}

// Builds a modifier that calls method on this scene.
Kb2::Modifier* SceneGameBase::methodCall(void (SceneGameBase::*method)())
{
    Kb2::Modifier* step = new Kb2::ModifierMethod<SceneGameBase>(method);
    step->setClient(this);
    return step;
}

// Defaults the client to this scene and the parent to the scene's modifier container. It returns
// the added modifier so callers can chain steps under it, and null input gives null.
Kb2::Modifier* SceneGameBase::schedule(Kb2::Modifier* modifier, Kb2::Modifier* parent)
{
    if (!modifier)
        return nullptr;
    if (!modifier->client())
        modifier->setClient(this);
    return Kb2::AnimTree::addModifier(modifier, parent ? parent : modifierContainer());
}

// Without an installed sound player, or a sound of that name in the round section, nothing plays.
void SceneGameBase::playRoundSound(const std::string& name)
{
    Kb2::iSceneSoundPlayer* player = Kb2::iSceneSoundPlayer::installed();
    if (!player)
        return;
    Kb2::SmartPtr<Kb2::BaseObject> sound(player->findSound(name, ROUND_SOUNDS));
    if (sound)
        player->playSound(sound.get());
}

// A missing image leaves the button's current image in place.
void SceneGameBase::setButtonImage(Kb2::Button* button, const std::string& imageName)
{
    if (!button)
        return;
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    Kb2::SmartPtr<Kb2::Image> image = resources ? resources->getImage(imageName, "default") : nullptr;
    if (image)
        button->setImage(image.get());
}
