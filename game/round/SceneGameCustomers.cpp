// The round's customers: the dispatch of a click by the item's type, the
// hand-over of a found item to the customer who wants it, the completion
// sounds, the acceptance after the item's flight, stars and bursts, the next
// customer, the command table, the idle sparkle and the countdown of the
// camera flash.
#include "game/round/SceneGame.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/core/MouseMessageData.h"
#include "engine/core/StringConversion.h"
#include "engine/media/ResourceManager.h"
#include "engine/media/ResourceSound.h"
#include "engine/media/Sound.h"
#include "engine/media/SoundManager.h"
#include "engine/app/Random.h"
#include "engine/app/SettingsManager.h"
#include "engine/scene/Lua.h"
#include "engine/scene/LuaValue.h"
#include "engine/scene/ModifierAlpha.h"
#include "engine/scene/ModifierContainer.h"
#include "engine/scene/ModifierLocationLine.h"
#include "engine/scene/Switch.h"
#include "game/DialogMedium.h"
#include "game/Vellumore5GameSettings.h"
#include "game/Vellumore5Player.h"
#include "game/round/FindableItem.h"
#include "game/round/RequestBubble.h"

namespace {

constexpr float BUBBLE_X = 3.0f;
constexpr float BUBBLE_STEP = 160.0f;
constexpr float BUBBLE_START_Y = 601.0f;
constexpr float BUBBLE_Y = 528.0f;
constexpr int32_t BUBBLE_SLIDE = 800;
constexpr int32_t ITEM_FADE = 500;
constexpr int32_t ITEM_FADE_BLITZ = 250;
constexpr int32_t BUBBLE_FADE = 250;
constexpr int32_t BUBBLE_FADE_BLITZ = 100;
constexpr int32_t JIGGLE = 500;
constexpr int32_t IDLE_SHORT = 13000;
constexpr int32_t IDLE_LONG = 39000;
constexpr int32_t IDLE_SPREAD = 5000;
constexpr int STARTING_CUSTOMERS = 5;

// Without the engine's generator the low end is always returned, so an idle wait gets no spread
// and a shuffle always swaps with the first position.
int32_t randomRange(int32_t low, int32_t high)
{
    Kb2::Random* random = Kb2::Random::getInstance();
    return random ? random->range(low, high) : low;
}

} // namespace

// The sound manager plays a pitched sound itself; the scene's sound player
// (or a test's) plays everything else, and a pitched sound too when there is
// no sound manager.
static void playPitched(const std::string& name, float pitch, void (*plain)(const std::string&))
{
    // A pitched sound is played directly only when the pitch differs from 1 and both managers
    // exist and the resource holds a sound; in every other case the plain player gets the name and
    // the pitch is lost.
    Kb2::SoundManager* manager = Kb2::SoundManager::getInstance();
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    if (pitch != 1.0f && manager && resources) {
        Kb2::ResourceSound* sound = dynamic_cast<Kb2::ResourceSound*>(resources->getResource(name, "scenegame"));
        if (sound && sound->sound()) {
            sound->sound()->play(1.0f, 0.0f, pitch, false);
            return;
        }
    }
    plain(name);
}

// Rises by 0.02 per customer served toward the end. For 15 required: 9 found gives 1.0 (played
// plain), 13 found gives 1.08; onItemFound uses it only when found is between required-6 and
// required-2.
float SceneGame::completionPitch(int found, int required)
{
    return 1.0f + 0.02f * static_cast<float>(found - required + 6);
}

void SceneGame::processClick(Kb2::MouseMessageData*)
{
    // Only the first clicked item is acted on; a click after the round is decided does nothing.
    if (m_roundComplete || m_clickedItems.empty())
        return;
    Kb2::SmartPtr<FindableItem> item = m_clickedItems[0];
    // Clutter counts as a wrong click and never reaches the switch below.
    if (item->m_type == FindableItem::TYPE_CLUTTER || item->m_type == FindableItem::TYPE_CLUTTER_OTHER) {
        onWrongClick();
        return;
    }
    // A click on a copy shown by the camera flash goes to the next item
    // under the pointer (once).
    if (m_CameraFlashOn && item->m_type == FindableItem::TYPE_REQUESTED && item->m_isCopy) {
        // The copy is hidden and dropped from the list, and an item already taken ends the click.
        item->setVisible(false);
        m_clickedItems.erase(m_clickedItems.begin());
        if (m_clickedItems.empty())
            return;
        item = m_clickedItems[0];
        if (item->m_taken)
            return;
    }
    switch (item->m_type) {
    case FindableItem::TYPE_REQUESTED:
        onItemFound(item.get());
        break;
    case FindableItem::TYPE_HINT:
        // A pickup of a special item clears the wrong-click count; a requested item clears it only
        // when a customer wants it (onItemFound), and other types leave it as it is.
        m_wrongClicks = 0;
        onHintPickup(item.get());
        break;
    case FindableItem::TYPE_THERMOMETER:
        m_wrongClicks = 0;
        onThermometer(item.get());
        break;
    case FindableItem::TYPE_CAMERA:
        m_wrongClicks = 0;
        onCamera(item.get());
        break;
    case FindableItem::TYPE_EXPLODABLE:
        m_wrongClicks = 0;
        onExplodable(item.get());
        break;
    case FindableItem::TYPE_COLLECTABLE:
        m_wrongClicks = 0;
        onCollectable(item.get());
        break;
    default:
        break;
    }
}

void SceneGame::onItemFound(FindableItem* item)
{
    // m_taken is set below, so a second click on an item already on its way to a customer is
    // ignored.
    if (!item || item->m_taken)
        return;
    RequestBubble* bubble = nullptr;
    // The first slot whose customer wants the item gets it; no customer wanting it makes the click
    // a wrong one.
    for (int s = 0; s < CUSTOMERS && !bubble; ++s)
        if (m_Customers[s] && m_Customers[s]->wants(item, false))
            bubble = m_Customers[s].get();
    if (!bubble) {
        onWrongClick();
        return;
    }
    m_wrongClicks = 0;
    item->m_taken = true;

    Vellumore5Player* current = player();
    if (isStory() && current) {
        if (bubble->m_pictureMode) {
            ++m_HintedFinds;
            // Counted with ==, so the trophy sound plays once, at the fifth hinted find, and not
            // at all if that trophy is already earned.
            if (m_HintedFinds == 5 && !current->m_TrophyEarned[7])
                playTrophySound();
        }
        // m_toFind is read before itemFound, so only the find that finishes a thermometer
        // customer's list is counted.
        if (bubble->m_thermometerMode && bubble->m_toFind <= 1) {
            ++m_ThermometerFinds;
            if (m_ThermometerFinds == 5 && !current->m_TrophyEarned[8])
                playTrophySound();
        }
    }

    bubble->itemFound(item);
    if (bubble->m_toFind == 0) {
        // m_found counts customers already served, so required-1 means this customer is the last.
        // For 15 required: 0 to 8 served plays SFX_item_1_9, 9 to 13 the pitched sound, 14 the
        // final sound.
        if (m_found == m_required - 1) {
            playRoundSound("SFX_item_15");
            if (m_clockSound)
                m_clockSound->stop();
            if (m_lowTimeSprite)
                m_lowTimeSprite->clearModifiers();
            m_lowTimeWarning = false;
            // Clicks stop and the round is marked complete here, before the last item's flight and
            // delivery finish.
            m_acceptClicks = false;
            m_roundComplete = true;
            // The round is decided: the clock stands still while the last
            // item flies, so it cannot run out on a served round.
            m_clockStopped = true;
        } else if (m_found < m_required - 6) {
            playRoundSound("SFX_item_1_9");
        } else {
            playPitched("SFX_item_10_14", completionPitch(m_found, m_required), &SceneGameBase::playRoundSound);
        }
    }
    playRoundSound("SFX_item_glide");
    // When the script runs, its "animateFoundItemDone" command (onCommand) calls acceptFoundItem
    // with the item after the flight.
    Kb2::Lua* lua = Kb2::Lua::getInstance();
    // Without the script, or when it fails, the item is handed over at once.
    if (!lua || !functionExists("animateFoundItem") ||
        lua->call3("animateFoundItem", Kb2::LuaValue(static_cast<const Kb2::GameNode*>(item)),
                   Kb2::LuaValue(static_cast<const Kb2::GameNode*>(bubble)), Kb2::LuaValue(m_mode == MODE_BLITZ))
            .failed)
        acceptFoundItem(item);
    endHint();
}

void SceneGame::acceptFoundItem(FindableItem* item)
{
    if (!item)
        return;
    // Holds the item alive while it is removed from its group and faded out.
    Kb2::SmartPtr<FindableItem> keep(item);
    // An item is handed over once: one already handed over has left its
    // group.
    ItemGroup* group = findGroup(item->m_groupId);
    if (!group || !group->m_Items.contains(Kb2::SmartPtr<FindableItem>(item)))
        return;
    // The first customer who wants the picture and waits for a found item
    // (a customer whose items are all handed over takes no more).
    int slot = -1;
    // A customer qualifies only while it has more items found than delivered (m_toDeliver >
    // m_toFind), so a found item goes to a customer still waiting for one.
    for (int s = 0; s < CUSTOMERS && slot < 0; ++s)
        if (m_Customers[s] && m_Customers[s]->wants(item, true) && m_Customers[s]->m_toDeliver > m_Customers[s]->m_toFind)
            slot = s;
    if (slot < 0)
        return;
    Kb2::SmartPtr<RequestBubble> bubble = m_Customers[slot];
    bubble->itemDelivered(item);
    removeFromGroup(item);

    const bool blitz = m_mode == MODE_BLITZ;
    // OPTION_CLIENT_OBSOLETE on the fade applies to the item once the fade ends.
    Kb2::Modifier* fade = schedule(new Kb2::ModifierContainer(true, "Fade and remove FoundItem"));
    Kb2::Modifier* itemFade = new Kb2::ModifierAlpha(blitz ? ITEM_FADE_BLITZ : ITEM_FADE, 1.0f, 0.0f);
    itemFade->addOptions(Kb2::Modifier::OPTION_CLIENT_OBSOLETE);
    itemFade->setClient(item);
    schedule(itemFade, fade);

    // The customer still owes deliveries: it shakes and stays in its slot; only a fully served
    // customer below counts toward m_found.
    if (bubble->m_toDeliver > 0) {
        playRoundSound("SFX_item_accepted");
        bubble->startShake(JIGGLE);
        return;
    }

    playRoundSound("SFX_item_cash");
    ++m_found;
    Vellumore5Player* current = player();
    if (isStory() && current && Vellumore5Player::isStoryLocation(m_location) && m_round >= 1 &&
        m_round <= Vellumore5Player::ROUNDS) {
        // The stored score only ever rises; it is indexed by location and round from 1, checked to
        // be in range above.
        int32_t& score = current->m_RoundScore[m_location - 1][m_round - 1];
        score = std::max(score, m_found);
    }
    Kb2::Modifier* bubbleGroup = schedule(new Kb2::ModifierContainer(true, "Fade and remove RequestBubble"));
    Kb2::Modifier* bubbleFade = new Kb2::ModifierAlpha(blitz ? BUBBLE_FADE_BLITZ : BUBBLE_FADE, 1.0f, 0.0f);
    bubbleFade->addOptions(Kb2::Modifier::OPTION_CLIENT_OBSOLETE);
    bubbleFade->setClient(bubble.get());
    schedule(bubbleFade, bubbleGroup);
    // Freeing the slot lets addNewRequestBubble, reached through playBurst, place the next
    // customer there.
    m_Customers[slot] = nullptr;

    Kb2::Lua* lua = Kb2::Lua::getInstance();
    // From the tenth served customer in story mode the script animates a star and its
    // "animateStarDone_<n>" command calls playBurst; otherwise, or if it fails, the burst follows
    // at once.
    if (!isStory() || m_found < 10 || !lua || !functionExists("animateStar") ||
        lua->call2("animateStar", Kb2::LuaValue(static_cast<const Kb2::GameNode*>(bubble.get())),
                   Kb2::LuaValue(static_cast<int32_t>(m_found)))
            .failed)
        playBurst(m_found);
}

void SceneGame::removeFromGroup(FindableItem* item)
{
    ItemGroup* group = findGroup(item->m_groupId);
    if (!group)
        return;
    // Holds the group alive, since removing it from m_ItemGroups below may release it.
    Kb2::SmartPtr<ItemGroup> keep(group);
    Vellumore5Player* current = player();
    const bool record = isStory() && current && Vellumore5Player::isStoryLocation(m_location);
    // Only groups of more than one item are tracked: each delivered item's number is added, and
    // once the group empties every occurrence of its numbers is removed, so the list holds only
    // partly found groups.
    if (record && group->m_Count > 1)
        current->m_UniqueFound[m_location - 1].pushBack(item->m_number);
    group->m_Items.remove(Kb2::SmartPtr<FindableItem>(item));
    if (!group->m_Items.empty())
        return;
    if (record && group->m_Count > 1) {
        KbVector<int32_t>& found = current->m_UniqueFound[m_location - 1];
        for (int32_t number : group->m_ItemIds)
            while (found.contains(number))
                found.remove(number);
    }
    m_ItemGroups.remove(Kb2::SmartPtr<ItemGroup>(group));
}

int SceneGame::starFrameFor(int count)
{
    // 15 or more gives frame 5, 13 to 14 frame 4, 10 to 12 frame 3, fewer frame 2.
    if (count >= 15)
        return 5;
    if (count >= 13)
        return 4;
    if (count >= 10)
        return 3;
    return 2;
}

void SceneGame::playBurst(int count)
{
    if (isStory()) {
        if (count >= 15)
            playRoundSound("SFX_gold_burst");
        else if (count >= 13)
            playRoundSound("SFX_silver_burst");
        else if (count >= 10)
            playRoundSound("SFX_plain_burst");
        // Only counts 1 to STARS have a HUD star; a count outside that range sets no frame.
        if (count >= 1 && count <= STARS && m_hudSprites[count - 1])
            m_hudSprites[count - 1]->setFrame(starFrameFor(count));
    } else {
        showFoundCount(count);
    }
    // Reaching the required count ends the round through onTimeUp; otherwise the next customer
    // comes unless the end has begun.
    if (count >= m_required)
        onTimeUp();
    else if (!m_EndStarted)
        addNewRequestBubble();
}

int SceneGame::itemsAsked(int mode, int remaining, int random)
{
    // Story customers ask for part of a group: 5 or more left gives 2 plus the random value, 2 to
    // 4 gives 2, 0 or 1 gives what is left; e.g. 3 left asks for 2. Other modes ask for every
    // remaining item.
    if (mode != MODE_STORY)
        return remaining;
    if (remaining >= 5)
        return 2 + random;
    if (remaining >= 2)
        return 2;
    return remaining;
}

void SceneGame::addNewRequestBubble()
{
    // m_RequestsIssued also counts ids that named no group, so skipped ids use up requests.
    if (m_RequestsIssued >= m_required)
        return;
    int slot = -1;
    for (int s = 0; s < CUSTOMERS && slot < 0; ++s)
        if (!m_Customers[s])
            slot = s;
    if (slot < 0)
        return;
    KbVector<Kb2::SmartPtr<FindableItem>> items = nextRequestGroup();
    // A group with nothing left to find (a damaged stored choice) makes no
    // customer; the next group is asked for instead.
    while (items.empty() && !m_RequestQueue.empty())
        items = nextRequestGroup();
    if (items.empty())
        return;
    const int remaining = items.size();
    const int count = itemsAsked(m_mode, remaining, remaining >= 5 && isStory() ? randomRange(0, 2) : 0);
    RequestBubble* bubble = new RequestBubble(items, count);
    m_Customers[slot] = bubble;
    addComponent(bubble, true);
    // Slots are 160 apart from x 3: slot 0 at 3, slot 2 at 323; each customer slides from y 601 up
    // to 528 in 800 ms.
    const float x = BUBBLE_X + BUBBLE_STEP * static_cast<float>(slot);
    bubble->setPosition(x, BUBBLE_START_Y);
    Kb2::Modifier* group = schedule(new Kb2::ModifierContainer(true, "AddNewRequestBubble"));
    Kb2::Modifier* slide = new Kb2::ModifierLocationLine(BUBBLE_SLIDE, x, BUBBLE_Y, false, true);
    slide->setClient(bubble);
    schedule(slide, group);
    // No arrival sound while the opening customers are placed; it plays only once more than five
    // requests have been issued.
    if (m_RequestsIssued > STARTING_CUSTOMERS)
        playRoundSound("SFX_customer_appears");
}

KbVector<Kb2::SmartPtr<FindableItem>> SceneGame::nextRequestGroup()
{
    // Each call takes at most one id: both branches inside the loop return, so the loop never runs
    // a second time.
    while (!m_RequestQueue.empty()) {
        const unsigned int id = m_RequestQueue[0];
        m_RequestQueue.erase(m_RequestQueue.begin());
        ++m_RequestsIssued;
        if (ItemGroup* group = findGroup(static_cast<int>(id)))
            return group->m_Items;
        // A number naming no group of the picture asks for nothing.
        return KbVector<Kb2::SmartPtr<FindableItem>>();
    }
    return KbVector<Kb2::SmartPtr<FindableItem>>();
}

void SceneGame::showHint()
{
    // Every present customer switches to picture mode, which onItemFound then counts as hinted
    // finds.
    for (const Kb2::SmartPtr<RequestBubble>& bubble : m_Customers)
        if (bubble)
            bubble->setPictureMode(true);
}

void SceneGame::shareBlitzTime()
{
    Kb2::SettingsManager* settings = Kb2::SettingsManager::getInstance();
    Vellumore5GameSettings* game =
        settings ? dynamic_cast<Vellumore5GameSettings*>(settings->getSettings()) : nullptr;
    const bool online = game && game->onlineScores();
    const bool share = game && game->getShareOnline();
    Vellumore5Player* current = player();
    const bool asked = current && current->seenTutorial(0);
    // Not online records locally; sharing on records online; never asked opens the question dialog
    // and pauses; a failed dialog or an earlier refusal records locally.
    if (!online) {
        recordBlitzTime(false);
    } else if (share) {
        recordBlitzTime(true);
    } else if (!asked) {
        // The dialog's button sends "SHARE_BLITZ_ONLINE_CONTINUE", which onCommand answers by
        // recording the time.
        DialogMedium* dialog = DialogMedium::open("DIALOG_MEDIUM_BLITZTIMES", Kb2::UTF8String(), Kb2::UTF8String(), true,
                                                  "SHARE_BLITZ_ONLINE_CONTINUE", Kb2::UTF8String(), Kb2::UTF8String());
        if (dialog) {
            dialog->setOwner(this);
            m_paused = true;
        } else {
            recordBlitzTime(false);
        }
    } else {
        recordBlitzTime(false);
    }
    if (current) {
        // Marked as asked even while the dialog is still open, so the question is shown once per
        // player.
        current->setSeenTutorial(0, true);
        current->m_BlitzOnline = true;
    }
}

void SceneGame::onCommand(const std::string& command, Kb2::BaseObject* argument)
{
    static const std::string STAR_DONE = "animateStarDone_";
    static const std::string CONTINUE = "TUTORIAL_CONTINUE_";
    if (command == "END_ROUND_REPLAY") {
        replayRound();
    } else if (command == "END_ROUND_ATTIC") {
        exitTo(EXIT_ATTIC);
    } else if (command == "END_ROUND_BLITZ") {
        shareBlitzTime();
    } else if (command == "SHARE_BLITZ_ONLINE_CONTINUE") {
        Kb2::GameNode* sender = dynamic_cast<Kb2::GameNode*>(argument);
        Kb2::Switch* share =
            sender ? dynamic_cast<Kb2::Switch*>(sender->findChild("SWITCH_SHARE_BEST_TIMES", true)) : nullptr;
        Kb2::SettingsManager* settings = Kb2::SettingsManager::getInstance();
        Vellumore5GameSettings* game =
            settings ? dynamic_cast<Vellumore5GameSettings*>(settings->getSettings()) : nullptr;
        if (game) {
            // Without the switch in the sender, the stored share setting is used unchanged.
            if (share)
                game->setShareOnline(share->isChecked());
            recordBlitzTime(game->getShareOnline());
        } else {
            recordBlitzTime(false);
        }
    } else if (command == "DoHint") {
        useHint();
    } else if (command == "animateFoundHintDone") {
        changeHints(1);
        updateMoreHintsButton();
    } else if (command == "animatePictureFrameDone") {
        m_acceptClicks = !m_EndStarted;
    } else if (command == "DoMoreHints") {
        showTutorial(1, false);
    } else if (command == "animateFoundItemDone") {
        acceptFoundItem(dynamic_cast<FindableItem*>(argument));
    } else if (command.find(STAR_DONE) != std::string::npos) {
        std::string rest = command;
        rest.erase(rest.find(STAR_DONE), STAR_DONE.size());
        playBurst(Kb2::stringToInt(rest));
    } else if (command == "TUTORIAL_PLAY") {
        beginPlay();
    } else if (command == "NEW_TROPHY_CLOSE") {
        awardNextTrophy();
    } else if (command.find(CONTINUE) != std::string::npos) {
        std::string rest = command;
        rest.erase(rest.find(CONTINUE), CONTINUE.size());
        const int kind = Kb2::stringToInt(rest);
        // The special item's effect plays only if one is pending, but the pause ends for any
        // continue command.
        if (m_PendingSpecial) {
            switch (kind) {
            case 1:
                playHintPickup();
                break;
            case 2:
                playThermometer();
                break;
            case 3:
                playCamera();
                break;
            case 4:
                playCanOrPicture();
                break;
            default:
                break;
            }
        }
        m_paused = false;
    } else {
        SceneGameBase::onCommand(command, argument);
    }
}

void SceneGame::update(int32_t milliseconds)
{
    SceneGameBase::update(milliseconds);
    // The flash countdown stops while paused and does nothing once the flash is off.
    if (m_paused || !m_CameraFlashOn)
        return;
    m_CameraFlashTime -= milliseconds;
    if (m_CameraFlashTime < 1) {
        m_CameraFlashTime = 0;
        m_CameraFlashOn = false;
        if (m_FlashOverlay) {
            // The overlay's full alpha is restored before hiding it, ready for the next flash; the
            // flashed copies are made obsolete and forgotten.
            m_FlashOverlay->setAlpha(0.9f);
            m_FlashOverlay->setVisible(false);
        }
        for (const Kb2::SmartPtr<FindableItem>& copy : m_FlashedItems)
            copy->setObsolete(true);
        m_FlashedItems.clear();
        return;
    }
    if (m_FlashOverlay)
        m_FlashOverlay->setAlpha(0.9f * static_cast<float>(m_CameraFlashTime) / static_cast<float>(FLASH_TIME));
    if (m_CameraFlashTime < 1000)
        for (const Kb2::SmartPtr<FindableItem>& copy : m_FlashedItems)
            copy->setAlpha(0.9f * static_cast<float>(m_CameraFlashTime) / 1000.0f);
}

void SceneGame::scheduleIdleTimer(bool shortWait)
{
    // A short wait is 13 s, a long one 39 s, plus a random spread up to 5 s.
    m_idleCountdown = (shortWait ? IDLE_SHORT : IDLE_LONG) + randomRange(0, IDLE_SPREAD);
}

template <class T>
static void shuffleList(std::vector<T>& list)
{
    // The engine's generator: the idle sparkle's choice is no contract.
    for (size_t i = list.size(); i > 1; --i)
        std::swap(list[i - 1], list[static_cast<size_t>(randomRange(0, static_cast<int32_t>(i)))]);
}

bool SceneGame::sparkleOnKind(const char* prefix, int count)
{
    std::vector<FindableItem*> shown;
    for (int n = 1; n <= count; ++n) {
        // Items are looked up by name from prefix1 to prefix<count>; hidden or taken ones are
        // skipped.
        FindableItem* item = findItem(std::string(prefix) + Kb2::intToString(n));
        if (item && item->isVisible() && !item->m_taken)
            shown.push_back(item);
    }
    if (shown.empty())
        return false;
    shuffleList(shown);
    showHintSparkle(shown[0]);
    return true;
}

bool SceneGame::sparkleOnWantedItem()
{
    std::vector<RequestBubble*> occupied;
    for (const Kb2::SmartPtr<RequestBubble>& bubble : m_Customers)
        if (bubble)
            occupied.push_back(bubble.get());
    if (occupied.empty())
        return false;
    shuffleList(occupied);
    // If the chosen customer has no items left, no sparkle is shown and no other customer is
    // tried.
    if (occupied[0]->m_items.empty())
        return false;
    showHintSparkle(occupied[0]->m_items[0].get());
    return true;
}

void SceneGame::onIdleTimer(int32_t)
{
    // The next idle wait is always the short one, whatever the last wait was.
    scheduleIdleTimer(true);
    if (m_hintSparkle)
        m_hintSparkle->setScale(1.0f);
    // From the tenth served customer in story mode no sparkle is shown, though the timer is still
    // rescheduled.
    if (isStory() && m_found >= 10)
        return;
    struct Kind {
        const char* prefix;
        int count;
    };
    const Kind kinds[] = {{"hint_", 4}, {"thermometer_", 2}, {"camera_", 2}};
    // Each special kind in turn gets a random chance, and the first kind that finds a visible item
    // ends the search; otherwise a wanted item sparkles.
    for (const Kind& kind : kinds)
        if (randomRange(0, 10) > 8 && sparkleOnKind(kind.prefix, kind.count))
            return;
    sparkleOnWantedItem();
}
