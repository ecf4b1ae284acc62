/*
 * The attic hub scene shows a row of keepsake containers, each holding a row of keepsake codes
 * (story location plus round), alongside a console, a scrapbook and a bonus key. The player's
 * record (current container, hub entry stage, opened flags, round scores, current and previous
 * round) together with the globals g_CurrentContainerCode, g_RoundToPlay and g_VignetteStage
 * decide everything that is drawn. setUp loads the codes once, then either shows the
 * finished-story view or calls rebuild. rebuild builds the sprites and calls evaluateProgress,
 * which moves the stage and current container through updateAtticStage, skipCompletedContainers
 * and findCurrentContainer. computeContainerStates and applyContainerStates then turn that into
 * sprite states, and Lua scripts animate the results. Slot scores depend on the current container,
 * so they are recomputed whenever it moves.
 */
#include "game/hub/SceneAttic.h"

#include "engine/app/PlayerManager.h"
#include "engine/core/BasicProperties.h"
#include "engine/core/PropertyTyping.h"
#include "engine/media/ResourceManager.h"
#include "engine/media/ResourceSound.h"
#include "engine/media/ResourceStream.h"
#include "engine/media/Sound.h"
#include "engine/media/SoundManager.h"
#include "engine/scene/Button.h"
#include "engine/scene/Label.h"
#include "engine/scene/Lua.h"
#include "engine/scene/LuaValue.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneTransition.h"
#include "engine/scene/SoundNode.h"
#include "game/DialogMedium.h"
#include "game/Vellumore5Player.h"
#include "game/hub/ContainerCodes.h"
#include "game/hub/Keepsake.h"
#include "game/hub/KeepsakeContainer.h"
#include "game/hub/StoryStage.h"

KB2_DEFINE_CLASS_RECORD(SceneAttic, "SceneAttic", &SceneVellumore5::classInfo())

const char* const SceneAttic::TYPE_NAME = "SceneAttic";

namespace {

// The same values HubSupport uses for menu music, so rebuild's switch to the wind loop fades the
// same way the menus' switches do.
const int32_t MUSIC_MODE = 306;
const int32_t MUSIC_FADE_OUT = 1000;
const int32_t MUSIC_FADE_IN = 100;
const int32_t MUSIC_START_DELAY = 600;

Kb2::LuaValue object(const Kb2::GameNode* node)
{
    return Kb2::LuaValue(node);
}

Kb2::LuaValue numberValue(double value)
{
    return Kb2::LuaValue(value);
}

} // namespace

// Scores start at 0, container states at -1 and keepsake spots at (900, 900) until they are
// computed or placed.
SceneAttic::SceneAttic(const Kb2::PropertyNode* description)
    : SceneVellumore5(description), m_AtticStep(1), m_HandCursor(2, this), m_HoveredContainer(-1),
      m_RoundChange(0), m_ScrapbookHover(false), m_ScrapbookOpen(false), m_PlayAllowed(false),
      m_ScrapbookClosed(false), m_PointerPos{0.0f, 0.0f}, m_ContainerCentre{800.0f, 600.0f}, m_KeyPending(false),
      m_BonusOffered(false), m_ScrapbookAllowed(false)
{
    for (float& score : m_SlotScores)
        score = 0.0f;
    for (int32_t& state : m_ContainerStates)
        state = -1;
    for (Kb2::Point_t<float>& spot : m_KeepsakeSpots)
        spot = Kb2::Point_t<float>{900.0f, 900.0f};
    // A player without any result at location 1 starts the story afresh.
    if (Vellumore5Player* p = player()) {
        // fresh stays true only if every round of location 1 scored exactly 0; any nonzero round
        // score keeps the existing progress.
        bool fresh = true;
        for (int round = 1; round <= Vellumore5Player::ROUNDS; ++round)
            fresh = fresh && p->roundScore(1, round) == 0;
        if (fresh) {
            // These globals outlive the scene, so a fresh start clears them here rather than
            // carrying over values left by an earlier run.
            g_CurrentContainerCode = Kb2::UTF8String("UNK");
            g_RoundToPlay = 0;
            g_AtticRefresh = false;
            p->m_HubEntryState = STAGE_NEW;
            g_VignetteStage = VIGNETTE_NONE;
        }
    }
}

SceneAttic::~SceneAttic() = default;

Kb2::BaseObject* SceneAttic::create(Kb2::AbstractProperty* description)
{
    return new SceneAttic(Kb2::asNode(description));
}

// --- Helpers. ---

Vellumore5Player* SceneAttic::player()
{
    Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance();
    Kb2::AbstractPlayer* current = players ? players->getCurrentPlayer() : nullptr;
    return current && current->isKindOf(Vellumore5Player::classInfo()) ? static_cast<Vellumore5Player*>(current)
                                                                        : nullptr;
}

int32_t SceneAttic::currentContainer() const
{
    // The result is clamped to 1..CONTAINERS: no player or a value below 1 gives 1, and a larger
    // value gives CONTAINERS. Callers subtract 1 to get a row or index.
    const Vellumore5Player* p = player();
    if (!p)
        return 1;
    if (p->m_CurrentContainer < 1)
        return 1;
    return p->m_CurrentContainer > CONTAINERS ? CONTAINERS : p->m_CurrentContainer;
}

int32_t SceneAttic::attStage() const
{
    const Vellumore5Player* p = player();
    return p ? p->m_HubEntryState : STAGE_NEW;
}

void SceneAttic::setAttStage(int32_t stage)
{
    if (Vellumore5Player* p = player())
        p->m_HubEntryState = stage;
}

bool SceneAttic::openedFlag(int32_t containerNumber) const
{
    const Vellumore5Player* p = player();
    // containerNumber is 1-based; numbers out of range read as not opened.
    return p && containerNumber >= 1 && containerNumber <= CONTAINERS && p->m_OpenedContainer[containerNumber - 1];
}

bool SceneAttic::bonusDone(int32_t containerNumber) const
{
    const Vellumore5Player* p = player();
    return p && containerNumber >= 1 && containerNumber <= CONTAINERS && p->bonusRoundCompleted(containerNumber);
}

bool SceneAttic::firstRoundUnplayed() const
{
    const Vellumore5Player* p = player();
    // Without a player this reports the first round as unplayed.
    return !p || p->roundScore(1, 1) <= 0;
}

bool SceneAttic::bonusKeyShown() const
{
    return m_BonusKey && m_BonusKey->isVisible();
}

float SceneAttic::number(const std::string& key)
{
    Kb2::BasicProperties* properties = Kb2::BasicProperties::getInstance();
    // Unlike HubSupport::number, this reads only the float table and has no integer or getDouble
    // fallback.
    return properties ? properties->floats()[key] : 0.0f;
}

std::string SceneAttic::text(const std::string& key)
{
    Kb2::BasicProperties* properties = Kb2::BasicProperties::getInstance();
    // Unlike HubSupport::text, this has no "WIN_" fallback and no hasText check.
    return properties ? properties->getText(key.c_str()) : std::string();
}

void SceneAttic::playSound(const std::string& name, const std::string& section)
{
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    Kb2::ResourceSound* sound = dynamic_cast<Kb2::ResourceSound*>(resources ? resources->getResource(name, section)
                                                                             : nullptr);
    // Does nothing when the resource is missing, is not a sound, or holds no sound.
    if (sound && sound->sound())
        sound->sound()->play(1.0f, 0.0f, 1.0f, false);
}

const Kb2::UTF8String& SceneAttic::keepsakeCode(int32_t row, int32_t column) const
{
    // Out-of-range rows or columns get a reference to this function-static empty string, so
    // callers can always hold a reference. Rows are bounded by CONTAINERS and columns by 0..4.
    static const Kb2::UTF8String none;
    if (row < 0 || row >= CONTAINERS || column < 0 || column >= 5)
        return none;
    return m_KeepsakeCodes[row][column];
}

void SceneAttic::setKeepsakeCode(int32_t row, int32_t column, const Kb2::UTF8String& code)
{
    if (row >= 0 && row < CONTAINERS && column >= 0 && column < 5)
        m_KeepsakeCodes[row][column] = code;
}

const Kb2::UTF8String& SceneAttic::containerName(int32_t index) const
{
    static const Kb2::UTF8String none;
    return index >= 0 && index < CONTAINERS ? m_ContainerNames[index] : none;
}

const Kb2::UTF8String& SceneAttic::slotCode(int32_t slot) const
{
    // Reads the current container's row: in container 3, slot 2 reads row 2, column 2.
    return keepsakeCode(currentContainer() - 1, slot);
}

int32_t SceneAttic::containerState(int32_t index) const
{
    return index >= 0 && index < CONTAINERS ? m_ContainerStates[index] : -1;
}

float SceneAttic::slotScore(int32_t slot) const
{
    return slot >= 0 && slot < SLOTS ? m_SlotScores[slot] : 0.0f;
}

const Kb2::Point_t<float>& SceneAttic::keepsakeSpot(int32_t slot) const
{
    // Clamps instead of rejecting: slot -1 reads spot 0, and slot SLOTS reads the last spot.
    return m_KeepsakeSpots[slot < 0 ? 0 : (slot >= SLOTS ? SLOTS - 1 : slot)];
}

Keepsake* SceneAttic::keepsake(int32_t slot) const
{
    return slot >= 0 && slot < SLOTS ? m_Keepsakes[slot].get() : nullptr;
}

Keepsake* SceneAttic::keepsakeStar(int32_t slot) const
{
    return slot >= 0 && slot < SLOTS ? m_KeepsakeStars[slot].get() : nullptr;
}

Kb2::Button* SceneAttic::smallKeepsakeButton(int32_t slot) const
{
    return slot >= 0 && slot < SLOTS ? m_SmallKeepsakeButtons[slot].get() : nullptr;
}

Kb2::Button* SceneAttic::bigKeepsakeButton(int32_t slot) const
{
    return slot >= 0 && slot < SLOTS ? m_BigKeepsakeButtons[slot].get() : nullptr;
}

KeepsakeContainer* SceneAttic::container(int32_t index) const
{
    return index >= 0 && index < CONTAINERS ? m_Containers[index].get() : nullptr;
}

KeepsakeContainer* SceneAttic::containerOutline(int32_t index) const
{
    return index >= 0 && index < CONTAINERS ? m_ContainerOutlines[index].get() : nullptr;
}

Kb2::Sprite* SceneAttic::containerLock(int32_t index) const
{
    return index >= 0 && index < CONTAINERS ? m_ContainerLocks[index].get() : nullptr;
}

Kb2::Sprite* SceneAttic::containerSparkle(int32_t k) const
{
    return k >= 0 && k < 2 ? m_ContainerSparkles[k].get() : nullptr;
}

SceneAttic* SceneAttic::onScreen()
{
    Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance();
    Kb2::Scene* scene = scenes ? scenes->currentScene() : nullptr;
    // Null when the scene manager's current scene is not an attic.
    return scene && scene->isKindOf(classInfo()) ? static_cast<SceneAttic*>(scene) : nullptr;
}

// --- Entering. ---

void SceneAttic::setUp()
{
    SceneVellumore5::setUp();
    if (Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance()) {
        // Loads the scrapbook dialog's section and unloads the sections of the selection, vignette
        // and blitz scenes.
        resources->loadSection("dialogscrapbook");
        resources->unloadSection("sceneselection");
        resources->unloadSection("scenevignette");
        resources->unloadSection("blitz");
    }
    bindComponent("BUTTON_MM", this, &SceneAttic::onMainMenuButton);
    // Reset on every entry to the attic.
    g_ClosingForPlay = false;
    m_PlayAllowed = true;
    const Vellumore5Player* p = player();
    const bool completed = p && p->bonusRoundCompleted(Vellumore5Player::STORY_COMPLETED);
    g_VignetteStage = completed ? VIGNETTE_COMPLETED : VIGNETTE_NONE;
    // An empty first code means the table has not been filled yet, so loading happens once per
    // scene object.
    if (m_KeepsakeCodes[0][0].length() == 0)
        loadKeepsakeCodes();
    // A finished story shows only the titles, dimmer, console buttons and the open scrapbook.
    // rebuild is skipped, so no containers or slots are built.
    if (g_VignetteStage == VIGNETTE_COMPLETED) {
        buildConsoleTitles();
        showStoryDoneTitles();
        createDimmer();
        bindConsoleButtons();
        openScrapbook();
        setScrapbookButton(false, false);
        return;
    }
    rebuild();
}

void SceneAttic::rebuild()
{
    m_BonusOffered = false;
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    if (Kb2::SoundManager* sound = Kb2::SoundManager::getInstance()) {
        Kb2::ResourceStream* stream =
            dynamic_cast<Kb2::ResourceStream*>(resources ? resources->getResource("Music_Wind_Loop", "music") : nullptr);
        sound->playMusic(stream ? stream->stream() : nullptr, MUSIC_MODE, MUSIC_FADE_OUT, 1.0f, MUSIC_FADE_IN,
                         MUSIC_START_DELAY);
    }
    // The rollover sound node is made on the first rebuild and reused by later ones.
    if (!m_RolloverSound) {
        Kb2::ResourceSound* sound = dynamic_cast<Kb2::ResourceSound*>(
            resources ? resources->getResource("SFX_KEEPSAKE_ROLLOVER", "sceneattic") : nullptr);
        m_RolloverSound = new Kb2::SoundNode(sound ? sound->sound() : nullptr);
    }
    // Sprites are built before the states are computed and applied, since applyContainerStates
    // works on the built containers and locks.
    createDimmer();
    bindConsoleButtons();
    buildContainers();
    buildKeepsakeSlots();
    buildConsoleTitles();
    m_HoveredContainer = -1;
    computeContainerStates();
    applyContainerStates();
    computeSlotScores();

    // True while the current container is below the last one. In that case the next keepsake is
    // chosen and the slots are re-placed for what may now be a different container.
    if (evaluateProgress()) {
        selectNextKeepsake();
        const int32_t now = currentContainer();
        // For example: every keepsake of container 2 is passed, container 3 is not opened,
        // container 2's bonus is not done and no key is pending. The bonus button then shows but
        // stays disabled, and play and replay are hidden.
        if (!(now < CONTAINERS && openedFlag(now + 1)) && !bonusDone(now) && countPassedKeepsakes() == SLOTS &&
            !m_KeyPending) {
            if (m_BonusPlayButton) {
                m_BonusPlayButton->setVisible(true);
                m_BonusPlayButton->setEnabled(false);
            }
            for (Kb2::Button* button : {m_ReplayButton.get(), m_PlayButton.get()}) {
                if (button) {
                    button->setVisible(false);
                    button->setEnabled(false);
                }
            }
        }
        hideKeepsakeSlots();
        // The last container gets no keepsake slots.
        if (currentContainer() != CONTAINERS) {
            placeKeepsakeSlots();
            computeSlotScores();
            showKeepsakeSlots();
        }
    }
    if (m_ScrapbookButton)
        Kb2::GameNode::addChild(m_ScrapbookButton.get(), this);
    if (currentContainer() != CONTAINERS)
        setConsoleTitleTexts();
    hideConsoleTitles();
    // When the bonus key is shown, it is added on top and the titles are not faded in.
    if (bonusKeyShown())
        Kb2::GameNode::addChild(m_BonusKey.get(), this);
    else if (g_VignetteStage != VIGNETTE_COMPLETED)
        fadeInConsoleTitles();
    showConsole();
    orderKeepsakeSlots();
    showBonusKey();
    sparkleOpenContainer();
    sendKeepsakeToScrapbook();

    Kb2::Lua* lua = Kb2::Lua::getInstance();
    if (attStage() == STAGE_BONUS_DUE) {
        const Vellumore5Player* p = player();
        // m_PreviousRound is 1-based, so round 2 hides m_Keepsakes[1]. The Lua sequence then
        // receives the big keepsake, that round, the container and the scene.
        if (p && p->m_PreviousRound >= 1 && p->m_PreviousRound <= SLOTS && m_Keepsakes[p->m_PreviousRound - 1])
            m_Keepsakes[p->m_PreviousRound - 1]->setVisible(false);
        if (lua) {
            lua->call4("endOfContainerAnimSequence", object(m_BigKeepsake.get()),
                       numberValue(p ? p->m_PreviousRound : 0), numberValue(currentContainer()), object(this));
            lua->call2("delayPlayBonusButtonUpdate", object(m_BonusPlayButton.get()), object(this));
        }
        // Moving to STAGE_BONUS_ANIMATED lets updateAtticStage, on a later pass, advance to the
        // next container once the bonus is completed.
        setAttStage(STAGE_BONUS_ANIMATED);
    } else if (attStage() == STAGE_CLOSED) {
        setAttStage(STAGE_DONE_OPENING);
    }

    // The very first visit (container 1 unopened, first round unplayed) opens the feather-duster
    // tutorial.
    if (currentContainer() == 1 && !openedFlag(1) && firstRoundUnplayed()) {
        openTutorial("HOW_TO_PLAY_FEATHER_DUSTER", "CLOSE_START_TUTORIAL");
        setScrapbookButton(true, false);
    }
    // While a bonus is due, or every keepsake is passed, the play buttons are left as the bonus
    // logic above set them.
    if (attStage() != STAGE_BONUS_DUE && countPassedKeepsakes() < SLOTS)
        updatePlayButtons(0);
}

void SceneAttic::openTutorial(const char* bodyKey, const char* command)
{
    DialogMedium* dialog = DialogMedium::open("DIALOG_MEDIUM", Kb2::UTF8String(text("HOW_TO_PLAY_HEADER")),
                                              Kb2::UTF8String(text(bodyKey)), true, Kb2::UTF8String(command),
                                              Kb2::UTF8String(""), Kb2::UTF8String(""));
    // Only the feather-duster tutorial gets a picture, and it is the bonus key's image.
    if (dialog && std::string(bodyKey) == "HOW_TO_PLAY_FEATHER_DUSTER" && m_BonusKey)
        DialogMedium::showPicture(dialog, m_BonusKey->image(), 0);
}

// --- Progress rules. ---

void SceneAttic::updateAtticStage()
{
    // Decides the stage from the current container's keepsake scores. The last container gives
    // ALL_DONE. With none passed, the stage is IN_PROGRESS if the container is opened and CLOSED
    // otherwise. Some passed gives IN_PROGRESS. All passed gives BONUS_DUE until the bonus is
    // done; after that, completed containers are skipped and the next one's opened flag decides.
    Vellumore5Player* p = player();
    if (!p)
        return;
    int32_t c = currentContainer();
    if (c == CONTAINERS) {
        setAttStage(STAGE_ALL_DONE);
        return;
    }
    if (attStage() == STAGE_BONUS_ANIMATED && bonusDone(c)) {
        setAttStage(STAGE_CLOSED);
        // The pre-increment both advances the player's container and updates c, so everything
        // below works on the next container.
        p->m_CurrentContainer = ++c;
        // The slots were built for the finished box: the next box's
        // keepsakes take their place before one of them is chosen.
        buildKeepsakeSlots();
    }
    // Scores are per current container, so they are recomputed after any move.
    computeSlotScores();
    int32_t n = 0;
    for (float score : m_SlotScores)
        n += score >= PASS_SCORE ? 1 : 0;
    if (n == 0) {
        setAttStage(openedFlag(c) ? STAGE_IN_PROGRESS : STAGE_CLOSED);
        return;
    }
    if (n < SLOTS) {
        setAttStage(STAGE_IN_PROGRESS);
        return;
    }
    if (!bonusDone(c)) {
        setAttStage(STAGE_BONUS_DUE);
        setScrapbookButton(true, false);
        return;
    }
    // Restarts from container 1 and stops at the first one that is not fully passed.
    skipCompletedContainers();
    c = currentContainer();
    if (openedFlag(c)) {
        setAttStage(STAGE_IN_PROGRESS);
    } else {
        setAttStage(STAGE_CLOSED);
        computeSlotScores();
        computeContainerStates();
        buildKeepsakeSlots();
    }
}

void SceneAttic::computeContainerStates()
{
    const int32_t c = currentContainer();
    const int32_t stage = attStage();
    // Indices before the current container are FINISHED and those after it AHEAD. For c = 3,
    // indices 0 and 1 are FINISHED, index 2 takes the first matching case below, and the rest are
    // AHEAD.
    for (int32_t i = 0; i < CONTAINERS; ++i) {
        if (i < c - 1) {
            m_ContainerStates[i] = FINISHED;
        } else if (i > c - 1) {
            m_ContainerStates[i] = AHEAD;
        } else if (m_KeyPending || m_BonusOffered) {
            m_ContainerStates[i] = CURRENT_CLOSED;
        } else if (stage == STAGE_CLOSED && countPassedKeepsakes() == 0 && !openedFlag(c)) {
            m_ContainerStates[i] = CURRENT_CLOSED;
        } else if (g_VignetteStage == VIGNETTE_COMPLETED) {
            m_ContainerStates[i] = FINISHED;
        } else if (c == 1 && !openedFlag(1) && firstRoundUnplayed()) {
            // The first-visit case also blocks play until a round of location 1 is played.
            m_PlayAllowed = false;
            m_ContainerStates[i] = CURRENT_CLOSED;
        } else {
            m_ContainerStates[i] = stage == STAGE_BONUS_DUE ? AHEAD : CURRENT_OPEN;
        }
    }
    // When a bonus is due, the current container ends as FINISHED whatever case above matched,
    // including a pending key.
    if (stage == STAGE_BONUS_DUE)
        m_ContainerStates[c - 1] = FINISHED;
}

void SceneAttic::applyContainerStates()
{
    for (int32_t i = 0; i < CONTAINERS; ++i) {
        KeepsakeContainer* box = m_Containers[i].get();
        if (!box)
            continue;
        box->setState(m_ContainerStates[i]);
        // The lock stands on the closed container waiting for its key; on a
        // container still ahead it is out of sight until the pointer rests
        // on the container (highlightContainer fades it in); an opened
        // container has none.
        if (Kb2::Sprite* lock = m_ContainerLocks[i].get()) {
            if (m_ContainerStates[i] == CURRENT_CLOSED || m_ContainerStates[i] == AHEAD) {
                lock->clearModifiers();
                // The lock is fully opaque on the closed current container and transparent on one
                // still ahead.
                lock->setAlpha(m_ContainerStates[i] == CURRENT_CLOSED ? 1.0f : 0.0f);
                lock->setVisible(true);
            } else if (m_ContainerStates[i] >= AHEAD) {
                lock->setVisible(false);
            }
        }
        switch (m_ContainerStates[i]) {
        case AHEAD: box->setVisible(false); break;
        case CURRENT_OPEN:
            box->setFrame(1);
            box->setVisible(true);
            break;
        case CURRENT_CLOSED:
            // Dimmed to 0.2 while the bonus key is on screen.
            box->setAlpha(bonusKeyShown() ? 0.2f : 1.0f);
            box->setFrame(0);
            box->setVisible(true);
            break;
        case FINISHED:
            box->setFrame(1);
            box->setAlpha(1.0f);
            box->setVisible(true);
            break;
        default: break;
        }
    }
}

void SceneAttic::computeSlotScores()
{
    const int32_t c = currentContainer();
    // On the last container the previous scores are kept unchanged.
    if (c == CONTAINERS)
        return;
    const Vellumore5Player* p = player();
    for (int32_t i = 0; i < SLOTS; ++i) {
        const std::pair<std::string, int32_t> split = splitKeepsakeCode(keepsakeCode(c - 1, i));
        const int32_t location = locationNumber(split.first);
        // Each slot holds the player's score for the location and round named by its code; a code
        // with no known location scores 0.
        m_SlotScores[i] = p && location > 0 ? static_cast<float>(p->roundScore(location, split.second)) : 0.0f;
    }
}

std::pair<std::string, int32_t> SceneAttic::splitKeepsakeCode(const Kb2::UTF8String& code)
{
    const std::string& bytes = code.bytes();
    // Codes are plain ASCII: three letters, a separator, a digit.
    if (bytes.size() < 5 || bytes[4] < '0' || bytes[4] > '9')
        return std::make_pair(std::string(), 0);
    return std::make_pair(bytes.substr(0, 3), static_cast<int32_t>(bytes[4] - '0'));
}

int32_t SceneAttic::locationNumber(const std::string& code)
{
    const int index = containerCodeIndex(code);
    // Gives the 1-based location number; an unknown code or an index at or beyond
    // STORY_LOCATION_COUNT gives 0.
    return index >= 0 && index < STORY_LOCATION_COUNT ? index + 1 : 0;
}

bool SceneAttic::isKeepsakePassed(const Kb2::UTF8String& code) const
{
    const std::pair<std::string, int32_t> split = splitKeepsakeCode(code);
    const int32_t location = locationNumber(split.first);
    const Vellumore5Player* p = player();
    // A keepsake counts as passed at PASS_SCORE or more, and never without a player or a known
    // location.
    return p && location > 0 && p->roundScore(location, split.second) >= PASS_SCORE;
}

void SceneAttic::selectNextKeepsake()
{
    Vellumore5Player* p = player();
    if (!p || currentContainer() == CONTAINERS)
        return;
    const int32_t stage = attStage();
    // Outside BONUS_DUE, the first slot with a score in [0, PASS_SCORE) becomes the round; if
    // every slot is passed, slot 0 is used. While a bonus is due, the current round is kept.
    if (stage != STAGE_BONUS_DUE) {
        int32_t slot = 0;
        for (int32_t i = 0; i < SLOTS; ++i) {
            if (m_SlotScores[i] >= 0.0f && m_SlotScores[i] < PASS_SCORE) {
                slot = i;
                break;
            }
        }
        p->m_PreviousRound = p->m_CurrentRound;
        p->m_CurrentRound = slot + 1;
    }
    const int32_t slot = p->m_CurrentRound - 1;
    Keepsake* chosen = slot >= 0 && slot < SLOTS ? m_Keepsakes[slot].get() : nullptr;
    if (!chosen)
        return;
    // The command reads "KEEPSAKE_" + code + "_" + slot: the location code at
    // 9 to 11, the round digit at 13.
    const std::string& command = chosen->command();
    // For example, "KEEPSAKE_ABC_2_1" gives the code "ABC" and round 2. Commands shorter than 14
    // characters, or without a digit at index 13, leave the globals unchanged.
    if (command.size() < 14 || command[13] < '0' || command[13] > '9')
        return;
    g_CurrentContainerCode = Kb2::UTF8String(command.substr(9, 3));
    loadLocationSections(g_CurrentContainerCode);
    const int32_t round = command[13] - '0';
    // This runs before g_RoundToPlay is overwritten, so it compares the old round with the new
    // one.
    setRoundChange(g_RoundToPlay, round);
    g_RoundToPlay = round;
    // The delayed Lua selection runs only outside the closed, bonus-due and new stages.
    if (stage != STAGE_CLOSED && stage != STAGE_BONUS_DUE && stage != STAGE_NEW) {
        if (Kb2::Lua* lua = Kb2::Lua::getInstance())
            lua->call1("delaySelectedKeepsake", object(this));
    }
}

void SceneAttic::setRoundChange(int32_t previousRound, int32_t newRound)
{
    // Same round gives -1. A move up from a real earlier round gives 1 (2 to 3 gives 1). Anything
    // else gives 0 (0 to 1 gives 0, 3 to 1 gives 0).
    if (previousRound == newRound)
        m_RoundChange = -1;
    else if (previousRound != 0 && previousRound < newRound)
        m_RoundChange = 1;
    else
        m_RoundChange = 0;
}

int32_t SceneAttic::consoleStateFor() const
{
    // Gives 5 on the last container, otherwise 1 plus the leading passed count. For example, two
    // passed and the third not gives 3.
    return currentContainer() == CONTAINERS ? 5 : 1 + countLeadingPassedKeepsakes();
}

int32_t SceneAttic::countPassedKeepsakes() const
{
    const int32_t c = currentContainer();
    if (c == CONTAINERS)
        return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < SLOTS; ++i)
        n += isKeepsakePassed(keepsakeCode(c - 1, i)) ? 1 : 0;
    return n;
}

int32_t SceneAttic::countLeadingPassedKeepsakes() const
{
    const int32_t c = currentContainer();
    // Returns 0 while no container code has been chosen, because the global is still empty.
    if (c == CONTAINERS || g_CurrentContainerCode.length() == 0)
        return 0;
    int32_t n = 0;
    // Stops at the first unpassed slot, so a passed keepsake after a gap is not counted.
    while (n < SLOTS && isKeepsakePassed(keepsakeCode(c - 1, n)))
        ++n;
    return n;
}

int32_t SceneAttic::countAllPassedKeepsakes() const
{
    int32_t n = 0;
    // Covers all CODE_ROWS rows, not only the current container's.
    for (int32_t row = 0; row < CODE_ROWS; ++row) {
        for (int32_t column = 0; column < 5; ++column)
            n += isKeepsakePassed(m_KeepsakeCodes[row][column]) ? 1 : 0;
    }
    return n;
}

void SceneAttic::findCurrentContainer()
{
    Vellumore5Player* p = player();
    if (!p)
        return;
    const auto allPassed = [this](int32_t number) {
        // A container counts as fully passed only for numbers 1..CONTAINERS-1, so the last
        // container never qualifies. The player's container is the first c fully passed whose
        // successor is not, and stays at CONTAINERS when no c matches.
        if (number < 1 || number >= CONTAINERS)
            return false;
        for (int32_t i = 0; i < SLOTS; ++i) {
            if (!isKeepsakePassed(keepsakeCode(number - 1, i)))
                return false;
        }
        return true;
    };
    p->m_CurrentContainer = CONTAINERS;
    for (int32_t c = 1; c <= CONTAINERS; ++c) {
        if (allPassed(c) && !allPassed(c + 1)) {
            p->m_CurrentContainer = c;
            return;
        }
    }
}

void SceneAttic::skipCompletedContainers()
{
    Vellumore5Player* p = player();
    if (!p)
        return;
    p->m_CurrentContainer = 1;
    // countPassedKeepsakes reads the player's current container, so each increment changes what it
    // counts. For example, with containers 1 and 2 fully passed and 3 not, this stops at 3.
    while (p->m_CurrentContainer < CONTAINERS && countPassedKeepsakes() == SLOTS)
        ++p->m_CurrentContainer;
}

bool SceneAttic::evaluateProgress()
{
    Vellumore5Player* p = player();
    if (!p)
        return false;
    // Outside a due bonus, the stage is recomputed, completed containers are skipped and the stage
    // is recomputed again for the container that skipping lands on, before states and scores are
    // refreshed.
    updateAtticStage();
    if (attStage() != STAGE_BONUS_DUE) {
        skipCompletedContainers();
        updateAtticStage();
        computeContainerStates();
        applyContainerStates();
        computeSlotScores();
        return currentContainer() < CONTAINERS;
    }
    findCurrentContainer();
    // Entered from the menu rather than back from the box's last round: no
    // keepsake was chosen on this run yet, so the box's current one is (the
    // console's step counts its keepsakes from it).
    if (containerCodeIndex(g_CurrentContainerCode.bytes()) < 0) {
        const int32_t slot = p->m_CurrentRound - 1;
        const std::pair<std::string, int32_t> split =
            splitKeepsakeCode(keepsakeCode(currentContainer() - 1, slot >= 0 && slot < SLOTS ? slot : 0));
        if (locationNumber(split.first) > 0) {
            g_CurrentContainerCode = Kb2::UTF8String(split.first);
            g_RoundToPlay = split.second;
        }
    }
    const int32_t passed = countPassedKeepsakes();
    // With the bonus offered, computeContainerStates treats the current container as closed, and
    // the BONUS_DUE override then marks it FINISHED.
    m_BonusOffered = true;
    m_AtticStep = 5;
    p->m_PreviousRound = p->m_CurrentRound;
    setBigKeepsakePicture();
    computeSlotScores();
    m_KeyPending = false;
    computeContainerStates();
    applyContainerStates();
    const int32_t c = currentContainer();
    // With some keepsakes passed, the scrapbook opens only when not all of them are, and the
    // console step follows the leading passed count.
    if (passed != 0) {
        if (passed < SLOTS)
            openScrapbook();
        m_AtticStep = c == CONTAINERS ? 5 : countLeadingPassedKeepsakes() + 1;
        return c < CONTAINERS;
    }
    // With nothing passed in container 1, the opening vignette is queued.
    if (c == 1) {
        m_AtticStep = consoleStateFor();
        g_VignetteStage = VIGNETTE_OPENING_1;
        m_KeyPending = false;
    } else {
        if (!bonusDone(c)) {
            m_BonusOffered = true;
            m_AtticStep = 5;
            setBigKeepsakePicture();
            for (Kb2::Button* button : {m_PlayButton.get(), m_ReplayButton.get()}) {
                if (button)
                    button->setVisible(false);
            }
            showBonusSparkle();
            if (g_VignetteStage == VIGNETTE_COMPLETED && m_BonusPlayButton)
                m_BonusPlayButton->setVisible(false);
            if (bonusKeyShown()) {
                if (m_PlayButton)
                    m_PlayButton->setEnabled(false);
                if (m_ScrapbookButton)
                    m_ScrapbookButton->setEnabled(false);
            }
            computeSlotScores();
        } else {
            m_AtticStep = consoleStateFor();
            if (m_PlayButton)
                m_PlayButton->setVisible(true);
            if (m_BonusPlayButton)
                m_BonusPlayButton->setVisible(false);
        }
        if (c == CONTAINERS)
            return false;
        m_KeyPending = false;
    }
    // A key is pending only on an unopened container 1 whose first round has scored below 1.
    // Otherwise the scrapbook button is enabled, except on container 1 while scrapbook access is
    // not allowed.
    if (g_VignetteStage == VIGNETTE_COMPLETED)
        m_KeyPending = false;
    else if (c == 1 && !openedFlag(1) && p->roundScore(1, 1) < 1)
        m_KeyPending = true;
    if (m_KeyPending)
        setScrapbookButton(true, false);
    else
        setScrapbookButton(true, !(c == 1 && !m_ScrapbookAllowed));
    return c < CONTAINERS;
}

void SceneAttic::loadKeepsakeCodes()
{
    for (int32_t r = 1; r <= CODE_ROWS; ++r) {
        // Keys are "row_keepsake", both 1-based. Row 2, keepsake 3 reads the text "2_3" into
        // m_KeepsakeCodes[1][2].
        for (int32_t k = 1; k <= 5; ++k)
            m_KeepsakeCodes[r - 1][k - 1] = Kb2::UTF8String(text(std::to_string(r) + "_" + std::to_string(k)));
    }
    for (int32_t n = 1; n <= CODE_ROWS; ++n)
        m_ContainerNames[n - 1] = Kb2::UTF8String(text("CONTAINERNAME_" + std::to_string(n)));
}
