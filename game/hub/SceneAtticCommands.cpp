// The attic's commands, pointer handling, buttons, the scrapbook and the
// opening of containers.
#include <chrono>
#include <thread>

#include "engine/core/MouseMessageData.h"
#include "engine/media/Image.h"
#include "engine/media/ResourceManager.h"
#include "engine/media/ResourceSound.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/Button.h"
#include "engine/scene/Dialog.h"
#include "engine/scene/Label.h"
#include "engine/scene/Lua.h"
#include "engine/scene/LuaValue.h"
#include "engine/scene/ModifierAlpha.h"
#include "engine/scene/ModifierContainer.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SoundNode.h"
#include "game/DialogMedium.h"
#include "game/Vellumore5Player.h"
#include "game/hub/Keepsake.h"
#include "game/hub/KeepsakeContainer.h"
#include "game/hub/SceneAttic.h"
#include "game/hub/StoryStage.h"

namespace {

// The resource section that the attic's own images and sounds are fetched from and played in; the
// scrapbook and selection scenes use sections of their own.
const char* const SECTION = "sceneattic";
// The scrapbook's place on screen and how long the wait for its pictures may
// take at most.
const float SCRAPBOOK_X = 68.0f;
const float SCRAPBOOK_Y = 2.0f;
// Each try sleeps 10 milliseconds, so 300 tries bound the wait for the scrapbook's pictures at
// about 3 seconds.
const int SECTION_WAIT_TRIES = 300;

// Wraps a node as a script value, so that it can be passed to the named script functions called
// through the Lua host.
Kb2::LuaValue object(const Kb2::GameNode* node)
{
    return Kb2::LuaValue(node);
}

Kb2::LuaValue numberValue(double value)
{
    return Kb2::LuaValue(value);
}

Kb2::Lua* lua()
{
    return Kb2::Lua::getInstance();
}

// The button callbacks get their target as a bare object: anything that is not an attic yields
// null, and the callback then returns without acting.
SceneAttic* atticOf(Kb2::BaseObject* target)
{
    return target && target->isKindOf(SceneAttic::classInfo()) ? static_cast<SceneAttic*>(target) : nullptr;
}

// Null-tolerant, like hide below, because many of the attic's buttons and sprites are only made on
// some visits.
void showButton(Kb2::Button* button, bool visible, bool enabled)
{
    if (!button)
        return;
    button->setVisible(visible);
    button->setEnabled(enabled);
}

void hide(Kb2::GameNode* node)
{
    if (node)
        node->setVisible(false);
}

// Queues the section and waits a bounded time for the loader: a loader that
// is not running never makes the wait hang.
void loadAndWait(const char* section)
{
    // Without a resource manager nothing is queued and the caller goes on at once.
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    if (!resources)
        return;
    resources->loadSection(section);
    // The wait ends as soon as the sections are loaded, when the loader stops being active, or
    // after the last try. A loader that is inactive from the start returns right after the section
    // is queued.
    for (int i = 0; i < SECTION_WAIT_TRIES && resources->isActive(); ++i) {
        if (resources->sectionsLoaded())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

// --- Commands. ---

void SceneAttic::onCommand(const std::string& command, Kb2::BaseObject*)
{
    // Script animations report back here by command name. "PlaySparkleContainerSound",
    // "callBackSetTheStage" and "CLOSE_START_KEEPSAKE_TUTORIAL" are accepted and do nothing.
    // Unknown names are ignored.
    Vellumore5Player* p = player();
    // Read once, before the dispatch: a branch that changes the current container still sees the
    // old number in c.
    const int32_t c = currentContainer();
    if (command == "openScrapbook") {
        playSound("SFX_OPEN_SCRAPBOOK", "dialogscrapbook");
        openScrapbook();
    } else if (command == "PlaySparkleContainerSound") {
    } else if (command == "DelayUpdateButton") {
        updatePlayButtons(0);
    } else if (command == "DelayScrapbookButtonUpdate") {
        setScrapbookButton(true, true);
    } else if (command == "enablePlayBonusButton") {
        if (m_BonusPlayButton)
            m_BonusPlayButton->setEnabled(true);
    } else if (command == "DelayDialog_HowToPlayKeepsakeButtons") {
        openTutorial("HOW_TO_PLAY_KEEPSAKE_BUTTONS", "CLOSE_START_KEEPSAKE_TUTORIAL");
        // Play stays refused in onPlayButton and onKeepsakeButton until this tutorial has been
        // opened. The first-container tutorial check below also looks at this flag, so it is asked
        // for only once.
        m_PlayAllowed = true;
    } else if (command == "DelayDialog_HowToPlayScrapbook") {
        openTutorial("HOW_TO_PLAY_SCRAPBOOK", "CLOSE_START_TUTORIAL");
        m_ScrapbookAllowed = true;
    } else if (command == "updateAtticConsoleButtons") {
        // Without a player, or before any container is current, the console is left as it is.
        if (!p || p->m_CurrentContainer < 1)
            return;
        // The bonus is not due when the next container is already opened, this container's bonus
        // is done, fewer than four keepsakes are passed, or a key is still pending. The c <
        // CONTAINERS guard keeps container 16 from looking up a container 17. Example: c = 3, all
        // four passed, container 4 unopened, bonus 3 not done and no key pending give the bonus
        // console.
        if ((c < CONTAINERS && openedFlag(c + 1)) || bonusDone(c) || countPassedKeepsakes() < SLOTS ||
            m_KeyPending) {
            updatePlayButtons(0);
            return;
        }
        if (Kb2::Lua* host = lua())
            host->call2("delayEnableScrapbookButton", object(m_ScrapbookButton.get()), object(this));
        bonusConsoleButtons();
    } else if (command == "DelayPlayBonusButtonUpdate") {
        // The bonus arrangement: mode 2 in finishPlayButtons, with the play and replay buttons
        // hidden.
        hide(m_PlayButton.get());
        hide(m_ReplayButton.get());
        showBonusSparkle();
        finishPlayButtons(2);
    } else if (command == "DelaySelectedKeepsake") {
        refreshKeepsakes();
        refreshConsoleTitles();
    } else if (command == "setNewSelectedKeepsake") {
        refreshConsoleTitles();
    } else if (command == "callBackHideFirstKeepsakeLocation") {
        hideKeepsakeLocation(0);
    } else if (command == "callBackHideSecondKeepsakeLocation") {
        hideKeepsakeLocation(1);
    } else if (command == "callBackHideThirdKeepsakeLocation") {
        hideKeepsakeLocation(2);
    } else if (command == "callBackHideFourthKeepsakeLocation") {
        hideKeepsakeLocation(3);
    } else if (command == "callBackSetTheStage") {
    } else if (command == "Delay keepsakecontainer opening") {
        // Container c sits at index c - 1. It is shown at full opacity on frame 1.
        if (KeepsakeContainer* box = container(c - 1)) {
            box->setAlpha(1.0f);
            box->setFrame(1);
        }
    } else if (command == "ShowTutorial_KeepakeButtonsInAttic") {
        // Only in the first container, and only while play is still refused. This is the state
        // that the keepsake-buttons tutorial ends.
        if (c == 1 && !m_PlayAllowed) {
            if (Kb2::Lua* host = lua())
                host->call1("delayHowToPlayKeepsakeButtonsDialog", object(this));
        }
    } else if (command == "shakeScrapbook") {
        if (Kb2::Lua* host = lua())
            host->call1("shakeScrapbookButton", object(m_ScrapbookButton.get()));
        playSound("SOUND_SHAKE_SCRAPBOOK", SECTION);
    } else if (command == "Update z order") {
        // Only slots whose score is below the pass score get their small button faded in. Scripts
        // number the slots from 1, hence i + 1.
        for (int32_t i = 0; i < SLOTS; ++i) {
            if (m_SlotScores[i] < PASS_SCORE && lua())
                lua()->call2("fadeInKeepsakeButton", object(m_SmallKeepsakeButtons[i].get()), numberValue(i + 1));
        }
    } else if (command == "Update console titles") {
        refreshConsoleTitles();
        showConsole();
    } else if (command == "START_BONUS_GAME") {
        // Step 5 is the only step in which the bonus game may start. onMouseDown and onPlayButton
        // check the same step.
        if (m_AtticStep == 5)
            startBonusGame();
    } else if (command == "CLOSE_START_KEEPSAKE_TUTORIAL") {
    } else if (command == "DelayUpdatePlayButtons") {
        updatePlayButtons(0);
    }
}

// While the story is completed the bonus button stays hidden even though its sparkle is asked for.
// A shown key disables play and the scrapbook whatever else is set.
void SceneAttic::bonusConsoleButtons()
{
    hide(m_PlayButton.get());
    hide(m_ReplayButton.get());
    showBonusSparkle();
    if (g_VignetteStage == VIGNETTE_COMPLETED)
        hide(m_BonusPlayButton.get());
    if (bonusKeyShown()) {
        if (m_PlayButton)
            m_PlayButton->setEnabled(false);
        if (m_ScrapbookButton)
            m_ScrapbookButton->setEnabled(false);
    }
}

// The flag is set elsewhere, for example by onKeepsakeButton, to defer the slot and title rebuild
// to the next frame. It is cleared before the rebuild, so each setting triggers one rebuild.
void SceneAttic::update(int32_t time)
{
    SceneVellumore5::update(time);
    if (!g_AtticRefresh)
        return;
    g_AtticRefresh = false;
    refreshKeepsakes();
    refreshConsoleTitles();
}

void SceneAttic::deactivate()
{
    // Holds a reference for the rest of the call, so that taking itself out of the scene manager's
    // list at the end does not release the attic while this method still runs.
    Kb2::SmartPtr<SceneAttic> keep(this);
    if (m_HandCursor.isActive())
        m_HandCursor.setActive(false);
    hideContainerSparkles();
    hide(m_BonusPlayButton.get());
    SceneVellumore5::deactivate();
    // Leaving removes the scene, so every visit to the attic builds a new one.
    if (Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance())
        scenes->removeScene(this);
}

// --- Pointer. ---

bool SceneAttic::onMouseMove(Kb2::MouseMessageData* data)
{
    // Every path returns false, so pointer moves are never consumed and reach other handlers too.
    if (!data)
        return false;
    m_PointerPos = data->getPosition();
    // The pending key follows the pointer on every move; moveBonusKeyToPointer uses the position
    // stored just above.
    moveBonusKeyToPointer();
    const float x = m_PointerPos.x;
    const float y = m_PointerPos.y;
    // Containers react to the pointer only while the scrapbook button is visible. The first
    // outline under the pointer wins. Open and finished containers are skipped, so the pointer
    // over them falls through to the clearing at the end. The highlight is redrawn only when the
    // hovered index changes.
    if (m_ScrapbookButton && m_ScrapbookButton->isVisible()) {
        for (int32_t i = 0; i < CONTAINERS; ++i) {
            KeepsakeContainer* outline = m_ContainerOutlines[i].get();
            if (!outline || !outline->isInside(x, y))
                continue;
            if (m_ContainerStates[i] == CURRENT_OPEN || m_ContainerStates[i] == FINISHED)
                continue;
            if (m_HoveredContainer != i) {
                m_HoveredContainer = i;
                highlightContainer(i);
            }
            return false;
        }
    }
    // The rollover sound plays once per entry into an enabled scrapbook button; leaving the button
    // re-arms it.
    if (m_ScrapbookButton) {
        if (m_ScrapbookButton->isInside(x, y)) {
            if (m_ScrapbookButton->isEnabled() && !m_ScrapbookHover) {
                playSound("SFX_SCRAPBOOK_OVER", SECTION);
                m_ScrapbookHover = true;
            }
        } else {
            m_ScrapbookHover = false;
        }
    }
    // Reached when no eligible container is under the pointer, which clears any highlight. It is
    // called on every such move, even when nothing is highlighted.
    highlightContainer(-1);
    m_HoveredContainer = -1;
    return false;
}

bool SceneAttic::onMouseDown(Kb2::MouseMessageData* data)
{
    if (!data)
        return false;
    const float x = data->getPosition().x;
    const float y = data->getPosition().y;
    // Container numbers run from 1 while the arrays run from 0.
    KeepsakeContainer* current = container(currentContainer() - 1);
    // With the key shown, a click on the current container opens it and the click is consumed.
    if (bonusKeyShown() && current && current->isInside(x, y)) {
        openCurrentContainer();
        return true;
    }
    // The bonus button takes the click only when it is visible and enabled, the step is 5 and the
    // scrapbook button is visible, that is, when the book is not being opened.
    if (m_BonusPlayButton && m_BonusPlayButton->isVisible() && m_BonusPlayButton->isEnabled() &&
        m_BonusPlayButton->isInside(x, y) && m_AtticStep == 5 && m_ScrapbookButton &&
        m_ScrapbookButton->isVisible()) {
        startBonusGame();
        return true;
    }
    return false;
}

// --- Buttons. ---

void SceneAttic::updatePlayButtons(int32_t mode)
{
    // Mode 0 is the normal play console, 2 the bonus console, 3 an enabled replay button and 4 a
    // disabled replay with the scrapbook button hidden. Any other value skips straight to
    // finishPlayButtons.
    switch (mode) {
    case 0:
        hide(m_BonusPlayButton.get());
        hide(m_ReplayButton.get());
        showButton(m_PlayButton.get(), true, true);
        showBonusSparkle();
        // The attic makes its scrapbook only when the book is first opened
        // on a visit: a book not made yet counts as closed. (A box opened
        // with its key sends this update before any book is made on that
        // visit: the button the key had greyed comes back.)
        if (!scrapbookShown())
            setScrapbookButton(true, !(currentContainer() == 1 && !m_ScrapbookAllowed));
        break;
    case 2:
        hide(m_PlayButton.get());
        hide(m_ReplayButton.get());
        showBonusSparkle();
        break;
    case 3:
    case 4:
        hide(m_PlayButton.get());
        hide(m_BonusPlayButton.get());
        if (m_ReplayButton) {
            // With the book on screen, the replay button is placed in front of the dimmer so that
            // it stays usable. Otherwise it is re-parented to the attic itself.
            if (scrapbookShown() && m_Dimmer)
                Kb2::GameNode::moveInFrontOf(m_ReplayButton.get(), m_Dimmer.get());
            else
                Kb2::GameNode::addChild(m_ReplayButton.get(), this);
            // Only mode 3 enables the replay button; mode 4 shows it greyed.
            showButton(m_ReplayButton.get(), true, mode == 3);
        }
        if (mode == 4)
            setScrapbookButton(false, false);
        break;
    default: break;
    }
    finishPlayButtons(mode);
}

bool SceneAttic::scrapbookShown() const
{
    // A closed book is marked obsolete and then taken out of the tree, its
    // own visible flag left as it was.
    return m_Scrapbook && m_Scrapbook->isVisible() && !m_Scrapbook->isObsolete() && m_Scrapbook->parent();
}

void SceneAttic::finishPlayButtons(int32_t mode)
{
    // The very first round, in container 1 with nothing passed, always gets a usable play button
    // and a step worked out from consoleStateFor. The replay modes are the only exception.
    if (currentContainer() == 1 && countPassedKeepsakes() == 0 && mode != 3 && mode != 4) {
        m_AtticStep = consoleStateFor();
        showButton(m_PlayButton.get(), true, true);
        hide(m_BonusPlayButton.get());
    } else if (g_VignetteStage == VIGNETTE_COMPLETED) {
        hide(m_BonusPlayButton.get());
        // Nothing is next once the story is finished: its rounds are played
        // again from the scrapbook's keepsakes (the replay arrangement).
        if (mode != 3 && mode != 4)
            hide(m_PlayButton.get());
    }
    // Runs last, so a shown key overrides whatever the branches above enabled.
    if (bonusKeyShown()) {
        if (m_PlayButton)
            m_PlayButton->setEnabled(false);
        if (m_ScrapbookButton)
            m_ScrapbookButton->setEnabled(false);
    }
}

void SceneAttic::onPlayButton(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    SceneAttic* attic = atticOf(target);
    // Play is refused until the keepsake-buttons tutorial has been opened.
    if (!attic || !attic->m_PlayAllowed)
        return;
    // Once the story is completed, play needs all 60 keepsake rounds passed; below that count the
    // button does nothing.
    if (g_VignetteStage == VIGNETTE_COMPLETED && attic->countAllPassedKeepsakes() < ALL_KEEPSAKES)
        return;
    // A big keepsake with a picture on view, such as one flying to the scrapbook, blocks play
    // until it is gone.
    if (attic->m_BigKeepsake && attic->m_BigKeepsake->isVisible() && attic->m_BigKeepsake->image())
        return;
    // A pending key opens its container first. The launch below then goes ahead in the same click.
    if (attic->m_KeyPending)
        attic->openCurrentContainer();
    // With the book closed, step 5 starts the bonus game and any other step launches the selected
    // round in play mode 5.
    if (!attic->m_ScrapbookOpen) {
        if (attic->m_AtticStep == 5)
            attic->startBonusGame();
        else
            launchRound(g_CurrentContainerCode, g_RoundToPlay, 5);
        return;
    }
    // Set before the book closes, so that onScrapbookClosed skips rebuilding a console that is
    // about to be left. The stage is set before the launch, so the next attic knows it came from
    // the scrapbook.
    g_ClosingForPlay = true;
    hide(attic->m_Dimmer.get());
    attic->refreshKeepsakes();
    if (attic->m_Scrapbook)
        attic->m_Scrapbook->onCommand("CloseScrapbook_NoButtonUpdate", attic);
    attic->setAttStage(STAGE_FROM_SCRAPBOOK);
    launchRound(g_CurrentContainerCode, g_RoundToPlay, 5);
    // The scrapbook's section is released only after the round has been launched.
    if (Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance())
        resources->unloadSection("dialogscrapbook");
}

void SceneAttic::onScrapbookButton(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    SceneAttic* attic = atticOf(target);
    if (!attic)
        return;
    // The pictures are loaded, within the bounded wait, before the opening animation starts. The
    // script then asks for "openScrapbook".
    loadAndWait("dialogscrapbook");
    hide(attic->m_BonusKey.get());
    // The button stays hidden and disabled while the book opens.
    attic->setScrapbookButton(false, false);
    if (Kb2::Lua* host = lua())
        host->call1("animateOpeningScrapbook", object(attic));
}

void SceneAttic::openScrapbook()
{
    // Loads again because showConsole also opens the book directly, without going through the
    // button.
    loadAndWait("dialogscrapbook");
    m_ScrapbookOpen = true;
    // The book is marked open even if the dialog could not be made. m_Scrapbook changes only when
    // a dialog was made.
    Kb2::Dialog* dialog = openDialog("DIALOG_SCRAPBOOK", "DIALOG_SCRAPBOOK");
    if (dialog) {
        Kb2::Dialog::attachAndLoad(this, dialog);
        dialog->setPosition(SCRAPBOOK_X, SCRAPBOOK_Y);
        m_Scrapbook = dialog;
    }
    hide(m_PlayButton.get());
    if (m_Dimmer) {
        // The dimmer is re-added and shown before the dialog is added, so the dialog comes after
        // it among the attic's children.
        Kb2::GameNode::addChild(m_Dimmer.get(), this);
        m_Dimmer->setVisible(true);
    }
    if (dialog)
        Kb2::GameNode::addChild(dialog, this);
    refreshKeepsakes();
    // The all-done container, 16, opens the book silently.
    if (currentContainer() != CONTAINERS)
        playSound("SFX_SCRAPBOOK_OPEN", SECTION);
}

// Static so that the scrapbook can call it: it acts on the attic on screen and does nothing when
// there is none.
void SceneAttic::onScrapbookClosed(bool updateButtons)
{
    SceneAttic* attic = onScreen();
    if (!attic)
        return;
    attic->m_ScrapbookOpen = false;
    hideScrapbook();
    // Closing the book may bring the key back; showBonusKey checks whether it is called for.
    attic->showBonusKey();
    if (Kb2::Lua* host = lua())
        host->call3("animateClosingScrapbook", object(attic->m_ScrapbookButton.get()),
                    numberValue(updateButtons ? 1 : 0), object(attic));
    // Stays set for the whole visit; showConsole reads it to keep a finished story's book shut.
    attic->m_ScrapbookClosed = true;
    if (!g_ClosingForPlay) {
        attic->refreshKeepsakes();
        attic->refreshConsoleTitles();
        attic->showConsole();
    }
}

// Only hides the dimmer and rebuilds the slots; the open flag is left to onScrapbookClosed.
void SceneAttic::hideScrapbook()
{
    SceneAttic* attic = onScreen();
    if (!attic)
        return;
    hide(attic->m_Dimmer.get());
    attic->refreshKeepsakes();
}

void SceneAttic::startBonusGame()
{
    // The bonus game's code is column 4 of the container's row. Its first part names the location
    // and its second part becomes the play mode, with round 0. A malformed code splits to an empty
    // part and nothing is launched.
    const std::pair<std::string, int32_t> split = splitKeepsakeCode(keepsakeCode(currentContainer() - 1, 4));
    if (split.first.empty())
        return;
    launchRound(Kb2::UTF8String(split.first), 0, split.second);
}

void SceneAttic::onKeepsakeButton(Kb2::BaseObject* target, Kb2::BaseObject* caller)
{
    SceneAttic* attic = atticOf(target);
    Vellumore5Player* p = player();
    // The keepsake's identity is read from the caller's command text, so the caller must be a
    // sprite.
    if (!attic || !p || !caller || !caller->isKindOf(Kb2::Sprite::classInfo()))
        return;
    // Clicks are ignored in the bonus step, before play is allowed, while the scrapbook button is
    // missing or hidden, or while the dimmer is up.
    if (attic->m_AtticStep == 5 || !attic->m_PlayAllowed || !attic->m_ScrapbookButton ||
        !attic->m_ScrapbookButton->isVisible() || (attic->m_Dimmer && attic->m_Dimmer->isVisible()))
        return;
    // "KEEPSAKE_" + code + "_" + slot: seven characters from 9.
    const std::string& id = static_cast<Kb2::Sprite*>(caller)->command();
    // Characters 0 to 8 hold "KEEPSAKE_". The code is at 9 to 11, the round digit at 13 and the
    // slot digit at 15. Example: a '3' at 15 gives slot 3. Anything shorter than 16 characters, or
    // with other characters at 13 or 15, is refused.
    if (id.size() < 16 || id[13] < '0' || id[13] > '9' || id[15] < '1' || id[15] > '4')
        return;
    // Both title labels fade to zero alpha over 300 time units, each in its own named modifier
    // group under the attic's modifier container.
    Kb2::Label* labels[] = {attic->m_TitleLabel.get(), attic->m_RoundLabel.get()};
    const char* groups[] = {"Hide title", "Hide round title"};
    for (int i = 0; i < 2; ++i) {
        if (!labels[i])
            continue;
        Kb2::ModifierContainer* group = new Kb2::ModifierContainer(true, groups[i]);
        Kb2::AnimTree::addModifier(group, attic->modifierContainer());
        Kb2::ModifierAlpha* fade = new Kb2::ModifierAlpha(300, 0.0f);
        fade->setClient(labels[i]);
        Kb2::AnimTree::addModifier(fade, group);
    }
    const std::string code = id.substr(9, 3);
    const int32_t round = id[13] - '0';
    const int32_t slot = id[15] - '0';
    // A click on the keepsake that is already selected launches its round at once, with the slot
    // pictures hidden first.
    if (code == g_CurrentContainerCode.bytes() && slot == p->m_CurrentRound) {
        for (const Kb2::SmartPtr<Keepsake>& sprite : attic->m_Keepsakes) {
            if (sprite)
                sprite->setShown(false);
        }
        launchRound(Kb2::UTF8String(code), round, 5);
        return;
    }
    g_CurrentContainerCode = Kb2::UTF8String(code);
    loadLocationSections(g_CurrentContainerCode);
    // A box's keepsakes are all one round of their locations: the selection
    // changes the slot, so the slots are compared.
    attic->setRoundChange(p->m_CurrentRound, slot);
    g_RoundToPlay = round;
    p->m_PreviousRound = p->m_CurrentRound;
    p->m_CurrentRound = slot;
    // The slots and titles are rebuilt on the next update, not inside this callback.
    g_AtticRefresh = true;
    attic->showSelectedKeepsake();
}

void SceneAttic::onMainMenuButton(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    SceneAttic* attic = atticOf(target);
    Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance();
    if (!attic || !scenes)
        return;
    hide(attic->m_BonusKey.get());
    // The selection scene is added and its section queued after the progress is reset. The switch
    // to the new scene happens through the default transition.
    Kb2::Scene* menu = scenes->addScene("SCENE_SELECTION", std::string());
    if (Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance()) {
        resources->resetProgress();
        resources->loadSection("sceneselection");
    }
    scenes->setTransition("TRANSITION_DEFAULT");
    if (menu)
        scenes->setNextScene(menu);
}

void SceneAttic::hideKeepsakeLocation(int32_t slot)
{
    if (slot < 0 || slot >= SLOTS)
        return;
    Kb2::Button* big = m_BigKeepsakeButtons[slot].get();
    // The big button and the star are used when visible; otherwise the small button and the plain
    // keepsake picture. The script fades out both.
    Kb2::Button* button = big && big->isVisible() ? big : m_SmallKeepsakeButtons[slot].get();
    Keepsake* star = m_KeepsakeStars[slot].get();
    Kb2::GameNode* picture = star && star->isVisible() ? static_cast<Kb2::GameNode*>(star)
                                                       : static_cast<Kb2::GameNode*>(m_Keepsakes[slot].get());
    if (Kb2::Lua* host = lua())
        host->call2("fadeOutKeepsakeAndButton", object(button), object(picture));
}

// --- Containers, key and console. ---

void SceneAttic::openCurrentContainer()
{
    // Without a player or a box, only the sparkles are hidden.
    Vellumore5Player* p = player();
    const int32_t c = currentContainer();
    KeepsakeContainer* box = container(c - 1);
    if (p && box) {
        // Entry c - 1 of the flags belongs to container c.
        p->m_OpenedContainer[c - 1] = true;
        // Clears the pending key and asks the script for a delayed button update.
        scheduleButtonUpdate();
        // The key has done its work.
        hide(m_BonusKey.get());
        sendKeepsakesToButtons();
        if (Kb2::Sprite* lock = m_ContainerLocks[c - 1].get())
            lock->setVisible(false);
        // The state is set both in the attic's array and on the box itself.
        m_ContainerStates[c - 1] = FINISHED;
        box->setState(FINISHED);
        // The pointer that brought the key rests on the box: its highlight
        // goes with the opening, not with the pointer's next move (a
        // tutorial may take the moves until then).
        dropContainerHighlight(c - 1);
        const double x = box->x();
        const double y = box->y();
        // Seven dust clouds: one on the box, and three mirrored pairs around it; the third value
        // is passed as each cloud's third argument. Example: a box at (400, 300) gives clouds at
        // (400, 300, 110), (450, 300, 120) and (350, 300, 120), and so on.
        const double clouds[7][3] = {{x, y, 110},           {x + 50, y, 120},     {x - 50, y, 120},
                                     {x + 75, y - 50, 100}, {x - 75, y + 50, 100}, {x + 5, y - 75, 70},
                                     {x - 5, y + 75, 70}};
        if (Kb2::Lua* host = lua()) {
            for (const auto& cloud : clouds)
                host->call3("dustCloud", numberValue(cloud[0]), numberValue(cloud[1]), numberValue(cloud[2]));
            host->call1("delayContainerOpening", object(this));
        }
    }
    hideContainerSparkles();
}

void SceneAttic::scheduleButtonUpdate()
{
    m_KeyPending = false;
    if (Kb2::Lua* host = lua())
        host->call2("delayUpdateButton", object(m_PlayButton.get()), object(this));
}

void SceneAttic::sendKeepsakesToButtons()
{
    // The slots are placed and scored before each one is shown. A visible keepsake starts at the
    // container's centre and is sent to its slot's spot, with a sound for each. A slot whose
    // keepsake is not visible sends its star instead. Scripts get 1-based slot numbers.
    placeKeepsakeSlots();
    computeSlotScores();
    const int32_t c = currentContainer();
    for (int32_t i = 0; i < SLOTS; ++i) {
        showKeepsakeSlot(i);
        Keepsake* sprite = m_Keepsakes[i].get();
        const Kb2::Point_t<float>& spot = m_KeepsakeSpots[i];
        if (sprite && sprite->isVisible()) {
            sprite->setPosition(m_ContainerCentre.x, m_ContainerCentre.y);
            if (Kb2::Lua* host = lua())
                host->call5("sendKeepsakeToButton", object(sprite), object(container(c - 1)), numberValue(spot.x),
                            numberValue(spot.y), numberValue(i + 1));
            playSound("SFX_KEEPSAKE_TO_BUTTON", SECTION);
        } else if (Kb2::Lua* host = lua()) {
            host->call3("sendStarToButton", object(m_KeepsakeStars[i].get()), numberValue(spot.x),
                        numberValue(spot.y));
        }
    }
}

void SceneAttic::hideContainerSparkles()
{
    // The sparkle sound is made by buildContainers only after the sparkles, so without it there
    // are no sparkles to hide.
    if (!m_SparkleSound)
        return;
    for (const Kb2::SmartPtr<Kb2::Sprite>& sparkle : m_ContainerSparkles) {
        if (!sparkle)
            continue;
        sparkle->clearAnimations();
        sparkle->setVisible(false);
    }
}

void SceneAttic::showBonusSparkle()
{
    const int32_t c = currentContainer();
    // The same conditions as the bonus console in "updateAtticConsoleButtons". Example: with c =
    // 16 the openedFlag(c + 1) test is skipped.
    if (c < 1 || (c < CONTAINERS && openedFlag(c + 1)) || bonusDone(c) || countPassedKeepsakes() != SLOTS ||
        m_KeyPending)
        return;
    playSound("BUTTON_BONUS_SPARKLE", SECTION);
    if (Kb2::Lua* host = lua()) {
        host->call2("doBonusPlayButtonSparkle", object(m_BonusPlayButton.get()), object(this));
        host->call2("delayEnableScrapbookButton", object(m_ScrapbookButton.get()), object(this));
    }
}

void SceneAttic::showBonusKey()
{
    // A key is called for while the current container is closed and waits to
    // be opened, before the story is completed.
    const int32_t c = currentContainer();
    const int32_t stage = attStage();
    // Only a container below 16, not yet opened, before the story ends and with no bonus offered.
    // The stage must be closed or new, and no keepsake passed.
    if (c >= CONTAINERS || openedFlag(c) || g_VignetteStage == VIGNETTE_COMPLETED || m_BonusOffered ||
        (stage != STAGE_CLOSED && stage != STAGE_NEW) || countPassedKeepsakes() != 0)
        return;
    // Any earlier key is marked obsolete before a new one replaces it.
    if (m_BonusKey)
        m_BonusKey->setObsolete(true);
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    Kb2::SmartPtr<Kb2::Image> picture =
        resources ? resources->getImage("BONUS_KEY_" + std::to_string(c), SECTION) : Kb2::SmartPtr<Kb2::Image>();
    m_BonusKey = new Kb2::Sprite(0.0f, 0.0f, picture.get());
    Kb2::GameNode::addChild(m_BonusKey.get(), this);
    // It starts beside the lock of its container and then follows the pointer.
    const std::string prefix = std::to_string(c) + "_" + m_ContainerNames[c - 1].bytes();
    m_PointerPos = Kb2::Point_t<float>{number(prefix + "_LOCK_X") + 60.0f, number(prefix + "_LOCK_Y") + 40.0f};
    m_KeyPending = true;
    moveBonusKeyToPointer();
    // The container states are recomputed with the key now pending.
    computeContainerStates();
    applyContainerStates();
    if (m_PlayButton)
        m_PlayButton->setEnabled(false);
    if (m_ScrapbookButton)
        m_ScrapbookButton->setEnabled(false);
}

void SceneAttic::showConsole()
{
    const Vellumore5Player* p = player();
    // The player's story-completed flag is what sets the completed vignette stage here.
    if (p && p->bonusRoundCompleted(Vellumore5Player::STORY_COMPLETED))
        g_VignetteStage = VIGNETTE_COMPLETED;
    // The console is looked up only once per attic, and only from vignette stage 1 on. The
    // main-menu button is shown with it.
    if (g_VignetteStage >= 1) {
        if (!m_Console) {
            Kb2::GameNode* node = findChild("ATTIC_CONSOLE", true);
            if (node && node->isKindOf(Kb2::Sprite::classInfo())) {
                m_Console = static_cast<Kb2::Sprite*>(node);
                Kb2::GameNode::addChild(node, this);
                if (Kb2::GameNode* menu = findChild("BUTTON_MM", true)) {
                    menu->setVisible(true);
                    Kb2::GameNode::addChild(menu, this);
                }
            }
        }
    }
    // The three buttons are re-added on every call, after the console.
    for (Kb2::Button* button : {m_ScrapbookButton.get(), m_PlayButton.get(), m_BonusPlayButton.get()}) {
        if (button)
            Kb2::GameNode::addChild(button, this);
    }
    if (g_VignetteStage == VIGNETTE_COMPLETED) {
        // For a completed story the book opens by itself on each visit until the player closes it.
        if (Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance())
            resources->loadSection("dialogscrapbook");
        // Once the player has closed the book in this visit it stays shut:
        // the finished attic and its Menu button are what they came back to.
        if (!m_ScrapbookClosed) {
            setScrapbookButton(false, false);
            if (!m_ScrapbookOpen)
                openScrapbook();
        } else {
            // The shelves of the finished story: every container open, and
            // the console saying what is left to do.
            buildContainers();
            computeContainerStates();
            applyContainerStates();
            showStoryDoneTitles();
        }
    }
}

void SceneAttic::buildContainers()
{
    // The sparkles guard the whole build. If sparkles are missing while containers exist, only the
    // sparkles and their sound are made.
    if (m_ContainerSparkles[0])
        return;
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    Kb2::SmartPtr<Kb2::Image> sparkle =
        resources ? resources->getImage("CONTAINER_SPARKLE", SECTION) : Kb2::SmartPtr<Kb2::Image>();
    for (Kb2::SmartPtr<Kb2::Sprite>& sprite : m_ContainerSparkles) {
        // The sparkles start far off at (1000, 1000) until an animation places them.
        sprite = new Kb2::Sprite(1000.0f, 1000.0f, sparkle.get());
        Kb2::GameNode::addChild(sprite.get(), this);
    }
    Kb2::ResourceSound* sound = dynamic_cast<Kb2::ResourceSound*>(
        resources ? resources->getResource("SFX_CONTAINER_SPARKLE", SECTION) : nullptr);
    m_SparkleSound = new Kb2::SoundNode(sound ? sound->sound() : nullptr);
    if (m_Containers[0])
        return;
    Kb2::SmartPtr<Kb2::Image> lock = resources ? resources->getImage("LOCK", SECTION) : Kb2::SmartPtr<Kb2::Image>();
    for (int32_t i = 0; i < CONTAINERS; ++i) {
        const std::string name = std::to_string(i + 1) + "_" + m_ContainerNames[i].bytes();
        // Layout keys are "<number>_<name>" plus a suffix, for example "_X"; a missing key reads
        // as 0.
        m_Containers[i] = new KeepsakeContainer(i, name, number(name + "_X"), number(name + "_Y"));
        m_ContainerOutlines[i] =
            new KeepsakeContainer(i, name + "_OUTLINE", number(name + "_OUTLINE_X"), number(name + "_OUTLINE_Y"));
        // Outlines rest at alpha 0.02, the faint trace that dropContainerHighlight returns them
        // to.
        m_ContainerOutlines[i]->setAlpha(0.02f);
        m_ContainerOutlines[i]->setVisible(true);
        m_ContainerLocks[i] = new Kb2::Sprite(number(name + "_LOCK_X"), number(name + "_LOCK_Y"), lock.get());
        m_ContainerLocks[i]->setAnchorPointKind(4);
        Kb2::GameNode::addChild(m_Containers[i].get(), this);
        Kb2::GameNode::addChild(m_ContainerOutlines[i].get(), this);
        Kb2::GameNode::addChild(m_ContainerLocks[i].get(), this);
        // The containers are kept behind the dimmer, so the dimmer covers them while it is shown.
        if (m_Dimmer)
            Kb2::GameNode::moveBehind(m_Containers[i].get(), m_Dimmer.get());
    }
    // The locks of finished or open containers stay out of sight.
    for (int32_t i = 0; i < CONTAINERS; ++i) {
        // openedFlag takes 1-based container numbers. Example: with container 3 current,
        // containers 1 and 2 lose their locks, and so does any opened container.
        if (openedFlag(i + 1) || i < currentContainer() - 1)
            m_ContainerLocks[i]->setAlpha(0.0f);
    }
}

void SceneAttic::sendKeepsakeToScrapbook()
{
    Vellumore5Player* p = player();
    const int32_t c = currentContainer();
    // Nothing is sent without a player, or in the all-done container 16.
    if (!p || c == CONTAINERS)
        return;
    bool sent = false;
    // The round just played, numbered from 1, picks the slot. Example: previous round 2 gives slot
    // 1.
    const int32_t slot = p->m_PreviousRound - 1;
    if (slot >= 0 && slot < SLOTS) {
        const std::pair<std::string, int32_t> split = splitKeepsakeCode(keepsakeCode(c - 1, slot));
        const int32_t location = locationNumber(split.first);
        const int32_t round = split.second;
        // Each location and round is sent at most once, tracked by the star flags, and only when
        // its slot scored 10 or more.
        if (location > 0 && round >= 1 && round <= Vellumore5Player::ROUNDS &&
            !p->m_StarShown[location - 1][round - 1] && m_SlotScores[slot] >= PASS_SCORE) {
            p->m_StarShown[location - 1][round - 1] = true;
            setBigKeepsakePicture();
            if (m_BigKeepsake) {
                m_BigKeepsake->setPosition(m_KeepsakeSpots[slot].x, m_KeepsakeSpots[slot].y);
                m_BigKeepsake->setAnchorPointKind(4);
                m_BigKeepsake->setVisible(true);
                Kb2::GameNode::addChild(m_BigKeepsake.get(), this);
            }
            if (Kb2::Lua* host = lua())
                host->call3("sendKeepsakeToScrapbook", object(m_BigKeepsake.get()),
                            object(m_ScrapbookButton.get()), object(this));
            playSound("SFX_KEEPSAKE_TO_BUTTON", SECTION);
            // A sent keepsake also allows the scrapbook button.
            m_ScrapbookAllowed = true;
            sent = true;
        }
    }
    // The scrapbook's tutorial follows the first keepsake sent there, on
    // the visit that sends it (not on later visits after a lost round).
    if (c == 1 && sent) {
        // Counts the container-1 keepsakes already marked as shown. A count of exactly one means
        // this sending was the first.
        int32_t inScrapbook = 0;
        for (int32_t i = 0; i < SLOTS; ++i) {
            const std::pair<std::string, int32_t> split = splitKeepsakeCode(keepsakeCode(0, i));
            const int32_t location = locationNumber(split.first);
            if (location > 0 && split.second >= 1 && split.second <= Vellumore5Player::ROUNDS &&
                p->m_StarShown[location - 1][split.second - 1])
                ++inScrapbook;
        }
        if (inScrapbook == 1 && lua())
            lua()->call1("delayHowToPlayScrapbookDialog", object(this));
    }
}

void SceneAttic::setBigKeepsakePicture()
{
    const Vellumore5Player* p = player();
    if (!p || !m_BigKeepsake)
        return;
    // Uses the same slot as sendKeepsakeToScrapbook; an out-of-range previous round leaves the
    // picture unchanged.
    const int32_t slot = p->m_PreviousRound - 1;
    if (slot < 0 || slot >= SLOTS)
        return;
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    // The picture is named "KEEPSAKE_" + the slot's code + "_SMALL".
    Kb2::SmartPtr<Kb2::Image> picture =
        resources ? resources->getImage("KEEPSAKE_" + slotCode(slot).bytes() + "_SMALL", SECTION)
                  : Kb2::SmartPtr<Kb2::Image>();
    m_BigKeepsake->setImage(picture.get());
}
