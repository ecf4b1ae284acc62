// The end of a round: the trophies it earned (one dialog each), the result
// (gold, silver, bronze or lost in a story round; the time and a possible
// new best in a blitz round), saving the player, and the blitz time in the
// local best-time table and, when the player agrees, online.
#include "game/round/SceneGame.h"

#include <algorithm>

#include "engine/app/HighScoreManager.h"
#include "engine/app/HighScoreTable.h"
#include "engine/app/OnlineHighscoreSubmit.h"
#include "engine/app/PlayerManager.h"
#include "engine/core/BasicProperties.h"
#include "engine/core/StringConversion.h"
#include "engine/media/ResourceManager.h"
#include "engine/scene/ModifierDelay.h"
#include "engine/scene/ModifierMethod.h"
#include "engine/scene/Sprite.h"
#include "game/DialogMedium.h"
#include "game/Vellumore5Player.h"
#include "game/Vellumore5ScoreEntry.h"
#include "game/hub/SceneBlitzTimes.h"

// Shared by every round and set only in recordWin, which moves the last won location into
// g_PreviousWonLocation before storing the new one; both start at 0.
int32_t SceneGame::g_LastWonLocation = 0;
int32_t SceneGame::g_PreviousWonLocation = 0;

// Indexed by trophy number (nextTrophy returns 0 to 11, so 12 entries each) and applied by
// awardNextTrophy to the trophy picture: the skew is set, and the dialog's scale is multiplied by
// TROPHY_SCALE.
const float SceneGame::TROPHY_SKEW[12] = {0.0f,  0.05f, -0.025f, 0.05f,  -0.05f, 0.01f,
                                          -0.04f, 0.02f, -0.013f, 0.045f, -0.04f, 0.0f};
const float SceneGame::TROPHY_SCALE[12] = {1.0f, 0.9f, 0.98f, 0.9f, 0.94f, 0.98f, 0.9f, 1.0f, 1.0f, 1.0f, 0.9f, 1.0f};

namespace {

// A story round counts as full at 15 finds; when its time runs out, 13 or more finds give silver
// and 10 to 12 give bronze. The times are in milliseconds, as endRound formats m_time with
// millisecondsToString.
constexpr int FULL_ROUND = 15;
constexpr int SILVER = 13;
constexpr int BRONZE = 10;
constexpr int32_t FAST_TIME_LEFT = 180000;
constexpr int32_t FAST_BLITZ = 300000;

// Returns an empty string when there is no properties instance.
std::string text(const std::string& key)
{
    Kb2::BasicProperties* texts = Kb2::BasicProperties::getInstance();
    return texts ? texts->getText(key.c_str()) : std::string();
}

Kb2::Image* defaultImage(const std::string& name)
{
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    return resources ? resources->getImage(name, "default").get() : nullptr;
}

// True only when every round of every location has a score of at least FULL_ROUND. The indices are
// zero-based here, unlike the one-based locations used elsewhere in this file.
bool allRoundsComplete(const Vellumore5Player& player)
{
    for (int l = 0; l < Vellumore5Player::LOCATIONS; ++l)
        for (int r = 0; r < Vellumore5Player::ROUNDS; ++r)
            if (player.m_RoundScore[l][r] < FULL_ROUND)
                return false;
    return true;
}

// Checks indices 0 to count-1 in every location. The collectable has one flag per location, so it
// is called with count 1 and its callback ignores the index.
bool allCount(bool (*flag)(const Vellumore5Player&, int, int), const Vellumore5Player& player, int count)
{
    for (int l = 0; l < Vellumore5Player::LOCATIONS; ++l)
        for (int i = 0; i < count; ++i)
            if (!flag(player, l, i))
                return false;
    return true;
}

bool hint(const Vellumore5Player& p, int l, int i) { return p.m_HintFound[l][i]; }
bool collectable(const Vellumore5Player& p, int l, int) { return p.m_CollectableFound[l]; }
bool can(const Vellumore5Player& p, int l, int i) { return p.m_ExplodableFound[l][i]; }
bool thermometer(const Vellumore5Player& p, int l, int i) { return p.m_ThermometerFound[l][i]; }
bool camera(const Vellumore5Player& p, int l, int i) { return p.m_CameraFound[l][i]; }

} // namespace

// Returns the first unearned trophy in a fixed order, or TROPHY_NONE. awardNextTrophy marks each
// returned trophy as earned, so repeated calls go through all the trophies that apply. Blitz
// rounds can give only 10 and 9, and only once every required item is found. In story rounds, only
// 5, 6 and 11 need a full round; 7, 8 and the collection trophies 0 to 4 are checked whatever was
// found.
int SceneGame::nextTrophy(const Vellumore5Player& player, int mode, int location, int found, int required,
                          int32_t time, int hintedFinds, int thermometerFinds)
{
    const bool* earned = player.m_TrophyEarned;
    if (mode == MODE_BLITZ) {
        if (found < required)
            return TROPHY_NONE;
        bool othersTimed = true;
        // Locations are one-based here, so m_BlitzTimes is read at l-1. The current location is
        // skipped, because its own time is stored only later, in endRound.
        for (int l = 1; l <= Vellumore5Player::LOCATIONS; ++l)
            if (l != location && player.m_BlitzTimes[l - 1] == Vellumore5Player::NO_TIME)
                othersTimed = false;
        if (!earned[10] && othersTimed)
            return 10;
        if (!earned[9] && time < FAST_BLITZ)
            return 9;
        return TROPHY_NONE;
    }
    const bool full = found == FULL_ROUND;
    if (!earned[5] && full)
        return 5;
    // In story mode the time counts down, so this needs a full round with more than 180000 ms
    // still left.
    if (!earned[6] && full && time > FAST_TIME_LEFT)
        return 6;
    if (!earned[7] && hintedFinds == 5)
        return 7;
    if (!earned[8] && thermometerFinds == 5)
        return 8;
    if (!earned[11] && full && allRoundsComplete(player))
        return 11;
    if (!earned[0] && allCount(&hint, player, 4))
        return 0;
    if (!earned[1] && allCount(&collectable, player, 1))
        return 1;
    if (!earned[2] && allCount(&can, player, 3))
        return 2;
    if (!earned[3] && allCount(&thermometer, player, 2))
        return 3;
    if (!earned[4] && allCount(&camera, player, 2))
        return 4;
    return TROPHY_NONE;
}

// Worked cases: story 15 of 15 gives GOLD; story 13 with the time at 0 gives SILVER, 12 gives
// BRONZE, 9 gives LOST. A story round with time still left but items missing, or an unfinished
// blitz round, gives NONE.
SceneGame::Result SceneGame::resultOf(int mode, int found, int required, int32_t time)
{
    if (found >= required)
        return mode == MODE_STORY ? RESULT_GOLD : RESULT_BLITZ;
    if (mode != MODE_STORY || time > 0)
        return RESULT_NONE;
    if (found >= SILVER)
        return RESULT_SILVER;
    if (found >= BRONZE)
        return RESULT_BRONZE;
    return RESULT_LOST;
}

bool SceneGame::isNewBest(int32_t best, int32_t time)
{
    // NO_TIME means no stored best, so any time wins; an equal time is not a new best.
    return best == Vellumore5Player::NO_TIME || time < best;
}

Kb2::HighScoreTable* SceneGame::blitzTableFor(int location)
{
    return SceneBlitzTimes::tableFor(location);
}

void SceneGame::onTimeUp()
{
    // Guarded so that a second time-up is ignored once the ending has begun.
    if (m_EndStarted)
        return;
    m_EndStarted = true;
    m_clockStopped = true;
    m_acceptClicks = false;
    Kb2::Modifier* delay = schedule(new Kb2::ModifierDelay(END_DELAY));
    // Chained to the delay, so the trophies start END_DELAY after the clock stops.
    schedule(new Kb2::ModifierMethod<SceneGame>(&SceneGame::awardNextTrophy), delay);
}

// Handles one trophy per call; when none is left it goes to endRound.
void SceneGame::awardNextTrophy()
{
    Vellumore5Player* current = player();
    const int trophy = current ? nextTrophy(*current, m_mode, m_location, m_found, m_required, m_time, m_HintedFinds,
                                            m_ThermometerFinds)
                               : TROPHY_NONE;
    if (trophy == TROPHY_NONE) {
        endRound();
        return;
    }
    m_paused = true;
    // Marked before the dialog opens, so the next call to nextTrophy moves on to the following
    // trophy.
    current->m_TrophyEarned[trophy] = true;
    playTrophySound();
    const std::string number = Kb2::intToString(trophy);
    DialogMedium* dialog = DialogMedium::open(
        "DIALOG_MEDIUM", text("New_Trophy_Header"),
        text("Trophy_Title_" + number) + "\n\n" + text("Trophy_Description_" + number), true, "NEW_TROPHY_CLOSE",
        Kb2::UTF8String(), Kb2::UTF8String());
    if (!dialog) {
        // Without the dialog there is nothing to close: the next one comes
        // at once.
        awardNextTrophy();
        return;
    }
    dialog->setOwner(this);
    DialogMedium::showPicture(dialog, defaultImage("iTrophy_" + number), 0);
    if (Kb2::Sprite* picture = dialog->picture()) {
        picture->setSkewX(TROPHY_SKEW[trophy]);
        picture->setScaleX(picture->scaleX() * TROPHY_SCALE[trophy]);
    }
}

void SceneGame::recordWin()
{
    g_PreviousWonLocation = g_LastWonLocation;
    g_LastWonLocation = m_location;
}

void SceneGame::endRound()
{
    // The result is worked out before anything else, because only the blitz case changes the
    // player before saving.
    const Result result = resultOf(m_mode, m_found, m_required, m_time);
    Vellumore5Player* current = player();
    bool newBest = false;
    if (result == RESULT_BLITZ) {
        // Only story locations have a slot in m_BlitzTimes. For example, location 3 is stored at
        // index 2; any other location is compared against NO_TIME, so it always counts as a new
        // best without being stored.
        const bool stored = current && Vellumore5Player::isStoryLocation(m_location);
        const int32_t best = stored ? current->m_BlitzTimes[m_location - 1] : Vellumore5Player::NO_TIME;
        newBest = isNewBest(best, m_time);
        // Stored before the players are saved, so the new best reaches the
        // disk with this round.
        if (newBest && stored)
            current->m_BlitzTimes[m_location - 1] = m_time;
    }
    // The save runs for every result, RESULT_NONE included, before any dialog opens.
    if (Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance())
        players->save();

    DialogMedium* dialog = nullptr;
    switch (result) {
    // No dialog opens, and the scene is left unpaused.
    case RESULT_NONE:
        return;
    case RESULT_GOLD:
        playRoundSound("SFX_level_complete_15");
        recordWin();
        dialog = DialogMedium::open("DIALOG_MEDIUM", text("ROUND_WIN_GOLD_HEADER"), text("ROUND_WIN_GOLD_BODY"), true,
                                    "END_ROUND_ATTIC", Kb2::UTF8String(), Kb2::UTF8String());
        if (dialog) {
            setButtonImage(dialog->centerButton(), "BUTTON_ATTIC");
            // The medal stars: bronze, silver, gold.
            DialogMedium::showPicture(dialog, defaultImage("COMPLETED_STAR_OVERLAY"), 2);
        }
        break;
    case RESULT_BLITZ: {
        playRoundSound(newBest ? "SFX_level_complete_15" : "SFX_level_complete_10");
        // The message says the round's time where it has a "%".
        Kb2::UTF8String message(text(newBest ? "ROUND_WIN_BLITZ_BEST_BODY" : "ROUND_WIN_BLITZ_BODY"));
        // A negative time is shown as 0, so it never wraps around when cast to unsigned.
        message.replaceAll("%", Kb2::millisecondsToString(static_cast<uint32_t>(std::max<int32_t>(m_time, 0))));
        dialog = DialogMedium::open("DIALOG_MEDIUM",
                                    text(newBest ? "ROUND_WIN_BLITZ_BEST_HEADER" : "ROUND_WIN_BLITZ_HEADER"), message,
                                    true, "END_ROUND_BLITZ", Kb2::UTF8String(), Kb2::UTF8String());
        break;
    }
    case RESULT_SILVER:
    case RESULT_BRONZE:
    case RESULT_LOST: {
        // One key selects both texts, by adding _HEADER or _BODY to it.
        const char* key = result == RESULT_SILVER ? "ROUND_WIN_SILVER" : result == RESULT_BRONZE ? "ROUND_WIN_BRONZE"
                                                                                                : "ROUND_LOSE";
        playRoundSound(result == RESULT_LOST ? "SFX_level_fail" : "SFX_level_complete_10");
        if (result != RESULT_LOST)
            recordWin();
        Kb2::UTF8String message(text(std::string(key) + "_BODY"));
        // The "%" in the body becomes the number of finds.
        message.replaceAll("%", Kb2::intToString(m_found));
        dialog = DialogMedium::open("DIALOG_MEDIUM", text(std::string(key) + "_HEADER"), message, false, Kb2::UTF8String(),
                                    "END_ROUND_REPLAY", "END_ROUND_ATTIC");
        if (dialog) {
            setButtonImage(dialog->leftButton(), "BUTTON_REPLAY");
            setButtonImage(dialog->rightButton(), "BUTTON_ATTIC");
            if (result != RESULT_LOST)
                DialogMedium::showPicture(dialog, defaultImage("COMPLETED_STAR_OVERLAY"), result == RESULT_SILVER ? 1 : 0);
        }
        break;
    }
    }
    // The scene pauses only when a dialog actually opened.
    if (dialog) {
        dialog->setOwner(this);
        m_paused = true;
    }
}

// The entry has an empty name without a player. It is submitted online only when share is set,
// added to the local table for the location if one exists, and saved. The scene then exits to the
// blitz times.
void SceneGame::recordBlitzTime(bool share)
{
    Vellumore5Player* current = player();
    Kb2::SmartPtr<Vellumore5ScoreEntry> entry(
        new Vellumore5ScoreEntry(current ? current->getName().bytes() : std::string(), m_time));
    Kb2::HighScoreManager* scores = Kb2::HighScoreManager::getInstance();
    if (share && scores)
        scores->submitScore(m_location, entry.get());
    if (Kb2::HighScoreTable* table = blitzTableFor(m_location))
        table->addEntry(Kb2::SmartPtr<Kb2::HighScoreEntry>(entry.get()));
    if (scores)
        scores->save();
    exitTo(EXIT_BLITZ_TIMES);
}
