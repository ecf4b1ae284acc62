/*
 * Runs the main menu scene. loadComponents builds the buttons and binds each one to a static
 * handler, with the menu as the handler's target. setUp runs on every entry: it starts the
 * projector loop and the music, clears the previous loading state, starts the script animations
 * and queues the next sections, and deactivate undoes this when the menu is left. Each handler
 * checks its target with menuOf, then either opens a dialog through showDialog or leaves through
 * leaveFor. m_firstEntry tells the first setUp from later ones, and playTarget picks the story
 * scene from the current player's progress.
 */
#include "game/hub/SceneSelection.h"

#include "engine/app/AbstractPlayer.h"
#include "engine/scene/DataManager.h"
#include "engine/app/GameSettings.h"
#include "engine/scene/Lua.h"
#include "engine/scene/LuaValue.h"
#include "engine/app/PlayerManager.h"
#include "engine/core/PropertyTyping.h"
#include "engine/app/SettingsManager.h"
#include "engine/core/BasicProperties.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/SystemServices.h"
#include "engine/media/ResourceManager.h"
#include "engine/media/ResourceSound.h"
#include "engine/media/ResourceStream.h"
#include "engine/media/SoundManager.h"
#include "engine/scene/SoundNode.h"
#include "engine/scene/ButtonURL.h"
#include "engine/scene/Label.h"
#include "engine/scene/SceneManager.h"
#include "game/Vellumore5Player.h"
#include "game/hub/SceneTrophy.h"

// Records the class under the base scene's record, which the isKindOf test in menuOf checks
// against.
KB2_DEFINE_CLASS_RECORD(SceneSelection, "SceneSelection", &SceneVellumore5::classInfo())

const char* const SceneSelection::TYPE_NAME = "SceneSelection";

namespace {

// Extra component descriptions, added only when the file loads and has a "components" child;
// otherwise the menu holds just its own description's components.
const char* const MOREGAMES_FILE = "properties/moregames.xml";
// The music switch that every menu scene makes.
const int32_t MUSIC_MODE = 306;
const int32_t MUSIC_FADE_OUT = 1000;
const int32_t MUSIC_FADE_IN = 100;
const int32_t MUSIC_START_DELAY = 600;

// Turns a handler's target into the menu, or null when the target is null or not a SceneSelection;
// every static handler returns without acting on null.
SceneSelection* menuOf(Kb2::BaseObject* target)
{
    return target && target->isKindOf(SceneSelection::classInfo()) ? static_cast<SceneSelection*>(target) : nullptr;
}

// Wraps a node as a script value, so the Lua calls can receive the play button and the menu
// itself.
Kb2::LuaValue scriptObject(const Kb2::GameNode* node)
{
    return Kb2::LuaValue(node);
}

} // namespace

// m_firstEntry starts true, so the first setUp removes the loading scene and not the "preloading"
// section.
SceneSelection::SceneSelection(const Kb2::PropertyNode* description)
    : SceneVellumore5(description), m_firstEntry(true)
{
}

SceneSelection::~SceneSelection() = default;

Kb2::BaseObject* SceneSelection::create(Kb2::AbstractProperty* description)
{
    return new SceneSelection(Kb2::asNode(description));
}

void SceneSelection::loadComponents()
{
    SceneVellumore5::loadComponents();

    // The smart pointer owns the store, which is released when this method returns.
    Kb2::SmartPtr<Kb2::PropertyStore> moreGames(new Kb2::PropertyStore(MOREGAMES_FILE));
    if (Kb2::PropertyStore::canLoad(MOREGAMES_FILE, moreGames.get()) && moreGames->load() &&
        moreGames->hasChild("components"))
        createComponents(*moreGames->getVector("components"));

    // The more-games button shows only when the setting allows it and it has
    // an address to open: without one a click would do nothing visible.
    if (Kb2::GameNode* button = findChild("BUTTON_MOREGAMES", true)) {
        Kb2::SettingsManager* settings = Kb2::SettingsManager::getInstance();
        // A missing manager or missing settings count as allowed. Example: if showMoreGames() is
        // false, the button is hidden. A ButtonURL with an empty address is hidden too, while a
        // button of another kind stays visible when allowed.
        const bool allowed = !settings || !settings->getSettings() || settings->getSettings()->showMoreGames();
        const Kb2::ButtonURL* link =
            button->isKindOf(Kb2::ButtonURL::classInfo()) ? static_cast<Kb2::ButtonURL*>(button) : nullptr;
        if (!allowed || (link && link->address().empty()))
            button->setVisible(false);
    }

    // Each button calls a static handler with this menu as its target; quit goes straight to the
    // base scene's askQuit.
    bindComponent("BUTTON_CHANGENAME", this, &SceneSelection::onChangePlayer);
    bindComponent("BUTTON_HOWTOPLAY", this, &SceneSelection::onHowToPlay);
    bindComponent("BUTTON_SETTINGS", this, &SceneSelection::onSettings);
    bindComponent("BUTTON_TROPHY", this, &SceneSelection::onTrophyRoom);
    bindComponent("BUTTON_QUIT", this, &SceneVellumore5::askQuit);
    bindComponent("BUTTON_BLITZ", this, &SceneSelection::onBlitz);
    bindComponent("BUTTON_ATTIC", this, &SceneSelection::onPlay);

    // Lines the welcome label up with the left x of the change-player button when both exist.
    Kb2::GameNode* changeName = findChild("BUTTON_CHANGENAME", true);
    Kb2::GameNode* welcome = findChild("LABEL_WELCOME", true);
    if (changeName && welcome)
        welcome->setX(changeName->x());

    // The start-button throb runs only when both Lua and the play button are there.
    if (Kb2::Lua* lua = Kb2::Lua::getInstance()) {
        if (Kb2::GameNode* play = findChild("BUTTON_ATTIC", true))
            lua->call2("throbStartButton", scriptObject(play), scriptObject(this));
    }
}

void SceneSelection::setUp()
{
    SceneVellumore5::setUp();

    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    // The loop node is made once per object and replayed on later entries. When the resource is
    // missing or is not a ResourceSound, the node is still made, with a null sound.
    if (!m_projectorLoop) {
        Kb2::ResourceObject* loop = resources ? resources->getResource("Music_Projector_Loop", "sceneselection") : nullptr;
        Kb2::ResourceSound* sound = dynamic_cast<Kb2::ResourceSound*>(loop);
        m_projectorLoop = new Kb2::SoundNode(sound ? sound->sound() : nullptr);
    }
    // Replays with the node's current volume, panning and pitch, so settings it already holds
    // carry over; deactivate stops it.
    m_projectorLoop->play(m_projectorLoop->volume(), m_projectorLoop->panning(), m_projectorLoop->pitch(), true);

    if (Kb2::SoundManager* sound = Kb2::SoundManager::getInstance()) {
        Kb2::ResourceObject* music = resources ? resources->getResource("Attic_Gramophone", "music") : nullptr;
        Kb2::ResourceStream* stream = dynamic_cast<Kb2::ResourceStream*>(music);
        // A missing or wrongly typed music resource passes a null stream.
        sound->playMusic(stream ? stream->stream() : nullptr, MUSIC_MODE, MUSIC_FADE_OUT, 1.0f, MUSIC_FADE_IN,
                         MUSIC_START_DELAY);
    }

    Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance();
    // The first entry drops "SCENE_LOAD", and later entries drop "preloading". This runs before
    // the section is unloaded further down.
    if (m_firstEntry) {
        if (Kb2::Scene* loading = scenes ? scenes->findScene("SCENE_LOAD") : nullptr)
            scenes->removeScene(loading);
    } else if (resources) {
        resources->removeSection("preloading", true);
    }

    Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance();
    // With no player manager, or no current player, the new-player dialog opens over the menu.
    if (!players || !players->getCurrentPlayer())
        showDialog("DIALOG_NEWPLAYER");

    if (Kb2::Lua* lua = Kb2::Lua::getInstance()) {
        // Each of the three script animations gets the menu as its argument.
        for (const char* function : {"moveReels", "animateProjectorScreen", "animateProjectionLight"})
            lua->call1(function, scriptObject(this));
    }

    if (resources) {
        // Frees "preloading" and starts loading the sections that play and blitz lead to, so they
        // are ready before a button is pressed.
        resources->unloadSection("preloading");
        resources->loadSection("sceneattic");
        resources->loadSection("blitz");
    }
    updateWelcomeLabel();
    // Cleared only after the whole entry is done, so every later setUp takes the "preloading"
    // branch.
    m_firstEntry = false;
}

void SceneSelection::deactivate()
{
    // Holds a reference so the object lives until the method returns, even if removeScene drops
    // the scene manager's reference.
    Kb2::SmartPtr<SceneSelection> keep(this);
    if (m_projectorLoop)
        m_projectorLoop->stop();
    // Closes the save-game message before the base deactivate runs.
    if (Kb2::Dialog* saveGame = findDialog("CTEXT_START_SAVEGAME"))
        removeDialog(saveGame);
    SceneVellumore5::deactivate();
    if (Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance())
        scenes->removeScene(this);
}

void SceneSelection::onCommand(const std::string& command, Kb2::BaseObject* argument)
{
    // Any other command is dropped here; the base class's onCommand is not called.
    if (command != "REMOVE_PLAYER_YES")
        return;
    if (Kb2::Dialog* select = findDialog("DIALOG_PLAYERSELECT"))
        select->onCommand(command, argument);
}

void SceneSelection::updateWelcome()
{
    // Goes through the current scene, so nothing changes while another scene is in charge.
    Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance();
    Kb2::Scene* scene = scenes ? scenes->currentScene() : nullptr;
    if (SceneSelection* menu = menuOf(scene))
        menu->updateWelcomeLabel();
}

void SceneSelection::updateWelcomeLabel()
{
    std::string name;
    Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance();
    if (players && players->getCurrentPlayer())
        name = players->getCurrentPlayer()->getName().bytes();
    Kb2::GameNode* node = findChild("LABEL_WELCOME", true);
    if (!node || !node->isKindOf(Kb2::Label::classInfo()))
        return;
    Kb2::BasicProperties* texts = Kb2::BasicProperties::getInstance();
    // Example: a welcome text "Welcome" and a player named "Sam" give "Welcome Sam". A missing
    // text gives a leading blank before the name.
    const std::string welcome = texts ? texts->getText("CTEXT_WELCOME") : std::string();
    // The name is the player's own text: shown as it is, never as markup.
    // Before there is a player the greeting waits for a name.
    static_cast<Kb2::Label*>(node)->setTextLiteral(Kb2::UTF8String(name.empty() ? std::string() : welcome + " " + name));
}

std::string SceneSelection::playTarget()
{
    Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance();
    Kb2::AbstractPlayer* current = players ? players->getCurrentPlayer() : nullptr;
    const Vellumore5Player* player =
        current && current->isKindOf(Vellumore5Player::classInfo()) ? static_cast<Vellumore5Player*>(current) : nullptr;
    // With no Vellumore5Player (no manager, no player, or a player of another kind), play always
    // opens the vignettes.
    if (!player)
        return "SCENE_VIGNETTE";
    // A player who left during the story's closing (a closing bonus round
    // won, the story not finished) goes on where the closing pictures stand:
    // the attic has nothing more to offer them.
    if (!player->bonusRoundCompleted(Vellumore5Player::STORY_COMPLETED) &&
        (player->bonusRoundCompleted(Vellumore5Player::CLOSING_CONTAINER) ||
         player->bonusRoundCompleted(Vellumore5Player::LAST_CONTAINER)))
        return "SCENE_VIGNETTE";
    // Checked after the closing case, so an opened first container does not override it. Example:
    // container 1 closed, round 3 of location 1 scored 120, gives the attic; all five rounds at 0
    // give the vignettes.
    if (player->isContainerOpened(1))
        return "SCENE_ATTIC";
    for (int round = 1; round <= 5; ++round) {
        if (player->roundScore(1, round) != 0)
            return "SCENE_ATTIC";
    }
    return "SCENE_VIGNETTE";
}

Kb2::Dialog* SceneSelection::showDialog(const std::string& name)
{
    Kb2::DataManager* data = Kb2::DataManager::getInstance();
    // The dialog must be described in the data before openDialog is tried; the name is used as
    // both arguments.
    const bool described = data && data->dialogs() && data->dialogs()->hasChild(name);
    Kb2::Dialog* dialog = described ? openDialog(name, name) : nullptr;
    if (!dialog) {
        Kb2::debugPrintf("Main menu: the game's data has no dialog %s\n", name.c_str());
        return nullptr;
    }
    // Added as a child of the menu after its other children, then its resources load; a failure
    // returns null after the debug line.
    Kb2::GameNode::addChild(dialog, this);
    dialog->loadResources();
    return dialog;
}

void SceneSelection::leaveFor(const std::string& scene, const std::string& section, bool resetProgress)
{
    Kb2::DataManager* data = Kb2::DataManager::getInstance();
    // A scene missing from the data stops the switch before anything is unloaded or added.
    if (!data || !data->scenes() || !data->scenes()->hasChild(scene)) {
        Kb2::debugPrintf("Main menu: the game's data has no scene %s\n", scene.c_str());
        return;
    }
    Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance();
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    if (!scenes)
        return;
    // The menu's own section is unloaded only when the attic is the target.
    if (scene == "SCENE_ATTIC" && resources)
        resources->unloadSection("sceneselection");
    Kb2::Scene* next = scenes->addScene(scene, std::string());
    // If the scene cannot be added, nothing is loaded and the menu stays.
    if (!next)
        return;
    if (resources) {
        // resetProgress runs before the new section is queued.
        if (resetProgress)
            resources->resetProgress();
        resources->loadSection(section);
    }
    // The transition is set before the next scene, so the switch uses it.
    scenes->setTransition("TRANSITION_DEFAULT");
    scenes->setNextScene(next);
}

void SceneSelection::onPlay(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    SceneSelection* menu = menuOf(target);
    if (!menu)
        return;
    const std::string scene = playTarget();
    // Maps the target to its section: vignettes to "scenevignette", the attic to "sceneattic".
    // Progress is always reset.
    menu->leaveFor(scene, scene == "SCENE_VIGNETTE" ? "scenevignette" : "sceneattic", true);
}

void SceneSelection::onBlitz(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    if (SceneSelection* menu = menuOf(target))
        menu->leaveFor("SCENE_BLITZ", "blitz", true);
}

void SceneSelection::onTrophyRoom(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    SceneSelection* menu = menuOf(target);
    if (!menu)
        return;
    // Unlike play and blitz, this leaves the progress as it is.
    menu->leaveFor("SCENE_TROPHY", "scenetrophy", false);
    // The room's back button leads here.
    Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance();
    // nextScene is read right after leaveFor queued the room. The dynamic_cast leaves the flag
    // unset when the switch failed and the next scene is something else, or null.
    if (SceneTrophy* room = scenes ? dynamic_cast<SceneTrophy*>(scenes->nextScene()) : nullptr)
        room->setOpenedFromMainMenu(true);
}

void SceneSelection::onHowToPlay(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    // Opens the help dialog on the menu; a dialog missing from the data only writes the debug
    // line.
    if (SceneSelection* menu = menuOf(target))
        menu->showDialog("DIALOG_HELP");
}

void SceneSelection::onSettings(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    if (SceneSelection* menu = menuOf(target))
        menu->showDialog("DIALOG_SETTINGS");
}

void SceneSelection::onChangePlayer(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    if (SceneSelection* menu = menuOf(target))
        menu->showDialog("DIALOG_PLAYERSELECT");
}
