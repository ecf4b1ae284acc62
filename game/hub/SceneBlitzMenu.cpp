/*
 * Builds and updates the blitz menu scene. loadComponents creates twelve window sprites, each
 * holding a level button, a best-time plate and label, an icon, a lock and five stars, and keeps
 * smart pointers to them in per-window arrays. refresh reads the current player's round scores and
 * blitz times and uses the static rules isOpen, isReached and medal to show, enable or reframe
 * those pieces. Button commands come back through onCommand, which turns a START_BLITZ_ command
 * into a launched round. On deactivate the scene removes itself from the scene manager.
 */
#include "game/hub/SceneBlitzMenu.h"

#include <cstring>

#include "engine/core/BasicProperties.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/StringConversion.h"
#include "engine/core/UTF8String.h"
#include "engine/media/Image.h"
#include "engine/media/ImageAccess.h"
#include "engine/media/ResourceManager.h"
#include "engine/scene/Button.h"
#include "engine/scene/Label.h"
#include "engine/scene/SceneManager.h"
#include "game/DialogMedium.h"
#include "game/Vellumore5Player.h"
#include "game/hub/HubSupport.h"
#include "game/hub/SceneAttic.h"

KB2_DEFINE_CLASS_RECORD(SceneBlitzMenu, "SceneBlitzMenu", &SceneVellumore5::classInfo())

const char* const SceneBlitzMenu::TYPE_NAME = "SceneBlitzMenu";

// Each location 1 to 12 appears exactly once, so the icon frame n - 1 in refresh stays in 0 to 11,
// below ICON_UNREACHED.
const int32_t BlitzLevelOrder[12] = {1, 2, 3, 11, 7, 5, 8, 9, 12, 10, 4, 6};

namespace {

// The resource section for the images and font loaded through HubSupport.
const char* const SECTION = "blitz";
const char* const START_COMMAND = "START_BLITZ_";

// The best-time plate (art/blitz/blitz_window_besttime.svg) in window
// coordinates, and the time on it: its text starts right of the word
// "BEST", drawn at half height.
const float PLATE_X = 20.0f;
const float PLATE_Y = 5.0f;
const float TIME_X = 86.0f;
const float TIME_Y = 5.0f;
const float TIME_SCALE_Y = 0.5f;

// Removes every occurrence of the prefix and reads the rest as a number.
int32_t numberAfter(std::string command, const std::string& prefix)
{
    // command is a copy, so erasing here leaves the caller's string alone; for example
    // "START_BLITZ_7" becomes "7" and gives 7.
    for (std::string::size_type at = command.find(prefix); at != std::string::npos; at = command.find(prefix))
        command.erase(at, prefix.size());
    return Kb2::stringToInt(command);
}

Kb2::Sprite* addSprite(Kb2::GameNode* parent, float x, float y, const char* image)
{
    Kb2::SmartPtr<Kb2::Image> picture = HubSupport::image(image, SECTION);
    Kb2::Sprite* sprite = new Kb2::Sprite(x, y, picture.get());
    Kb2::GameNode::addChild(sprite, parent);
    return sprite;
}

} // namespace

SceneBlitzMenu::SceneBlitzMenu(const Kb2::PropertyNode* description) : SceneVellumore5(description) {}

SceneBlitzMenu::~SceneBlitzMenu() = default;

Kb2::BaseObject* SceneBlitzMenu::create(Kb2::AbstractProperty* description)
{
    return new SceneBlitzMenu(Kb2::asNode(description));
}

int SceneBlitzMenu::playedRounds(const Vellumore5Player* player, int location)
{
    if (!player)
        return -1;
    // Scans from the last round down, so the first nonzero score found is the highest scored
    // round: a location with only round 2 scored gives 2, not 1.
    for (int round = Vellumore5Player::ROUNDS; round >= 1; --round) {
        if (player->roundScore(location, round) != 0)
            return round;
    }
    return -1;
}

bool SceneBlitzMenu::isOpen(const Vellumore5Player* player, int window)
{
    // The window is first mapped to its location, so window 3 checks location 11. Open means the
    // round numbered ROUNDS has a nonzero score, and window 0 counts as open even without a
    // player.
    return window == 0 || (valid(window) && playedRounds(player, BlitzLevelOrder[window]) == Vellumore5Player::ROUNDS);
}

bool SceneBlitzMenu::isReached(const Vellumore5Player* player, int window)
{
    return window == 0 || (valid(window) && playedRounds(player, BlitzLevelOrder[window]) >= 1);
}

int32_t SceneBlitzMenu::medal(int32_t score)
{
    // Thresholds are tested from the top: 14 fails the first test and returns 2 at the second.
    if (score >= 15)
        return 3;
    if (score >= 13)
        return 2;
    if (score >= 10)
        return 1;
    return 0;
}

std::string SceneBlitzMenu::timeText(int32_t milliseconds)
{
    // Negative values and anything from NO_TIME up mean no recorded time.
    if (milliseconds < 0 || milliseconds >= Vellumore5Player::NO_TIME)
        return "--:--";
    return Kb2::millisecondsToString(static_cast<uint32_t>(milliseconds));
}

void SceneBlitzMenu::makeBlackBackdrop(Kb2::Sprite* scene)
{
    Kb2::SmartPtr<Kb2::Image> black(Kb2::createEmpty(1, 1));
    // If the image cannot be made or locked, the sprite keeps its old image, but the clip below is
    // still set.
    if (black && Kb2::lockFirstFrame(black.get())) {
        if (void* bits = Kb2::firstFrameBits(black.get())) {
            const uint32_t pixel = 0xFF000000u;
            std::memcpy(bits, &pixel, sizeof pixel);
        }
        // Runs only after a successful lock, and before the image is handed to the sprite.
        Kb2::unlockFirstFrame(black.get());
        scene->setImage(black.get());
    }
    scene->setClipRect(0.0f, 0.0f, HubSupport::screenWidth(), HubSupport::screenHeight());
}

void SceneBlitzMenu::loadComponents()
{
    SceneVellumore5::loadComponents();
    makeBlackBackdrop(this);

    Kb2::GameNode* back = findChild("DlgBackLarge", true);
    Kb2::SmartPtr<Kb2::Font> font(HubSupport::font("FONT_BLITZWIN_BESTTIME", SECTION));
    for (int w = 0; w < WINDOWS; ++w) {
        const int n = BlitzLevelOrder[w];
        Kb2::SmartPtr<Kb2::Image> frame = HubSupport::image("blitz_window", SECTION);
        // Four columns, then the next row: window 5 is column 1, row 1, at (232, 243).
        m_Windows[w] = new Kb2::Sprite(62.0f + 170.0f * (w % 4), 103.0f + 140.0f * (w / 4), frame.get());
        // Each window stands just above the background, so a later window
        // comes before an earlier one; without the background, on top.
        if (back && back->parent())
            Kb2::GameNode::moveInFrontOf(m_Windows[w].get(), back);
        else
            Kb2::GameNode::addChild(m_Windows[w].get(), this);

        const std::string number = Kb2::intToString(n);
        Kb2::SmartPtr<Kb2::Image> buttonImage = HubSupport::image("btn_level_" + number, SECTION);
        m_LevelButtons[w] = new Kb2::Button(10.0f, 69.0f, buttonImage.get(), this, &Kb2::Dialog::componentHandler);
        Kb2::GameNode::addChild(m_LevelButtons[w].get(), m_Windows[w].get());
        // The command carries the location number, which onCommand reads back with numberAfter.
        m_LevelButtons[w]->setCommand(START_COMMAND + number);
        m_LevelButtons[w]->setSound("click", "SOUND_BUTTON");
        m_LevelButtons[w]->setSoundSection("default");
        // Hidden and disabled until refresh applies the player's progress.
        m_LevelButtons[w]->setEnabled(false);
        m_LevelButtons[w]->setVisible(false);

        m_BestTimePlates[w] = addSprite(m_Windows[w].get(), PLATE_X, PLATE_Y, "blitz_window_besttime");

        m_BestTimeLabels[w] = new Kb2::Label(font.get(), TIME_X, TIME_Y, 0.0f, 0.0f, Kb2::Label::WRAP_AUTOWIDTH);
        m_BestTimeLabels[w]->setAlignment(Kb2::Label::ALIGN_RIGHT);
        m_BestTimeLabels[w]->setScaleY(TIME_SCALE_Y);
        Kb2::GameNode::addChild(m_BestTimeLabels[w].get(), m_Windows[w].get());

        m_Icons[w] = addSprite(m_Windows[w].get(), 8.0f, 23.0f, "blitz_window_icon");
        m_Locks[w] = addSprite(m_Windows[w].get(), 8.0f, 23.0f, "blitz_window_lock");
        for (int r = 0; r < STARS; ++r)
            m_Stars[w * STARS + r] = addSprite(m_Windows[w].get(), 8.0f + 30.0f * r, 103.0f, "blitz_window_star");
    }
}

void SceneBlitzMenu::setUp()
{
    SceneVellumore5::setUp();
    HubSupport::playMenuMusic("Music_Menu_Loop", 0.7f);
    if (Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance())
        resources->unloadSection("sceneattic");
    refresh();
}

void SceneBlitzMenu::refresh()
{
    const Vellumore5Player* player = HubSupport::currentPlayer();
    for (int w = 0; w < WINDOWS; ++w) {
        // Skips windows that loadComponents has not created.
        if (!m_Windows[w])
            continue;
        const int n = BlitzLevelOrder[w];
        const bool open = isOpen(player, w);
        const bool reached = isReached(player, w);
        // Without a player the time is NO_TIME, which timeText turns into "--:--".
        const int32_t best = player ? player->blitzTime(n) : Vellumore5Player::NO_TIME;

        // A reached location that is not yet open shows its button, but the button stays disabled.
        m_LevelButtons[w]->setVisible(reached);
        m_LevelButtons[w]->setEnabled(open);
        m_BestTimePlates[w]->setFrame(open ? 1 : 0);
        m_BestTimeLabels[w]->setVisible(open);
        m_BestTimeLabels[w]->setText(Kb2::UTF8String(open ? timeText(best) : std::string("--:--")));
        // Reached locations show their own icon frame; all others share the ICON_UNREACHED frame.
        m_Icons[w]->setFrame(reached ? n - 1 : ICON_UNREACHED);
        m_Locks[w]->setVisible(!open);
        for (int r = 0; r < STARS; ++r)
            m_Stars[w * STARS + r]->setFrame(medal(player ? player->roundScore(n, r + 1) : 0));
    }
}

bool SceneBlitzMenu::activate()
{
    const bool result = SceneVellumore5::activate();
    Vellumore5Player* player = HubSupport::currentPlayer();
    if (player && !player->seenTutorial(TUTORIAL_FLAG)) {
        // Set first: the tutorial shows once even when the game is left
        // while it is open.
        player->setSeenTutorial(TUTORIAL_FLAG, true);
        DialogMedium::open("DIALOG_MEDIUM", Kb2::UTF8String(HubSupport::text("BLITZ_MENU_TUTORIAL_HEADER")),
                           Kb2::UTF8String(HubSupport::text("BLITZ_MENU_TUTORIAL_BODY")), true,
                           Kb2::UTF8String("BLITZ_MENU_TUTORIAL_CONTINUE"), Kb2::UTF8String(),
                           Kb2::UTF8String());
    }
    return result;
}

void SceneBlitzMenu::deactivate()
{
    // Holds a reference for the rest of the call, so removing the scene from the scene manager
    // cannot end its life inside this method.
    Kb2::SmartPtr<SceneBlitzMenu> keep(this);
    SceneVellumore5::deactivate();
    if (Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance())
        scenes->removeScene(this);
}

void SceneBlitzMenu::onCommand(const std::string& command, Kb2::BaseObject*)
{
    // Commands that match none of the cases are ignored.
    if (command == "BLITZ_MENU") {
        HubSupport::changeScene("SCENE_SELECTION", "sceneselection", true);
    } else if (command == "BLITZ_HISCORES") {
        HubSupport::changeScene("SCENE_BLITZ_TIMES", std::string(), false);
    } else if (command.find(START_COMMAND) != std::string::npos) {
        // The number comes from data: only the story locations start.
        const int32_t n = numberAfter(command, START_COMMAND);
        // Numbers outside the story locations start nothing; the round starts with the location's
        // container code and both remaining arguments 0.
        if (Vellumore5Player::isStoryLocation(n))
            SceneAttic::launchRound(Kb2::UTF8String(HubSupport::containerCode(n)), 0, 0);
    }
}
