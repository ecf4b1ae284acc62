// The round's data, its start, its layout, the grouping of the picture's
// items, the choice of a story round's requests, the tutorials and the
// music. Customers: SceneGameCustomers.cpp; special finds:
// SceneGameFinds.cpp; the end: SceneGameEnd.cpp.
#include "game/round/SceneGame.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <random>
#include <vector>

#include "engine/app/PlayerManager.h"
#include "engine/core/BasicProperties.h"
#include "engine/core/GameWindow.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/StringConversion.h"
#include "engine/media/Font.h"
#include "engine/media/Image.h"
#include "engine/media/ImageAccess.h"
#include "engine/media/ResourceManager.h"
#include "engine/media/ResourceStream.h"
#include "engine/media/SoundManager.h"
#include "engine/scene/Button.h"
#include "engine/scene/Label.h"
#include "engine/scene/Lua.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/LuaValue.h"
#include "engine/scene/ModifierDelay.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/iSceneScriptHost.h"
#include "game/DialogMedium.h"
#include "game/Vellumore5Player.h"
#include "game/hub/SceneAttic.h"
#include "game/round/FindableItem.h"
#include "game/round/RequestBubble.h"
#include "game/round/SceneGameBonus.h"

// Registers the class under the name "SceneGame", the same text as TYPE_NAME, with SceneGameBase's
// record as its parent.
KB2_DEFINE_CLASS_RECORD(SceneGame, "SceneGame", &SceneGameBase::classInfo())

const char* const SceneGame::TYPE_NAME = "SceneGame";

namespace {

// Story quotas by round (1-5) and quota class (0-4).
const int32_t QUOTAS[5][SceneGame::QUOTA_CLASSES] = {
    {0, 9, 7, 4, 0},
    {0, 7, 9, 6, 3},
    {3, 5, 8, 8, 6},
    {4, 4, 5, 8, 7},
    {4, 4, 5, 7, 8},
};

// The tutorials: dialog definition, header and message keys (empty: the
// dialog keeps its own texts), and the seen flag the tutorial sets.
struct Tutorial {
    const char* definition;
    const char* header;
    const char* message;
    // The seen flag is passed to Vellumore5Player's seenTutorial and setSeenTutorial; the six rows
    // use flags 1 to 6.
    int flag;
};
// Row order is the tutorial kind. startTutorialKind checks rows 0-4 in story round 1 and row 5 in
// blitz rounds, and showTutorial's PICTURED array uses the same indices.
const Tutorial TUTORIALS[] = {
    {"DIALOG_MEDIUM", "HOW_TO_PLAY_HEADER", "HOW_TO_PLAY_TUTORIAL_BODY", 1},
    {"DIALOG_MEDIUM_HINTS", "", "", 2},
    {"DIALOG_MEDIUM_THERM", "", "", 3},
    {"DIALOG_MEDIUM_CAMERA", "", "", 4},
    {"DIALOG_MEDIUM_CANSPHOTOS", "", "", 5},
    {"DIALOG_MEDIUM", "HOW_TO_PLAY_HEADER", "HOW_TO_PLAY_BLITZ_TUTORIAL_BODY", 6},
};
// Six rows here, so the kinds are 0-5. showTutorial declares PICTURED with this size, so a row
// added here gets a null picture unless PICTURED also gets an entry.
constexpr int TUTORIAL_KINDS = static_cast<int>(sizeof(TUTORIALS) / sizeof(TUTORIALS[0]));

// Layout of the top bar.
constexpr float STAR_X = 196.0f;
// Star i sits at x = STAR_X + STAR_STEP * i, so the fifteenth star (i = 14) lands at 196 + 18 * 14
// = 448.
constexpr float STAR_STEP = 18.0f;
constexpr float STAR_Y = 2.0f;
// Stars with index 9 and up (stars 10 to 15) start on frame 1; the first nine start on frame 0.
constexpr int FIRST_LATE_STAR = 9;
constexpr float COUNT_BOX_X = 198.0f;
constexpr float COUNT_BOX_Y = 1.0f;
constexpr float FOUND_LABEL_X = 230.0f;
// In blitz rounds the found count sits at x 230 and the required count at x 277, both at y 1, in
// front of the count box drawn at x 198.
constexpr float REQUIRED_LABEL_X = 277.0f;
constexpr float COUNT_LABEL_Y = 1.0f;

// Music.
constexpr int32_t STINGER_FLAGS = 304;
constexpr int32_t LOOP_FLAGS = 306;
// The wait scheduled in beginPlay before the "StartMusicLoop" callback replaces the location's
// stinger with the mode's loop.
constexpr int32_t MUSIC_LOOP_DELAY = 8000;

} // namespace

// The standard library's rand as the shuffles' random source, so a test
// that seeds it (std::srand) sees the same order every time.
struct SceneGameShuffleSource {
    // std::shuffle needs a uniform random bit generator, so this struct supplies result_type, min,
    // max and a call operator.
    typedef unsigned int result_type;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return RAND_MAX; }
    // std::rand returns values from 0 to RAND_MAX, which matches the range min and max report.
    result_type operator()() { return static_cast<result_type>(std::rand()); }
};

// Shuffles a KbVector in place. It copies the values into a std::vector, shuffles them there and
// writes them back in the new order. An empty or one-element list comes back unchanged.
template <class T>
static void shuffleVector(KbVector<T>& list)
{
    std::vector<T> copy;
    for (int32_t i = 0; i < list.size(); ++i)
        copy.push_back(list[i]);
    SceneGameShuffleSource source;
    std::shuffle(copy.begin(), copy.end(), source);
    list.clear();
    for (const T& value : copy)
        list.pushBack(value);
}

// All counters start at zero and the camera flash and end sequence start off.
SceneGame::SceneGame(const Kb2::PropertyNode* description)
    : SceneGameBase(description),
      m_RequestsIssued(0),
      m_HintPickupsLeft(0),
      m_RoundHints(0),
      m_HintedFinds(0),
      m_ThermometerFinds(0),
      m_CameraFlashOn(false),
      m_CameraFlashTime(0),
      m_EndStarted(false)
{
    // startRound fills the quotas only for story rounds, so a blitz round keeps these zeros.
    for (int32_t& quota : m_TypeQuota)
        quota = 0;
}

SceneGame::~SceneGame() {}

// The object factory's entry point; it builds the scene from the description node given as a
// property.
Kb2::BaseObject* SceneGame::create(Kb2::AbstractProperty* description)
{
    return new SceneGame(Kb2::asNode(description));
}

// Null when there is no player manager or no current player, or when the current player is not a
// Vellumore5Player.
Vellumore5Player* SceneGame::player()
{
    Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance();
    Kb2::AbstractPlayer* current = players ? players->getCurrentPlayer() : nullptr;
    return dynamic_cast<Vellumore5Player*>(current);
}

// Gives an empty string when containerCode has no code for m_location.
std::string SceneGame::locationCode() const
{
    const char* code = containerCode(m_location);
    return code ? std::string(code) : std::string();
}

// Null when no node of that name is found or when the node found is not a FindableItem.
FindableItem* SceneGame::findItem(const std::string& name) const
{
    Kb2::GameNode* node = findChild(name, true);
    return dynamic_cast<FindableItem*>(node);
}

// A linear search by m_Id that returns the first matching group, or null.
ItemGroup* SceneGame::findGroup(int id) const
{
    for (int32_t i = 0; i < m_ItemGroups.size(); ++i)
        if (m_ItemGroups[i]->m_Id == id)
            return m_ItemGroups[i].get();
    return nullptr;
}

// Returns null for a slot outside 0 to CUSTOMERS - 1.
RequestBubble* SceneGame::customer(int slot) const
{
    return slot >= 0 && slot < CUSTOMERS ? m_Customers[slot].get() : nullptr;
}

bool SceneGame::startFromEnvironment()
{
    const char* setting = std::getenv("KB2_START_ROUND");
    Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance();
    if (!setting || !*setting || !scenes)
        return false;
    std::vector<std::string> parts;
    std::string part;
    // Splits the setting on commas, so "LEM,1,5" gives "LEM", "1" and "5". An empty field stays as
    // an empty part, and parts always holds at least the first field because the terminating null
    // also pushes.
    for (const char* c = setting;; ++c) {
        if (*c == ',' || *c == '\0') {
            parts.push_back(part);
            part.clear();
            if (!*c)
                break;
        } else {
            part += *c;
        }
    }
    const std::string code = parts[0];
    const int32_t location = locationOf(code);
    // Bonus locations are the numbers above the last story location, up to CONTAINERS.
    if (location > Vellumore5Player::LOCATIONS && location <= Vellumore5Player::CONTAINERS) {
        // A bonus location starts the way the attic's bonus button starts
        // it: through the launcher (title card included), round 0, the kind
        // the game's data plays there (COR build ... BOO move).
        const int32_t round = parts.size() > 1 ? Kb2::stringToInt(parts[1]) : 0;
        // Without a third field the kind is the location's offset past the story locations, so
        // location LOCATIONS + 1 plays kind 1.
        const int32_t kind = parts.size() > 2 ? Kb2::stringToInt(parts[2]) : location - Vellumore5Player::LOCATIONS;
        // launchRound returns nothing, so success is judged by whether the next scene changed
        // across the call.
        Kb2::Scene* before = scenes->nextScene();
        SceneAttic::launchRound(Kb2::UTF8String(code), round, kind);
        Kb2::Scene* made = scenes->nextScene();
        if (made == before)
            return false;
        // Won, it counts for the container whose bonus game it is now, as
        // the attic's button or the closing would have started it; any
        // other is played for practice: the player's progress is left as
        // it is.
        if (SceneGameBonus* bonus = dynamic_cast<SceneGameBonus*>(made))
            bonus->setPractice(SceneGameBonus::containerDue(SceneAttic::player(), code, kind) == 0);
        return true;
    }
    // Story locations default to round 1 in story mode.
    const int32_t round = parts.size() > 1 ? Kb2::stringToInt(parts[1]) : 1;
    const int32_t mode = parts.size() > 2 ? Kb2::stringToInt(parts[2]) : MODE_STORY;
    if (location < 1 || location > Vellumore5Player::LOCATIONS)
        return false;
    // The scene is made from the description named by the location code. A result that is not a
    // SceneGame is removed again, so no stray scene is left behind.
    Kb2::Scene* made = scenes->addScene(code, std::string());
    SceneGame* scene = dynamic_cast<SceneGame*>(made);
    if (!scene) {
        if (made)
            scenes->removeScene(made);
        return false;
    }
    // Mode and round are set before the scene becomes the next scene.
    scene->startRound(mode, round);
    scenes->setNextScene(scene);
    return true;
}

// Copies one row of QUOTAS. For example, round 2 gives {0, 7, 9, 6, 3}, 25 places in all; a round
// outside 1-5 leaves quota untouched.
bool SceneGame::quotaFor(int round, int32_t quota[QUOTA_CLASSES])
{
    if (round < 1 || round > 5)
        return false;
    for (int c = 0; c < QUOTA_CLASSES; ++c)
        quota[c] = QUOTAS[round - 1][c];
    return true;
}

// Story rounds count down from STORY_TIME (300000) and take their round's quotas. Any other mode
// starts the clock at 0 and counts up, and the quotas are left as they were.
void SceneGame::startRound(int32_t mode, int32_t round)
{
    m_mode = mode;
    m_round = round;
    if (mode == MODE_STORY) {
        m_time = STORY_TIME;
        m_countDown = true;
        quotaFor(round, m_TypeQuota);
    } else {
        m_time = 0;
        m_countDown = false;
    }
}

// Makes a sprite at (x, y) and links it as a child of this scene. Callers reorder it against the
// bar afterwards.
Kb2::Sprite* SceneGame::addSceneSprite(float x, float y, Kb2::Image* image)
{
    Kb2::Sprite* sprite = new Kb2::Sprite(x, y, image);
    Kb2::GameNode::addChild(sprite, this);
    return sprite;
}

// Null when there is no resource manager.
static Kb2::Image* resourceImage(const char* name, const char* section)
{
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    return resources ? resources->getImage(name, section).get() : nullptr;
}

// The flash overlay, the camera flash and the story stars or blitz count all depend on m_mode, so
// startRound must run before this.
void SceneGame::loadComponents()
{
    SceneGameBase::loadComponents();
    // (The round frame's layout ends with buildItems.)

    m_HintsLabel = dynamic_cast<Kb2::Label*>(findChild("LABEL_NUM_HINTS", true));
    m_HintButton = dynamic_cast<Kb2::Button*>(findChild("BUTTON_HINT", true));
    Kb2::GameNode* bar = findChild("UIBAR", true);
    Kb2::GameWindow* window = Kb2::GameWindow::getInstance();
    // Falls back to 800 by 600 when there is no game window.
    const float windowWidth = window ? static_cast<float>(window->getWidth()) : 800.0f;
    const float windowHeight = window ? static_cast<float>(window->getHeight()) : 600.0f;

    // The white overlay of the camera flash: one opaque white pixel drawn
    // over the whole window, under the top bar.
    Kb2::SmartPtr<Kb2::Image> white(Kb2::createEmpty(1, 1));
    if (white && Kb2::lockFirstFrame(white.get())) {
        if (uint32_t* pixel = static_cast<uint32_t*>(Kb2::firstFrameBits(white.get())))
            *pixel = 0xFFFFFFFFu;
        Kb2::unlockFirstFrame(white.get());
    }
    m_FlashOverlay = addSceneSprite(0.0f, 0.0f, white.get());
    m_FlashOverlay->setClipRect(0.0f, 0.0f, windowWidth, windowHeight);
    // Moving the overlay behind the bar keeps the bar readable during the flash; without a bar the
    // overlay stays where addChild put it.
    if (bar)
        Kb2::GameNode::moveBehind(m_FlashOverlay.get(), bar);
    m_FlashOverlay->setVisible(false);

    m_CameraFlashSprite = addSceneSprite(0.0f, 0.0f, resourceImage("iCameraFlash", "scenegame"));
    if (bar)
        Kb2::GameNode::moveBehind(m_CameraFlashSprite.get(), bar);
    m_CameraFlashSprite->setVisible(false);
    m_CameraFlashSprite->setAnchorPointKind(4);
    m_CameraFlashSprite->setPivotPointKind(4);

    if (m_mode == MODE_STORY) {
        Kb2::Image* stars = resourceImage("UIBAR_Stars", "scenegame");
        for (int i = 0; i < STARS; ++i) {
            Kb2::Sprite* star = addSceneSprite(STAR_X + STAR_STEP * i, STAR_Y, stars);
            m_hudSprites[i] = star;
            // The bar's next sibling is checked first, so a star already linked right after the
            // bar is not moved again.
            if (bar && bar->nextSibling() != star)
                Kb2::GameNode::moveInFrontOf(star, bar);
            star->setFrame(i >= FIRST_LATE_STAR ? 1 : 0);
            star->setName("UIBAR_Star_" + Kb2::intToString(i + 1));
        }
        // Stars are linked right after the bar one by one, so the last
        // made lies nearest the bar; their order among themselves does not
        // matter (they do not overlap).
        if (Vellumore5Player* current = player())
            if (current->m_NumHints <= 0)
                current->m_NumHints = 1;
    } else {
        m_ItemCountBox = addSceneSprite(COUNT_BOX_X, COUNT_BOX_Y, resourceImage("UIBAR_Blitz_itemcount_box", "scenegame"));
        if (bar)
            Kb2::GameNode::moveInFrontOf(m_ItemCountBox.get(), bar);
        Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
        Kb2::ResourceObject* fontResource =
            resources ? resources->getResource("FONT_CorvalisBlackNumeric", "scenegame") : nullptr;
        Kb2::Font* font = fontResource ? dynamic_cast<Kb2::Font*>(fontResource->payload()) : nullptr;
        // Both labels take the numeric font, which is null when the resource is missing or is not
        // a Font.
        m_FoundCountLabel = new Kb2::Label(font, FOUND_LABEL_X, COUNT_LABEL_Y, 0.0f, 0.0f, 0);
        m_FoundCountLabel->setAnchorPointKind(2);
        m_FoundCountLabel->setAlignment(2);
        m_RequiredCountLabel = new Kb2::Label(font, REQUIRED_LABEL_X, COUNT_LABEL_Y, 0.0f, 0.0f, 0);
        m_RequiredCountLabel->setAlignment(1);
        // Each label is linked and then moved in front of the count box, so both draw over it.
        Kb2::GameNode::addChild(m_RequiredCountLabel.get(), this);
        Kb2::GameNode::moveInFrontOf(m_RequiredCountLabel.get(), m_ItemCountBox.get());
        Kb2::GameNode::addChild(m_FoundCountLabel.get(), this);
        Kb2::GameNode::moveInFrontOf(m_FoundCountLabel.get(), m_ItemCountBox.get());
        showFoundCount(0);
        // m_required may still change here; buildItems sets it for blitz rounds and rewrites this
        // label.
        m_RequiredCountLabel->setText(Kb2::intToString(m_required));
    }

    // Puts the low-time sprite flush against the window's right edge, one pixel in from the edge
    // and from the top.
    if (m_lowTimeSprite)
        m_lowTimeSprite->setPosition(windowWidth - m_lowTimeSprite->width() - 1.0f, 1.0f);

    // A change of 0 only refreshes the hint counter and button.
    changeHints(0);

    // Scripts can see the scene as the global "scene" before animateAmbient runs for the location
    // code.
    if (Kb2::iSceneScriptHost* host = Kb2::iSceneScriptHost::installed())
        host->setGlobalNode("scene", this);
    if (Kb2::Lua* lua = Kb2::Lua::getInstance())
        lua->call1("animateAmbient", Kb2::LuaValue(locationCode()));
}

void SceneGame::buildItems()
{
    Vellumore5Player* current = player();
    const bool story = m_mode == MODE_STORY;
    const int storyIndex = Vellumore5Player::isStoryLocation(m_location) ? m_location - 1 : -1;
    // Items are looked up as item_0, item_1 and so on, and the first missing number ends the walk.
    // An item after a gap in the numbering is never grouped.
    for (int n = 0;; ++n) {
        FindableItem* item = findItem("item_" + Kb2::intToString(n));
        if (!item)
            break;
        bool offered = true;
        // An item is withheld when this round does not show it, or in a story round when the
        // player has already found it uniquely at this story location.
        if (!showsItem(item) ||
            (story && current && storyIndex >= 0 && current->m_UniqueFound[storyIndex].contains(item->m_number))) {
            item->setObsolete(true);
            offered = false;
        }
        // A group is made at its first item, and its id is queued once, in the order groups first
        // appear.
        ItemGroup* group = findGroup(item->m_groupId);
        if (!group) {
            group = new ItemGroup();
            group->m_Id = item->m_groupId;
            m_ItemGroups.pushBack(Kb2::SmartPtr<ItemGroup>(group));
            m_RequestQueue.pushBack(static_cast<unsigned int>(item->m_groupId));
        }
        // m_Count and m_ItemIds include withheld items, but m_Items holds only offered ones.
        // chooseRequests' single-item test therefore counts every item of the group.
        group->m_Count += 1;
        group->m_ItemIds.pushBack(item->m_number);
        if (offered)
            group->m_Items.pushBack(Kb2::SmartPtr<FindableItem>(item));
    }
    // Also takes out non-item nodes' FindableItem children that this round does not show.
    leaveOutLaterItems();
    // Starts at HINT_PICKUPS (4); hideFoundSpecials lowers it by one for each hint pickup already
    // found.
    m_HintPickupsLeft = HINT_PICKUPS;

    if (m_mode == MODE_BLITZ) {
        shuffleVector(m_RequestQueue);
        // In blitz rounds every group is offered, so every group must be served.
        m_required = static_cast<int32_t>(m_ItemGroups.size());
        if (Kb2::GameNode* collectable = findChild("collectable", true))
            collectable->setVisible(false);
        if (m_RequiredCountLabel)
            m_RequiredCountLabel->setText(Kb2::intToString(m_required));
    } else if (story) {
        // A stored choice is used again when it names groups of this
        // picture; numbers that name none (a damaged record) are dropped.
        KbVector<unsigned int> stored;
        // A stored choice counts only when its first slot is not NO_GROUP and the round is within
        // 1 to ROUNDS.
        if (current && storyIndex >= 0 && m_round >= 1 && m_round <= Vellumore5Player::ROUNDS &&
            current->m_GroupIdByRequest[storyIndex][m_round - 1][0] != Vellumore5Player::NO_GROUP) {
            for (int k = 0; k < Vellumore5Player::REQUESTS; ++k) {
                int32_t id = current->m_GroupIdByRequest[storyIndex][m_round - 1][k];
                // Negative ids, ids of no group here and duplicates are skipped. For example, a
                // stored {4, 9, 4, 77} with no group 77 keeps {4, 9}.
                if (id >= 0 && findGroup(id) && !stored.contains(static_cast<unsigned int>(id)))
                    stored.pushBack(static_cast<unsigned int>(id));
            }
        }
        if (!stored.empty()) {
            // A replayed choice keeps its groups, but their order is shuffled anew.
            m_RequestQueue = stored;
            shuffleVector(m_RequestQueue);
        } else {
            shuffleVector(m_RequestQueue);
            // The queue is shuffled first, so chooseRequests walks the groups in random order and
            // its quotas fall on random groups.
            chooseRequests();
        }
        // A group with nothing left to find (its items all found in earlier
        // rounds, as a damaged record may say) cannot be asked for.
        KbVector<unsigned int> askable;
        for (unsigned int id : m_RequestQueue) {
            ItemGroup* group = findGroup(static_cast<int>(id));
            if (group && !group->m_Items.empty())
                askable.pushBack(id);
        }
        m_RequestQueue = askable;
        hideFoundSpecials();
        // Fifteen requests; fewer only when the picture holds fewer groups.
        m_required = std::min<int32_t>(STORY_REQUESTS, static_cast<int32_t>(m_RequestQueue.size()));
    }
    updateMoreHintsButton();
}

// A null item counts as shown. For example, in story round 2 an item with m_firstRound 3 is left
// out, while in round 3 or later it stays.
bool SceneGame::showsItem(const FindableItem* item) const
{
    // A blitz round shows the whole picture, as the place's last round does.
    return !item || m_mode != MODE_STORY || item->m_firstRound <= m_round;
}

// An item it takes out is not descended into, and neither is any node that is already obsolete, so
// their subtrees are skipped.
void SceneGame::leaveOutLaterItems()
{
    // Depth first through the picture; an item's own children go with it.
    std::vector<Kb2::GameNode*> pending(1, this);
    while (!pending.empty()) {
        Kb2::GameNode* node = pending.back();
        pending.pop_back();
        for (Kb2::GameNode* child = node->firstChild(); child; child = child->nextSibling()) {
            FindableItem* item = dynamic_cast<FindableItem*>(child);
            if (item && !showsItem(item))
                item->setObsolete(true);
            else if (!child->isObsolete())
                pending.push_back(child);
        }
    }
}

void SceneGame::chooseRequests()
{
    Vellumore5Player* current = player();
    KbVector<unsigned int> single;   // single-item groups asked for before (S)
    KbVector<unsigned int> previous; // asked for in the round before (P)
    KbVector<unsigned int> earlier;  // asked for earlier, allowance used up (E)
    KbVector<unsigned int> overQuota; // quota class used up (Q)
    KbVector<unsigned int> kept;

    for (int32_t i = 0; i < m_RequestQueue.size(); ++i) {
        const unsigned int g = m_RequestQueue[i];
        ItemGroup* group = findGroup(static_cast<int>(g));
        if (!group)
            continue;
        // r is the round in which the player was asked for this group at this location, or -1 if
        // never.
        const int r = current ? current->roundOfGroup(m_location, static_cast<int>(g)) : -1;
        bool quotaTest = false;
        // Single-item groups face the quota only when never asked for; otherwise they wait in S. A
        // multi-item group asked in the round just before goes to P.
        if (group->m_Count == 1) {
            if (r == -1)
                quotaTest = true;
            else
                single.pushBack(g);
        } else if (r == m_round - 1) {
            previous.pushBack(g);
        } else if (r != -1) {
            // Class 0 acts as the allowance for repeats. An earlier-asked group spends one from it
            // and still has to pass its own class quota below; with none left it waits in E.
            if (m_TypeQuota[0] == 0) {
                earlier.pushBack(g);
            } else {
                m_TypeQuota[0] -= 1;
                quotaTest = true;
            }
        } else {
            quotaTest = true;
        }
        if (!quotaTest)
            continue;
        // The class comes from the group's first offered item after setUp. A group with no offered
        // items counts as class 0.
        int c = 0;
        if (!group->m_Items.empty()) {
            FindableItem* first = group->m_Items[0].get();
            first->setUp();
            c = first->m_quotaClass;
        }
        // A class outside the table (a bad name text) counts as the
        // nearest one.
        c = std::max(0, std::min(QUOTA_CLASSES - 1, c));
        // For example, in round 1 ({0, 9, 7, 4, 0}) every class-4 group lands in Q, while classes
        // 1-3 can keep up to 20 groups, which the trim below cuts back to 15.
        if (m_TypeQuota[c] == 0) {
            overQuota.pushBack(g);
        } else {
            m_TypeQuota[c] -= 1;
            kept.pushBack(g);
        }
    }

    // Refill from the holding lists, Q, E, P, S, each shuffled; the walk
    // ends when they are used up, whatever the count.
    KbVector<unsigned int>* holding[] = {&overQuota, &earlier, &previous, &single};
    // The refill stops as soon as 15 groups are kept; lists are shuffled only when they are
    // reached.
    for (KbVector<unsigned int>* list : holding) {
        if (kept.size() >= STORY_REQUESTS)
            break;
        shuffleVector(*list);
        for (int32_t i = 0; i < list->size() && kept.size() < STORY_REQUESTS; ++i)
            kept.pushBack((*list)[i]);
    }
    // Trimming drops the groups at the end, which are the last ones kept in queue order.
    while (kept.size() > STORY_REQUESTS)
        kept.erase(kept.end() - 1);

    // Fresh first: positions 1 to 5 (indices 0-4) go to groups never asked
    // for whenever the rest of the queue still holds one.
    for (int32_t pos = 0; pos < 5 && pos < kept.size(); ++pos) {
        int32_t tries = kept.size() - pos;
        while (tries > 0 && current && current->roundOfGroup(m_location, static_cast<int>(kept[pos])) != -1) {
            unsigned int g = kept[pos];
            kept.erase(kept.begin() + pos);
            kept.pushBack(g);
            --tries;
        }
    }
    m_RequestQueue = kept;

    // The choice is stored for this story location and round, so a replay of the round asks for
    // the same groups. Slots past the kept count become NO_GROUP.
    if (current && Vellumore5Player::isStoryLocation(m_location) && m_round >= 1 &&
        m_round <= Vellumore5Player::ROUNDS) {
        int32_t* stored = current->m_GroupIdByRequest[m_location - 1][m_round - 1];
        for (int k = 0; k < Vellumore5Player::REQUESTS; ++k)
            stored[k] = k < kept.size() ? static_cast<int32_t>(kept[k]) : Vellumore5Player::NO_GROUP;
    }
}

void SceneGame::hideFoundSpecials()
{
    // The magnet is hidden in every story round, even without a player.
    if (Kb2::GameNode* magnet = findChild("magnet", true))
        magnet->setVisible(false);
    Vellumore5Player* current = player();
    if (!current)
        return;
    // Only collectable number 1 of the location is checked.
    if (Kb2::GameNode* collectable = findChild("collectable", true))
        if (current->isSpecialFound(Vellumore5Player::SPECIAL_COLLECTABLE, m_location, 1))
            collectable->setVisible(false);
    struct Kind {
        const char* prefix;
        int kind;
        int count;
    };
    const Kind kinds[] = {
        {"hint_", Vellumore5Player::SPECIAL_HINT, 4},
        {"thermometer_", Vellumore5Player::SPECIAL_THERMOMETER, 2},
        {"camera_", Vellumore5Player::SPECIAL_CAMERA, 2},
        {"explodable_", Vellumore5Player::SPECIAL_EXPLODABLE, 3},
    };
    for (const Kind& kind : kinds) {
        for (int n = 1; n <= kind.count; ++n) {
            if (!current->isSpecialFound(kind.kind, m_location, n))
                continue;
            // For example, two of the four hint pickups already found leave m_HintPickupsLeft at
            // 2.
            if (kind.kind == Vellumore5Player::SPECIAL_HINT)
                m_HintPickupsLeft -= 1;
            // Each found special's node, named prefix plus number such as "camera_2", is hidden.
            if (Kb2::GameNode* node = findChild(std::string(kind.prefix) + Kb2::intToString(n), true))
                node->setVisible(false);
        }
    }
}

// Returns false on both paths. When a tutorial dialog opens, play does not begin here and the
// scene stays paused, because showTutorial sets m_paused.
bool SceneGame::activate()
{
    SceneGameBase::activate();
    const int kind = startTutorialKind();
    if (kind >= 0 && showTutorial(kind, true))
        return false;
    beginPlay();
    return false;
}

// In story round 1 it returns the first unseen kind among 0-4 in table order, so each start shows
// at most one. Blitz rounds offer only kind 5, and later story rounds none.
int SceneGame::startTutorialKind() const
{
    Vellumore5Player* current = player();
    if (!current)
        return -1;
    if (m_mode == MODE_STORY && m_round == 1) {
        for (int kind = 0; kind <= 4; ++kind)
            if (!current->seenTutorial(TUTORIALS[kind].flag))
                return kind;
        return -1;
    }
    if (m_mode == MODE_BLITZ && !current->seenTutorial(TUTORIALS[5].flag))
        return 5;
    return -1;
}

bool SceneGame::showTutorial(int kind, bool atStart)
{
    if (kind < 0 || kind >= TUTORIAL_KINDS)
        return false;
    const Tutorial& tutorial = TUTORIALS[kind];
    // For example, kind 3 shown mid-round sends "TUTORIAL_CONTINUE_3" from the dialog's button.
    const std::string command = atStart ? std::string("TUTORIAL_PLAY") : "TUTORIAL_CONTINUE_" + Kb2::intToString(kind);
    if (Vellumore5Player* current = player())
        current->setSeenTutorial(tutorial.flag, true);
    Kb2::BasicProperties* texts = Kb2::BasicProperties::getInstance();
    Kb2::UTF8String header = texts && *tutorial.header ? Kb2::UTF8String(texts->getText(tutorial.header)) : Kb2::UTF8String();
    Kb2::UTF8String message =
        texts && *tutorial.message ? Kb2::UTF8String(texts->getText(tutorial.message)) : Kb2::UTF8String();
    DialogMedium* dialog = DialogMedium::open(tutorial.definition, header, message, true, Kb2::UTF8String(command),
                                              Kb2::UTF8String(), Kb2::UTF8String());
    if (!dialog)
        return false;
    dialog->setOwner(this);
    setButtonImage(dialog->centerButton(), "button_play");
    // A special find's tutorial shows what the find looks like in this shop.
    static const char* const PICTURED[TUTORIAL_KINDS] = {nullptr, "hint_1", "thermometer_1", "camera_1", "explodable_1",
                                                         nullptr};
    // The picture appears only when that item exists in this scene, for example "camera_1" for
    // kind 3.
    if (PICTURED[kind])
        if (FindableItem* item = findItem(PICTURED[kind]))
            DialogMedium::showPicture(dialog, item->image(), 0);
    m_paused = true;
    // A tutorial opened mid-round ends a running low-time warning: the clock sound stops, the
    // sprite's modifiers are cleared and the flag is reset.
    if (!atStart && m_lowTimeWarning) {
        if (m_clockSound)
            m_clockSound->stop();
        if (m_lowTimeSprite)
            m_lowTimeSprite->clearModifiers();
        m_lowTimeWarning = false;
    }
    return true;
}

// Null when there is no resource manager, the resource is missing in "music", or it is not a
// ResourceStream.
static Kb2::SoundStream* musicStream(const std::string& name)
{
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    Kb2::ResourceStream* stream =
        dynamic_cast<Kb2::ResourceStream*>(resources ? resources->getResource(name, "music") : nullptr);
    return stream ? stream->stream() : nullptr;
}

// For example, location 3 plays "Sound_Stinger_3". The delay modifier is passed as the callback's
// predecessor, so the loop starts only after MUSIC_LOOP_DELAY.
void SceneGame::beginPlay()
{
    m_paused = false;
    m_acceptClicks = true;
    m_clockStopped = false;
    if (Kb2::SoundManager* sound = Kb2::SoundManager::getInstance())
        sound->playMusic(musicStream("Sound_Stinger_" + Kb2::intToString(m_location)), STINGER_FLAGS, 100, 1.0f,
                         100, 300);
    Kb2::Modifier* delay = schedule(new Kb2::ModifierDelay(MUSIC_LOOP_DELAY));
    schedule(namedCallback("StartMusicLoop"), delay);
    // Fills each of the CUSTOMERS slots with a request bubble as play begins.
    for (int i = 0; i < CUSTOMERS; ++i)
        addNewRequestBubble();
}

void SceneGame::onNamedCallback(const std::string& name)
{
    // Callbacks other than "StartMusicLoop" go to the base class.
    if (name != "StartMusicLoop") {
        SceneGameBase::onNamedCallback(name);
        return;
    }
    if (Kb2::SoundManager* sound = Kb2::SoundManager::getInstance())
        sound->playMusic(musicStream(m_mode == MODE_STORY ? "Music_Game_Loop" : "Music_Blitz_Loop"), LOOP_FLAGS, 500,
                         1.0f, 500, 0);
}

void SceneGame::showFoundCount(int count)
{
    // Story rounds make no found-count label, so the call does nothing there.
    if (!m_FoundCountLabel)
        return;
    // Held by its right edge: the count ends on the label's place, whatever
    // its number of digits.
    m_FoundCountLabel->setText(Kb2::intToString(count));
}
