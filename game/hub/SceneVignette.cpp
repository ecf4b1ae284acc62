/*
 * Shows a story's opening and closing picture sequences as a scene of their own. The global
 * g_VignetteStage picks a row of STAGES. showStage applies that row's background, picture and
 * continue command. A click on continue comes back through onContinue into continueWith, which
 * advances the stage and shows it, launches a round, or leaves for the attic. setUp picks the
 * starting stage from the player's scores and bonus flags. The last step marks the story
 * completed, saves, and opens a dialog whose answers reach onCommand and goTo.
 */
#include "game/hub/SceneVignette.h"

#include "engine/app/PlayerManager.h"
#include "engine/core/BasicProperties.h"
#include "engine/core/PropertyTyping.h"
#include "engine/media/Image.h"
#include "engine/media/ResourceManager.h"
#include "engine/media/ResourceStream.h"
#include "engine/media/SoundManager.h"
#include "engine/scene/Button.h"
#include "engine/scene/Label.h"
#include "engine/scene/Lua.h"
#include "engine/scene/LuaValue.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Sprite.h"
#include "game/DialogMedium.h"
#include "game/Vellumore5Player.h"
#include "game/hub/SceneAttic.h"
#include "game/hub/StoryStage.h"

KB2_DEFINE_CLASS_RECORD(SceneVignette, "SceneVignette", &SceneVellumore5::classInfo())

const char* const SceneVignette::TYPE_NAME = "SceneVignette";
const char* const SceneVignette::SECTION = "scenevignette";
const char* const SceneVignette::REPLAY_DIALOG = "REPLAY DIALOG";
const char* const SceneVignette::LAST_ROUND_CODE = "BOO";

namespace {

// One row per stage. A null field leaves the background, picture or button command as the previous
// stage set it.
struct StageRow {
    const char* background; // null: unchanged
    const char* picture;    // null: unchanged
    const char* command;    // null: unchanged
};

// Stages 1 to 8.
const StageRow STAGES[8] = {
    {nullptr, "OPENING_VIGNETTE_1", "Show_Opening_Vignette_2"},
    {"OPENING_VIGNETTE_1", "OPENING_VIGNETTE_2", "Show_Opening_Vignette_3"},
    {"OPENING_VIGNETTE_2", "OPENING_VIGNETTE_3", "Show_Attic"},
    {"CLOSING_VIGNETTE_1", "CLOSING_VIGNETTE_1", "ClosingVignette_2"},
    {"CLOSING_VIGNETTE_2", "CLOSING_VIGNETTE_2", "ClosingVignette_3"},
    {"CLOSING_VIGNETTE_3", "CLOSING_VIGNETTE_3", "ClosingVignette_4"},
    {"CLOSING_VIGNETTE_4", "CLOSING_VIGNETTE_4", "ClosingVignette_5"},
    {nullptr, nullptr, nullptr},
};

// Gives an empty pointer when there is no resource manager. Callers pass .get() on without
// checking it.
Kb2::SmartPtr<Kb2::Image> imageOf(const std::string& name, const std::string& section)
{
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    return resources ? resources->getImage(name, section) : Kb2::SmartPtr<Kb2::Image>();
}

} // namespace

SceneVignette::SceneVignette(const Kb2::PropertyNode* description) : SceneVellumore5(description) {}

SceneVignette::~SceneVignette() = default;

Kb2::BaseObject* SceneVignette::create(Kb2::AbstractProperty* description)
{
    return new SceneVignette(Kb2::asNode(description));
}

// fresh holds when there is no player or the player scored 0 in every round r from 1 to ROUNDS
// (roundScore(1, r)). In that case the opening starts at its first picture, and the attic's
// section starts loading behind it.
void SceneVignette::setUp()
{
    SceneVellumore5::setUp();
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    if (Kb2::SoundManager* sound = Kb2::SoundManager::getInstance()) {
        Kb2::ResourceStream* stream =
            dynamic_cast<Kb2::ResourceStream*>(resources ? resources->getResource("Music_Menu_Loop", "music") : nullptr);
        sound->playMusic(stream ? stream->stream() : nullptr, 306, 1000, 1.0f, 100, 600);
    }
    const Vellumore5Player* p = SceneAttic::player();
    bool fresh = true;
    for (int round = 1; round <= Vellumore5Player::ROUNDS; ++round)
        fresh = fresh && (!p || p->roundScore(1, round) == 0);
    if (fresh) {
        g_VignetteStage = VIGNETTE_OPENING_1;
        showStage();
        if (resources)
            resources->loadSection("sceneattic");
    }
    // The bonus rounds of "BOO" and "JUN" (containers 16 and 15), then the
    // story's own flag.
    if (p && (p->bonusRoundCompleted(Vellumore5Player::LAST_CONTAINER) ||
              p->bonusRoundCompleted(Vellumore5Player::CLOSING_CONTAINER) ||
              p->bonusRoundCompleted(Vellumore5Player::STORY_COMPLETED))) {
        // The stage is not saved: a player who left the game during the
        // closing comes back to the picture the saved flags call for,
        // rather than to a scene without a picture or a way on.
        const bool closing = g_VignetteStage >= VIGNETTE_CLOSING_1 && g_VignetteStage <= VIGNETTE_CLOSING_END;
        // A stage already in the closing range is kept. So is any stage once the story flag is
        // set; showStage ignores a stage outside its range. Otherwise: LAST_CONTAINER completed
        // gives CLOSING_2, and only the closing container gives CLOSING_1.
        if (!closing && !p->bonusRoundCompleted(Vellumore5Player::STORY_COMPLETED))
            g_VignetteStage = p->bonusRoundCompleted(Vellumore5Player::LAST_CONTAINER) ? VIGNETTE_CLOSING_2
                                                                                      : VIGNETTE_CLOSING_1;
        showStage();
    }
}

// The continue button is made on the first call and reused afterwards. From the second stage on,
// the picture and button are set transparent before they change, and the Lua function
// "fadeInVignette" brings them in. The table index is the stage minus one, matching the table's
// numbering from 1.
void SceneVignette::showStage()
{
    const int32_t stage = g_VignetteStage;
    if (stage < VIGNETTE_OPENING_1 || stage > VIGNETTE_CLOSING_END)
        return;
    if (!m_ContinueButton) {
        Kb2::SmartPtr<Kb2::Image> image = imageOf("BUTTON_CONTINUE_VIGNETTE", SECTION);
        m_ContinueButton = new Kb2::Button(BUTTON_X, BUTTON_Y, image.get());
        m_ContinueButton->setSound("click", "SOUND_BUTTON");
        m_ContinueButton->setSoundSection("default");
        Kb2::GameNode::addChild(m_ContinueButton.get(), this);
    }
    if (m_Picture && stage != VIGNETTE_OPENING_1) {
        m_Picture->setAlpha(0.0f);
        m_ContinueButton->setAlpha(0.0f);
    }
    const StageRow& row = STAGES[stage - 1];
    if (row.background) {
        Kb2::SmartPtr<Kb2::Image> background = imageOf(row.background, SECTION);
        setImage(background.get());
    }
    if (row.picture) {
        if (!m_Picture) {
            createPicture(row.picture);
        } else {
            Kb2::SmartPtr<Kb2::Image> image = imageOf(row.picture, SECTION);
            m_Picture->setImage(image.get());
        }
    }
    if (row.command)
        m_ContinueButton->setCommand(row.command);
    // The global moves on once the last opening or closing picture is set up. This call keeps
    // working with its local copy.
    if (stage == VIGNETTE_OPENING_3)
        g_VignetteStage = VIGNETTE_NONE;
    else if (stage == VIGNETTE_CLOSING_END)
        g_VignetteStage = VIGNETTE_COMPLETED;
    // The handler is bound again on every call, after the command has been updated.
    m_ContinueButton->bind(this, &SceneVignette::onContinue);
    if (stage != VIGNETTE_OPENING_1) {
        if (Kb2::Lua* lua = Kb2::Lua::getInstance())
            lua->call2("fadeInVignette", Kb2::LuaValue(m_Picture.get()), Kb2::LuaValue(m_ContinueButton.get()));
    }
}

// Once the button exists, it is added again after the picture, so it follows the picture in the
// scene's child list.
void SceneVignette::createPicture(const std::string& name)
{
    Kb2::SmartPtr<Kb2::Image> image = imageOf(name, SECTION);
    m_Picture = new Kb2::Sprite(0.0f, 0.0f, image.get());
    Kb2::GameNode::addChild(m_Picture.get(), this);
    if (m_ContinueButton)
        Kb2::GameNode::addChild(m_ContinueButton.get(), this);
}

// Both objects are type-checked before the static casts. The command is read from the sprite that
// was clicked.
void SceneVignette::onContinue(Kb2::BaseObject* target, Kb2::BaseObject* caller)
{
    if (!target || !target->isKindOf(SceneVignette::classInfo()) || !caller ||
        !caller->isKindOf(Kb2::Sprite::classInfo()))
        return;
    static_cast<SceneVignette*>(target)->continueWith(static_cast<Kb2::Sprite*>(caller)->command());
}

// "ClosingVignette_2" launches the round LAST_ROUND_CODE instead of showing a stage.
// "ClosingVignette_5" marks the stage completed, saves the story flag and opens the replay dialog.
// An unknown command does nothing.
void SceneVignette::continueWith(const std::string& command)
{
    if (command == "Show_Opening_Vignette_2") {
        g_VignetteStage = VIGNETTE_OPENING_2;
        showStage();
    } else if (command == "Show_Opening_Vignette_3") {
        g_VignetteStage = VIGNETTE_OPENING_3;
        showStage();
    } else if (command == "Show_Attic") {
        goTo("SCENE_ATTIC", "sceneattic", true);
    } else if (command == "ClosingVignette_2") {
        SceneAttic::launchFirstRound(Kb2::UTF8String(LAST_ROUND_CODE), LAST_ROUND_KIND);
    } else if (command == "ClosingVignette_3") {
        g_VignetteStage = VIGNETTE_CLOSING_3;
        showStage();
    } else if (command == "ClosingVignette_4") {
        g_VignetteStage = VIGNETTE_CLOSING_4;
        showStage();
    } else if (command == "ClosingVignette_5") {
        g_VignetteStage = VIGNETTE_COMPLETED;
        completeStory();
        showReplayDialog();
    }
}

// Without a player, neither the flag nor the save happens.
void SceneVignette::completeStory()
{
    Vellumore5Player* p = SceneAttic::player();
    if (!p)
        return;
    p->setBonusRoundCompleted(Vellumore5Player::STORY_COMPLETED, true);
    if (Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance())
        players->save();
}

// A missing text table gives an empty message. A button the dialog does not have is skipped.
void SceneVignette::showReplayDialog()
{
    Kb2::BasicProperties* texts = Kb2::BasicProperties::getInstance();
    const std::string message = texts ? texts->getText("ENDOFENTIREGAME_REPLAYDIALOGTEXT") : std::string();
    DialogMedium* dialog =
        DialogMedium::open("DIALOG_MEDIUM", Kb2::UTF8String(REPLAY_DIALOG), Kb2::UTF8String(message), false,
                           Kb2::UTF8String(""), Kb2::UTF8String("GO_TO_MAINMENU"), Kb2::UTF8String("GO_TO_ATTIC"));
    if (!dialog)
        return;
    // The dialog keeps its name; its header shows the title the text tables
    // give that name, when they have one.
    if (texts && texts->hasText(REPLAY_DIALOG) && dialog->header())
        dialog->header()->setText(Kb2::UTF8String(texts->getText(REPLAY_DIALOG)));
    // The answers' pictures carry their words ("Main Menu", "Attic").
    const struct {
        Kb2::Button* button;
        const char* image;
    } buttons[] = {
        {dialog->leftButton(), "BUTTON_MM"},
        {dialog->rightButton(), "BUTTON_ATTIC_SMALL"},
    };
    for (const auto& b : buttons) {
        if (!b.button)
            continue;
        Kb2::SmartPtr<Kb2::Image> image = imageOf(b.image, "default");
        b.button->setImage(image.get());
    }
}

void SceneVignette::onCommand(const std::string& command, Kb2::BaseObject*)
{
    if (command == "GO_TO_ATTIC")
        goTo("SCENE_ATTIC", "sceneattic", true);
    else if (command == "GO_TO_MAINMENU")
        goTo("SCENE_SELECTION", "sceneselection", false);
}

// With addNew the scene is always made anew. Without it, a scene already in the list is reused and
// one is made only if none is found. Progress is reset before the section load starts. If no scene
// can be made, the transition is still set but no next scene is given.
void SceneVignette::goTo(const std::string& name, const std::string& section, bool addNew)
{
    Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance();
    if (!scenes)
        return;
    Kb2::Scene* next = addNew ? nullptr : scenes->findScene(name);
    // No menu scene may be left in the list after the hub's paths: make one.
    if (!next)
        next = scenes->addScene(name, std::string());
    if (Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance()) {
        resources->resetProgress();
        resources->loadSection(section);
    }
    scenes->setTransition("TRANSITION_DEFAULT");
    if (next)
        scenes->setNextScene(next);
}

// keep holds the scene alive until the method returns, because removeScene may release the
// manager's reference.
void SceneVignette::deactivate()
{
    Kb2::SmartPtr<SceneVignette> keep(this);
    SceneVellumore5::deactivate();
    if (Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance())
        scenes->removeScene(this);
}
