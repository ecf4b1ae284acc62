/*
 * Runs a bonus round, in one of four kinds: carrying pieces onto their outlines (build, move),
 * selecting two halves that then meet (match), or sending halves to their rows on a lowered panel
 * (combine). The layout gathers the items of the round's kind into pairs by their names and picks
 * out the prize, panel and final-image pockets. The instructions dialog holds the round paused
 * until its play command starts the music, lowers the panel and opens clicks. Each finished pair
 * fills one status-bar star; the last one stops the clock and flies the prize to the middle.
 * endRound then shows the win dialog, or after the clock runs out the lose dialog with replay.
 */
#include "game/round/SceneGameBonus.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/app/PlayerManager.h"
#include "engine/app/Random.h"
#include "engine/core/BasicProperties.h"
#include "engine/core/GameWindow.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/SystemServices.h"
#include "engine/media/Image.h"
#include "engine/media/ResourceFont.h"
#include "engine/media/ResourceManager.h"
#include "engine/media/ResourceStream.h"
#include "engine/media/SoundManager.h"
#include "engine/scene/Button.h"
#include "engine/scene/ModifierAlpha.h"
#include "engine/scene/ModifierContainer.h"
#include "engine/scene/ModifierDelay.h"
#include "engine/scene/ModifierLocationLine.h"
#include "engine/scene/ModifierMethod.h"
#include "engine/scene/ModifierMethodParam.h"
#include "engine/scene/ModifierMethodParamRef.h"
#include "engine/scene/ModifierScale.h"
#include "engine/scene/ModifierVisible.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SoundNode.h"
#include "game/DialogMedium.h"
#include "game/Vellumore5Player.h"
#include "game/hub/SceneAttic.h"
#include "game/hub/SceneVignette.h"
#include "game/hub/StoryStage.h"
#include "game/round/BonusProgress.h"

KB2_DEFINE_CLASS_RECORD(SceneGameBonus, "SceneGameBonus", &SceneGameBase::classInfo())

const char* const SceneGameBonus::TYPE_NAME = "SceneGameBonus";

namespace {

// Music: the stinger and the round's music (section "music").
const int32_t STINGER_MODE = 304;
// The stinger and music values go to SoundManager::playMusic in the order mode, fade out, volume
// (always 1), fade in, delay.
const int32_t STINGER_FADE_OUT = 100;
const int32_t STINGER_FADE_IN = 100;
const int32_t STINGER_DELAY = 300;
const int32_t MUSIC_MODE = 304;
const int32_t MUSIC_FADE_OUT = 500;
const int32_t MUSIC_FADE_IN = 500;
const int32_t MUSIC_DELAY = 200;

// Timings of the steps (milliseconds).
const int32_t SCREEN_DELAY = 500;
const int32_t SCREEN_LOWER_TIME = 1500;
const int32_t FINAL_IMAGE_FADE = 500;
const int32_t FINAL_IMAGE_HOLD = 1000;
const int32_t MATCH_GLIDE = 500;
const int32_t MATCH_HOLD = 500;
const int32_t MATCH_FADE = 500;
// In a match, the two halves stop this far to either side of the scene's middle, so 20 pixels
// apart.
const float MATCH_MEET_GAP = 10.0f;
const int32_t COMBINE_DELAY = 100;
const int32_t COMBINE_FLIGHT = 500;
const int32_t COMBINE_HOLD = 500;
const int32_t PRIZE_FLIGHT = 750;
const int32_t PRIZE_HOLD = 750;
const int32_t TIME_UP_DELAY = 500;
// The final image's alpha while it is unbuilt; the finished build fades it from here to 1.
const float FINAL_IMAGE_ALPHA = 0.3f;
const float KIND_LABEL_X = 275.0f;
const float KIND_LABEL_Y = 16.0f;
const float STAR_Y = 7.0f;
// The low-time overlay's distance from the window's right edge and from its top.
const float LOW_TIME_MARGIN = 4.0f;

// The scrapbook opens at this page after a bonus round.
const int32_t SCRAPBOOK_BONUS_PAGE = 13;

// Null when there is no resource manager or the resource of that name is not a font.
Kb2::Font* fontOf(const std::string& name, const std::string& section)
{
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    Kb2::ResourceFont* font = dynamic_cast<Kb2::ResourceFont*>(resources ? resources->getResource(name, section)
                                                                         : nullptr);
    return font ? font->getFont() : nullptr;
}

// An empty pointer when there is no resource manager.
Kb2::SmartPtr<Kb2::Image> imageOf(const std::string& name, const std::string& section)
{
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    return resources ? resources->getImage(name, section) : Kb2::SmartPtr<Kb2::Image>();
}

// Does nothing when either manager is missing or the "music" resource of that name is not a
// stream.
void playMusic(const std::string& name, int32_t mode, int32_t fadeOut, int32_t fadeIn, int32_t delay)
{
    Kb2::SoundManager* sound = Kb2::SoundManager::getInstance();
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    if (!sound || !resources)
        return;
    Kb2::ResourceStream* stream = dynamic_cast<Kb2::ResourceStream*>(resources->getResource(name, "music"));
    if (stream)
        sound->playMusic(stream->stream(), mode, fadeOut, 1.0f, fadeIn, delay);
}

// A container for a named sequence of steps.
Kb2::ModifierContainer* sequence(const std::string& name)
{
    return new Kb2::ModifierContainer(true, name);
}

// A step with its client set (null: the scene becomes the client).
Kb2::Modifier* on(Kb2::GameNode* client, Kb2::Modifier* modifier)
{
    if (client)
        modifier->setClient(client);
    return modifier;
}

// The key without its two-character side suffix (" a", " b").
std::string baseKey(const Kb2::UTF8String& key)
{
    // Drops the last two bytes, whatever they are: "COMBINE Tea a" gives "COMBINE Tea". A name
    // shorter than two bytes gives an empty key, which findPair treats as belonging to no pair.
    const std::string& bytes = key.bytes();
    return bytes.size() >= 2 ? bytes.substr(0, bytes.size() - 2) : std::string();
}

} // namespace

// The pairs a kind expects, which is also m_required and the number of stars built. Any other kind
// gets 0 stars.
int32_t SceneGameBonus::pairsOfKind(int32_t kind)
{
    switch (kind) {
    case KIND_BUILD:
    case KIND_MOVE:
        return 10;
    case KIND_MATCH:
    case KIND_COMBINE:
        return 5;
    default:
        return 0;
    }
}

// Two-half kinds start further right: five stars at 493, 523, 553, 583 and 613, against ten at 463
// up to 643 (463 + 20 × 9) for build and move.
float SceneGameBonus::firstStarX(int32_t kind)
{
    return kind == KIND_MATCH || kind == KIND_COMBINE ? 493.0f : 463.0f;
}

float SceneGameBonus::starStep(int32_t kind)
{
    return kind == KIND_MATCH || kind == KIND_COMBINE ? 30.0f : 20.0f;
}

SceneGameBonus::SceneGameBonus(const Kb2::PropertyNode* description)
    : SceneGameBase(description), m_dragged(false), m_grabPoint(0.0f, 0.0f), m_practice(false)
{
}

SceneGameBonus::~SceneGameBonus()
{
    m_kindLabel.reset();
    for (int32_t i = COMBINE_ROWS - 1; i >= 0; --i)
        m_combineLabels[i].reset();
    m_finalImage.reset();
    m_screen.reset();
    m_prize.reset();
    m_carriedItem.reset();
    m_pairs.clear();
}

// A description that is not a PropertyNode reaches the constructor as null.
Kb2::BaseObject* SceneGameBonus::create(Kb2::AbstractProperty* description)
{
    return new SceneGameBonus(dynamic_cast<Kb2::PropertyNode*>(description));
}

// An empty text when there is no BasicProperties instance.
Kb2::UTF8String SceneGameBonus::textOf(const std::string& key)
{
    Kb2::BasicProperties* texts = Kb2::BasicProperties::getInstance();
    return texts ? Kb2::UTF8String(texts->getText(key.c_str())) : Kb2::UTF8String();
}

// The suffix of the per-round text keys. Location 3 in kind 2 gives "3_2", so "BONUS_UIBAR_3_2"
// for the title, and likewise for the instructions and win texts.
std::string SceneGameBonus::locationAndKind() const
{
    return std::to_string(m_location) + "_" + std::to_string(m_mode);
}

// Null for a row outside 0 to COMBINE_ROWS - 1.
Kb2::Label* SceneGameBonus::combineLabel(int32_t row) const
{
    return row >= 0 && row < COMBINE_ROWS ? m_combineLabels[row].get() : nullptr;
}

// Null outside the HUD array, so fillNextStar never writes past the stars built.
Kb2::Sprite* SceneGameBonus::star(int32_t index) const
{
    return index >= 0 && index < HUD_SPRITES ? m_hudSprites[index].get() : nullptr;
}

// Falls back to the window's width when the scene has none of its own, and to 0 with no window;
// sceneHeight does the same for height.
float SceneGameBonus::sceneWidth() const
{
    if (width() > 0.0f)
        return width();
    Kb2::GameWindow* window = Kb2::GameWindow::getInstance();
    return window ? static_cast<float>(window->getWidth()) : 0.0f;
}

float SceneGameBonus::sceneHeight() const
{
    if (height() > 0.0f)
        return height();
    Kb2::GameWindow* window = Kb2::GameWindow::getInstance();
    return window ? static_cast<float>(window->getHeight()) : 0.0f;
}

// --- Commands and the scene's life. ---

void SceneGameBonus::onCommand(const std::string& command, Kb2::BaseObject* argument)
{
    // replayRound launches the next scene. A practice round hands its practice flag to that scene
    // when it is a bonus scene too, so the replay records no completion either.
    if (command == "BONUS_REPLAY") {
        replayRound();
        if (m_practice) {
            Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance();
            if (SceneGameBonus* replay = dynamic_cast<SceneGameBonus*>(scenes ? scenes->nextScene() : nullptr))
                replay->setPractice(true);
        }
    } else if (command == "BONUS_ATTIC")
        exitTo(EXIT_ATTIC);
    else if (command == "BONUS_INSTRUCTIONS_PLAY")
        startPlay();
    else
        SceneGameBase::onCommand(command, argument);
}

// The instructions dialog opens right after the base activation and keeps the round paused until
// its play button is used.
bool SceneGameBonus::activate()
{
    const bool result = SceneGameBase::activate();
    showInstructions();
    return result;
}

// The clock counts down from ROUND_TIME, so the base clock calls onTimeUp when it reaches 0.
void SceneGameBonus::startRound(int32_t mode, int32_t round)
{
    m_mode = mode;
    m_round = round;
    m_time = ROUND_TIME;
    m_countDown = true;
}

void SceneGameBonus::loadComponents()
{
    // The base layout calls buildItems last, so m_pairs is filled before the star count and the
    // check below.
    SceneGameBase::loadComponents();

    // No hint counter or hint buttons in a bonus round.
    for (const char* name : {"LABEL_NUM_HINTS", "BUTTON_HINT", "BUTTON_MOREHINTS"})
        if (Kb2::GameNode* node = findChild(name, true))
            node->setObsolete(true);

    // The status bar shows frame 1 here. The title and the stars hang under the bar when it
    // exists, else under the scene.
    Kb2::Sprite* bar = dynamic_cast<Kb2::Sprite*>(findChild("UIBAR", true));
    if (bar)
        bar->setFrame(1);
    if (Kb2::GameNode* menu = findChild("BUTTON_MENU", true))
        menu->setPosition(6.0f, 5.0f);
    // The timer label moves 4 pixels left and 4 down from its place in the layout.
    if (m_timerLabel)
        m_timerLabel->setPosition(m_timerLabel->x() - 4.0f, m_timerLabel->y() + 4.0f);

    m_kindLabel = new Kb2::Label(fontOf("FONT_GeorgiaOrange", "scenegame"), KIND_LABEL_X, KIND_LABEL_Y, 0.0f, 0.0f,
                                 Kb2::Label::WRAP_AUTOWIDTH);
    Kb2::GameNode::addChild(m_kindLabel.get(), bar ? static_cast<Kb2::GameNode*>(bar) : this);
    m_kindLabel->setObsolete(false);
    // The title is held by its centre in the bar's title box.
    m_kindLabel->setAnchorPointKind(4);
    m_kindLabel->setAlignment(Kb2::Label::ALIGN_CENTER);
    m_kindLabel->setText(textOf("BONUS_UIBAR_" + locationAndKind()));

    // Right-aligns the overlay by its first frame's width. With an 800-pixel window and a
    // 120-pixel frame it stands at x 676, y 4.
    if (m_lowTimeSprite) {
        Kb2::GameWindow* window = Kb2::GameWindow::getInstance();
        Kb2::Image* image = m_lowTimeSprite->image();
        const float imageWidth =
            image && image->frames.size() > 0 ? static_cast<float>(image->frames[0]->width) : m_lowTimeSprite->width();
        const float windowWidth = window ? static_cast<float>(window->getWidth()) : sceneWidth();
        m_lowTimeSprite->setPosition(windowWidth - imageWidth - LOW_TIME_MARGIN, LOW_TIME_MARGIN);
    }

    // One star per pair, at most as many as the status bar holds.
    m_required = pairsOfKind(m_mode);
    // The loop also stops at HUD_SPRITES (15), so no kind can build more stars than the HUD array
    // holds.
    Kb2::SmartPtr<Kb2::Image> stars = imageOf("UIBAR_Stars", "scenegame");
    float x = firstStarX(m_mode);
    for (int32_t i = 0; i < m_required && i < HUD_SPRITES; ++i) {
        m_hudSprites[i] = new Kb2::Sprite(x, STAR_Y, stars.get());
        Kb2::GameNode::addChild(m_hudSprites[i].get(), bar ? static_cast<Kb2::GameNode*>(bar) : this);
        m_hudSprites[i]->setFrame(STAR_EMPTY);
        x += starStep(m_mode);
    }
    // A mismatch is only logged. allPairsDone still goes by m_pairs, not by m_required.
    if (static_cast<int32_t>(m_pairs.size()) != m_required)
        Kb2::debugPrintf("Bonus round %s: %d pairs for %d stars\n", name().c_str(),
                         static_cast<int>(m_pairs.size()), static_cast<int>(m_required));
}

void SceneGameBonus::buildItems()
{
    // Items are looked up as "item_0", "item_1" and so on, and the search stops at the first
    // missing number.
    Kb2::GameNode* parts = components() ? components() : this;
    for (int32_t n = 0;; ++n) {
        FindableItem* item = dynamic_cast<FindableItem*>(parts->findChild("item_" + std::to_string(n), true));
        if (!item)
            break;
        item->displayName();
        // Items of another kind are hidden and stay out of every pair.
        const bool ofKind = item->m_kind == m_mode;
        item->setVisible(ofKind);
        if (ofKind)
            addItemToPair(item);
    }
    // Pockets are found the same way and sorted by their display names: "prize" is tested first,
    // then "screen", then "final image". A pocket of another kind is hidden, and a pocket whose
    // name holds none of the three is left as it is.
    for (int32_t n = 0;; ++n) {
        FindableItem* pocket = dynamic_cast<FindableItem*>(parts->findChild("pocket_" + std::to_string(n), true));
        if (!pocket)
            break;
        const std::string& text = pocket->displayName().bytes();
        const bool ofKind = pocket->m_kind == m_mode;
        pocket->setVisible(ofKind);
        if (!ofKind)
            continue;
        if (text.find("prize") != std::string::npos) {
            m_prize = pocket;
            // Anchor kind 4 holds the prize by its centre, as with the title, so its flight in
            // showPrize lands its centre on the scene's middle.
            pocket->relocateAnchorPointKind(4);
            // Every prize is shown at its own size.
            pocket->setScale(1.0f);
        } else if (text.find("screen") != std::string::npos) {
            m_screen = pocket;
        } else if (text.find("final image") != std::string::npos) {
            m_finalImage = pocket;
            pocket->setAlpha(FINAL_IMAGE_ALPHA);
        }
    }
    // Missing pockets are only logged. Without a prize, showPrize goes straight to endRound;
    // without a panel, play opens at once.
    if (!m_prize)
        Kb2::debugPrintf("Bonus round %s: no prize pocket\n", name().c_str());
    if ((m_mode == KIND_BUILD || m_mode == KIND_COMBINE) && !m_screen)
        Kb2::debugPrintf("Bonus round %s: no screen pocket\n", name().c_str());
    if (m_mode == KIND_BUILD && !m_finalImage)
        Kb2::debugPrintf("Bonus round %s: no final image pocket\n", name().c_str());

    // In a build, the outlines (the B halves) and the final image stay hidden until the panel has
    // come down in startPlay.
    if (m_mode == KIND_BUILD) {
        setTargetsVisible(false);
        if (m_finalImage)
            m_finalImage->setVisible(false);
    }
    // One chalk row per pair, up to COMBINE_ROWS. Its text is the A half's key without the side
    // suffix and without "COMBINE ", so "COMBINE Tea a" gives "Tea"; combineRowOf finds a half's
    // row again by this text.
    if (m_mode == KIND_COMBINE && m_screen) {
        Kb2::Font* chalk = fontOf("FONT_Chalk", "scenegame");
        for (int32_t k = 0; k < COMBINE_ROWS && k < static_cast<int32_t>(m_pairs.size()); ++k) {
            const BonusItemPair* pair = m_pairs[k].get();
            Kb2::UTF8String key = pair->m_itemA ? pair->m_itemA->displayName() : Kb2::UTF8String();
            std::string name = baseKey(key);
            Kb2::UTF8String rowName(name);
            rowName.replaceAll(Kb2::UTF8String("COMBINE "), Kb2::UTF8String(""));
            // Each name stands on its own row, held by the middle of its
            // left edge on the row's middle line, beside the row's halves.
            const float rowY = COMBINE_FIRST_ROW + COMBINE_ROW_STEP * k;
            m_combineLabels[k] =
                new Kb2::Label(chalk, COMBINE_NAME_X, rowY, 0.0f, 0.0f, Kb2::Label::WRAP_AUTOWIDTH);
            Kb2::GameNode::addChild(m_combineLabels[k].get(), m_screen.get());
            m_combineLabels[k]->setObsolete(false);
            m_combineLabels[k]->setAnchorPointKind(3);
            m_combineLabels[k]->setText(rowName);
        }
    }
    // The panel is raised by its own height so that it starts out of view; startPlay slides it
    // down by the same height.
    if ((m_mode == KIND_BUILD || m_mode == KIND_COMBINE) && m_screen)
        m_screen->setY(m_screen->y() - m_screen->height());
}

void SceneGameBonus::addItemToPair(FindableItem* item)
{
    if (!item)
        return;
    // The first item of a key opens a new pair, and a later item of the same key goes into that
    // pair through assign.
    if (BonusItemPair* pair = findPair(item)) {
        pair->assign(item);
        return;
    }
    Kb2::SmartPtr<BonusItemPair> pair(new BonusItemPair());
    pair->assign(item);
    m_pairs.pushBack(pair);
}

BonusItemPair* SceneGameBonus::findPair(FindableItem* item)
{
    if (!item)
        return nullptr;
    // The pairs are searched in building order, and the first whose A or B half has a display name
    // containing the key is taken. An empty key finds nothing.
    const std::string needle = baseKey(item->displayName());
    if (needle.empty())
        return nullptr;
    for (const Kb2::SmartPtr<BonusItemPair>& pair : m_pairs) {
        if (pair->m_itemA && pair->m_itemA->displayName().bytes().find(needle) != std::string::npos)
            return pair.get();
        if (pair->m_itemB && pair->m_itemB->displayName().bytes().find(needle) != std::string::npos)
            return pair.get();
    }
    return nullptr;
}

void SceneGameBonus::setTargetsVisible(bool visible)
{
    // Only the B halves (the build outlines) are shown or hidden here.
    for (const Kb2::SmartPtr<BonusItemPair>& pair : m_pairs)
        if (pair->m_itemB)
            pair->m_itemB->setVisible(visible);
}

void SceneGameBonus::showInstructions()
{
    // The dialog's only button sends "BONUS_INSTRUCTIONS_PLAY", which onCommand turns into
    // startPlay.
    DialogMedium* dialog = DialogMedium::open("DIALOG_MEDIUM", textOf("BONUS_ROUND_HEADER"),
                                              textOf("BONUS_INSTRUCTIONS_" + locationAndKind()), true,
                                              Kb2::UTF8String("BONUS_INSTRUCTIONS_PLAY"), Kb2::UTF8String(),
                                              Kb2::UTF8String());
    m_paused = true;
    // Without the dialog nothing could start the round: it starts at once.
    if (!dialog) {
        startPlay();
        return;
    }
    dialog->setOwner(this);
    setButtonImage(dialog->centerButton(), "button_play");
}

void SceneGameBonus::startPlay()
{
    // The stinger's name carries the kind, for example "Sound_Stinger_Bonus_2".
    playMusic("Sound_Stinger_Bonus_" + std::to_string(m_mode), STINGER_MODE, STINGER_FADE_OUT, STINGER_FADE_IN,
              STINGER_DELAY);
    // The clock box shows the round's time from now on, also while the
    // clock waits for the picture or the list to come down.
    showTime();
    // The music loop starts after STINGER_TIME through the "StartMusicLoop" callback.
    Kb2::Modifier* wait = schedule(new Kb2::ModifierDelay(STINGER_TIME));
    schedule(new Kb2::ModifierMethodParamRef<SceneGameBonus, std::string>(&SceneGameBonus::callNamedCallback,
                                                                         "StartMusicLoop"),
             wait);

    // Build and combine rounds with a panel: wait 500 ms, slide the panel down over 1500 ms, and
    // only then open clicks. A build waits another 500 ms and shows the final image and the
    // outlines along with the clicks.
    if ((m_mode == KIND_BUILD || m_mode == KIND_COMBINE) && m_screen) {
        Kb2::Modifier* lower = schedule(sequence("Screen Lower"));
        Kb2::Modifier* delay = schedule(new Kb2::ModifierDelay(SCREEN_DELAY), lower);
        Kb2::Modifier* slide = schedule(
            on(m_screen.get(), new Kb2::ModifierLocationLine(SCREEN_LOWER_TIME, m_screen->x(),
                                                             m_screen->y() + m_screen->height(), false, false)),
            delay);
        if (m_mode == KIND_BUILD) {
            Kb2::Modifier* settle = schedule(new Kb2::ModifierDelay(SCREEN_DELAY), slide);
            if (m_finalImage)
                schedule(on(m_finalImage.get(), new Kb2::ModifierVisible(1)), settle);
            schedule(new Kb2::ModifierMethodParam<SceneGameBonus, bool>(&SceneGameBonus::setTargetsVisible, true),
                     settle);
            schedule(new Kb2::ModifierMethod<SceneGameBonus>(&SceneGameBonus::enableClicks), settle);
        } else {
            schedule(new Kb2::ModifierMethod<SceneGameBonus>(&SceneGameBonus::enableClicks), slide);
        }
        return;
    }
    // Without a panel, the outlines show at once and play opens now.
    if (m_mode == KIND_BUILD)
        setTargetsVisible(true);
    enableClicks();
}

// The round's clock runs only from here; until then it stands, while showTime already shows the
// full time.
void SceneGameBonus::enableClicks()
{
    m_paused = false;
    m_acceptClicks = true;
    m_clockStopped = false;
}

void SceneGameBonus::onNamedCallback(const std::string& name)
{
    if (name == "StartMusicLoop")
        playMusic("Music_Bonus", MUSIC_MODE, MUSIC_FADE_OUT, MUSIC_FADE_IN, MUSIC_DELAY);
    else
        SceneGameBase::onNamedCallback(name);
}

// callEndRound and callNamedCallback exist so that ModifierMethod and ModifierMethodParamRef can
// reach endRound and onNamedCallback through this class.
void SceneGameBonus::callEndRound()
{
    endRound();
}

void SceneGameBonus::callNamedCallback(const std::string& name)
{
    onNamedCallback(name);
}

// The next hint comes after 9 to 12 seconds on the short wait and 13 to 16 on the long one. A
// short wait with a draw of 1200 gives 10200 ms; with no Random it is 9000 or 13000 exactly.
void SceneGameBonus::scheduleIdleTimer(bool shortWait)
{
    Kb2::Random* random = Kb2::Random::getInstance();
    m_idleCountdown = (shortWait ? 9000 : 13000) + (random ? random->range(0, 3000) : 0);
}

// --- Play. ---

void SceneGameBonus::processClick(Kb2::MouseMessageData* data)
{
    // Only the first queued item is judged. Types below TYPE_REQUESTED count as wrong clicks, and
    // types above it are ignored.
    if (m_roundComplete || m_clickedItems.size() == 0)
        return;
    FindableItem* item = m_clickedItems[0].get();
    if (item->m_type < FindableItem::TYPE_REQUESTED)
        onWrongClick();
    else if (item->m_type == FindableItem::TYPE_REQUESTED)
        onItemFound(item, data);
}

void SceneGameBonus::onItemFound(FindableItem* item, Kb2::MouseMessageData* data)
{
    switch (m_mode) {
    case KIND_BUILD:
    case KIND_MOVE:
        clickBuildItem(item, data);
        break;
    case KIND_MATCH:
        clickMatchItem(item);
        break;
    case KIND_COMBINE:
        clickCombineItem(item);
        break;
    default:
        break;
    }
}

void SceneGameBonus::onWrongClick()
{
    // A wrong click in build or move also sends the piece in hand back home.
    SceneGameBase::onWrongClick();
    if (m_mode == KIND_BUILD || m_mode == KIND_MOVE)
        dropCarriedItem();
}

void SceneGameBonus::update(int32_t time)
{
    SceneGameBase::update(time);
    // A dialog over the round (pause, menu) sends a carried piece home.
    if (m_paused && m_carriedItem)
        dropCarriedItem();
}

bool SceneGameBonus::onMouseMove(Kb2::MouseMessageData* data)
{
    // Moves and releases are never consumed, so other listeners still get them.
    if (!m_paused && (m_mode == KIND_BUILD || m_mode == KIND_MOVE))
        dragCarriedItem(data);
    return false;
}

bool SceneGameBonus::onMouseUp(Kb2::MouseMessageData* data)
{
    if (!m_paused && (m_mode == KIND_BUILD || m_mode == KIND_MOVE))
        releaseCarriedItem(data);
    return false;
}

void SceneGameBonus::fillNextStar()
{
    // Fills star m_found - 1, so it must follow completePair. For example, the third pair sets
    // m_found to 3 and fills star index 2.
    if (Kb2::Sprite* filled = m_found >= 1 && m_found <= m_required ? star(m_found - 1) : nullptr)
        filled->setFrame(STAR_FILLED);
}

void SceneGameBonus::completePair(BonusItemPair& pair)
{
    pair.m_done = true;
    m_found += 1;
    // The last pair is made: the clock stops here, not when the closing
    // animation has finished.
    if (allPairsDone())
        m_clockStopped = true;
}

void SceneGameBonus::clickBuildItem(FindableItem* item, Kb2::MouseMessageData* data)
{
    // Clicks on copies are ignored here; the carried copy is disabled anyway.
    if (!item || item->m_isCopy)
        return;
    BonusItemPair* pair = findPair(item);
    if (!pair || pair->m_done)
        return;
    m_wrongClicks = 0;
    const char side = BonusItemPair::sideOf(item);

    // A click on the outline while the A half is in hand puts it down.
    if (side == 'b' && pair->m_pickedA) {
        // The carried piece goes onto its outline.
        playRoundSound("SFX_UI_putdownitem_bonus");
        endHint();
        completePair(*pair);
        fillNextStar();
        if (pair->m_itemA) {
            // The original A half is placed PUT_DOWN_OFFSET off the outline's position and shown
            // at full alpha, and the outline is hidden.
            pair->m_itemA->setPosition(item->x() + PUT_DOWN_OFFSET, item->y() + PUT_DOWN_OFFSET);
            pair->m_itemA->setVisible(true);
            pair->m_itemA->setAlpha(1.0f);
        }
        if (pair->m_itemB)
            pair->m_itemB->setVisible(false);
        dropCarriedItem();
        if (!allPairsDone())
            return;
        // A move, or a build without a final image, shows the prize at once. Otherwise the final
        // image fades from 0.3 to 1 over 500 ms and holds for 1000 ms before the prize.
        if (m_mode == KIND_MOVE || !m_finalImage) {
            showPrize();
            return;
        }
        Kb2::Modifier* finish = schedule(sequence("BuildIt Finished"));
        Kb2::Modifier* fade =
            schedule(on(m_finalImage.get(), new Kb2::ModifierAlpha(FINAL_IMAGE_FADE, FINAL_IMAGE_ALPHA, 1.0f)), finish);
        Kb2::Modifier* hold = schedule(new Kb2::ModifierDelay(FINAL_IMAGE_HOLD), fade);
        schedule(new Kb2::ModifierMethod<SceneGameBonus>(&SceneGameBonus::showPrize), hold);
        return;
    }

    // Any other click first drops whatever is in hand, and only a clean click on an A half picks
    // one up.
    const bool carrying = m_carriedItem.get() != nullptr;
    dropCarriedItem();
    if (carrying || side != 'a') {
        // A second pick-up, or a click on an outline with nothing (or the
        // wrong piece) in hand.
        playRoundSound("SFX_UI_cursor_neg");
        return;
    }
    playRoundSound("SFX_UI_pickupitem_bonus");
    // setPickedA provides the glowing copy. It becomes the carried piece and is marked disabled,
    // while the original is hidden.
    pair->setPickedA(true);
    if (!pair->m_pickedA)
        return;
    pair->m_pickedA->m_glow = true;
    item->setVisible(false);
    m_carriedItem = pair->m_pickedA;
    m_carriedItem->m_disabled = true;
    // The anchor moves to the grab point inside the copy, so setPosition at the pointer keeps the
    // piece where it was grabbed instead of jumping. Without mouse data the item's own position
    // stands in.
    const Kb2::Point_t<float> click = data ? data->getPosition() : Kb2::Point_t<float>(item->x(), item->y());
    const Kb2::Point_t<float> grab = m_carriedItem->worldToLocal(click.x, click.y);
    m_carriedItem->relocateAnchorPoint(Kb2::AnchorPoint(Kb2::AnchorPoint::KIND_FREE, grab.x, grab.y, false));
    m_grabPoint = click;
    m_dragged = false;
}

void SceneGameBonus::dragCarriedItem(Kb2::MouseMessageData* data)
{
    if (!m_carriedItem || !data)
        return;
    const Kb2::Point_t<float>& mouse = data->getPosition();
    m_carriedItem->setPosition(mouse.x, mouse.y);
    const float dx = mouse.x - m_grabPoint.x;
    const float dy = mouse.y - m_grabPoint.y;
    // m_dragged turns true once the pointer has moved more than the threshold from the grab point,
    // compared squared to avoid a square root, and it stays true.
    if (!m_dragged && dx * dx + dy * dy > DRAG_THRESHOLD_SQUARED)
        m_dragged = true;
}

void SceneGameBonus::releaseCarriedItem(Kb2::MouseMessageData* data)
{
    // A release without a real drag keeps the piece in hand, so click-and-click carrying works as
    // well as dragging.
    if (!m_carriedItem || !m_dragged || !data)
        return;
    const Kb2::Point_t<float>& mouse = data->getPosition();
    BonusItemPair* pair = findPair(m_carriedItem.get());
    // Releasing over this pair's outline counts as a click on it; releasing anywhere else plays
    // the negative sound and sends the piece home.
    if (pair && pair->m_itemB && pair->m_itemB->Kb2::Sprite::isInside(mouse.x, mouse.y)) {
        clickBuildItem(pair->m_itemB.get(), data);
        return;
    }
    playRoundSound("SFX_UI_cursor_neg");
    dropCarriedItem();
}

void SceneGameBonus::dropCarriedItem()
{
    // The original A half is shown again before every picked copy of every pair is removed.
    if (m_carriedItem) {
        BonusItemPair* pair = findPair(m_carriedItem.get());
        if (pair && pair->m_itemA)
            pair->m_itemA->setVisible(true);
    }
    clearPickedCopies();
    m_carriedItem.reset();
    m_dragged = false;
}

void SceneGameBonus::clickMatchItem(FindableItem* item)
{
    BonusItemPair* pair = findPair(item);
    if (!pair || pair->m_done)
        return;
    m_wrongClicks = 0;
    endHint();
    const char side = BonusItemPair::sideOf(item);
    // Clicking the other half of a pair that already has one half selected makes the match.
    if ((side == 'a' && pair->m_pickedB) || (side == 'b' && pair->m_pickedA)) {
        playMatchMade(*pair);
        return;
    }
    // The selected half clicked again stays selected (its glowing copy lies
    // over it and takes the click).
    if ((side == 'a' && pair->m_pickedA) || (side == 'b' && pair->m_pickedB))
        return;
    // Selecting a new half clears every other selection first. A click on another pair's glowing
    // copy therefore only deselects, since copies return here.
    clearPickedCopies();
    if (item->m_isCopy)
        return;
    playRoundSound("SFX_UI_pickupitem_bonus");
    if (side == 'a') {
        pair->setPickedA(true);
        if (pair->m_pickedA)
            pair->m_pickedA->m_glow = true;
    } else if (side == 'b') {
        pair->setPickedB(true);
        if (pair->m_pickedB)
            pair->m_pickedB->m_glow = true;
    }
}

void SceneGameBonus::playMatchMade(BonusItemPair& pair)
{
    if (pair.m_done)
        return;
    // Clicks stay closed until onMatchMadeDone, so no second match can start during the animation.
    m_acceptClicks = false;
    playRoundSound("SFX_UI_putdownitem_bonus");
    completePair(pair);
    // Both halves need copies for the animation; the originals are hidden beneath them.
    if (!pair.m_pickedA) {
        pair.setPickedA(true);
        if (pair.m_pickedA)
            pair.m_pickedA->m_glow = true;
    }
    if (!pair.m_pickedB) {
        pair.setPickedB(true);
        if (pair.m_pickedB)
            pair.m_pickedB->m_glow = true;
    }
    if (pair.m_itemA)
        pair.m_itemA->setVisible(false);
    if (pair.m_itemB)
        pair.m_itemB->setVisible(false);
    Kb2::SmartPtr<FindableItem> left = pair.m_pickedA;
    Kb2::SmartPtr<FindableItem> right = pair.m_pickedB;
    if (!left || !right) {
        onMatchMadeDone(pair);
        return;
    }
    // The right half is held by the middle of its left edge (kind 3, as the combine labels) and
    // the left half by anchor kind 5. In an 800×600 scene, the left half glides to 390, the right
    // half to 410, both at y 300.
    left->relocateAnchorPointKind(5);
    right->relocateAnchorPointKind(3);
    const float cx = sceneWidth() / 2.0f;
    const float cy = sceneHeight() / 2.0f;
    Kb2::Modifier* match = schedule(sequence("DoMatchMade"));
    // Both glides start together. Then a 500 ms hold, a 500 ms fade of both copies, and
    // onMatchMadeDone.
    schedule(on(left.get(), new Kb2::ModifierLocationLine(MATCH_GLIDE, cx - MATCH_MEET_GAP, cy, false, true)), match);
    Kb2::Modifier* glide =
        schedule(on(right.get(), new Kb2::ModifierLocationLine(MATCH_GLIDE, cx + MATCH_MEET_GAP, cy, false, true)),
                 match);
    Kb2::Modifier* hold = schedule(new Kb2::ModifierDelay(MATCH_HOLD), glide);
    schedule(on(left.get(), new Kb2::ModifierAlpha(MATCH_FADE, 1.0f, 0.0f)), hold);
    Kb2::Modifier* fade = schedule(on(right.get(), new Kb2::ModifierAlpha(MATCH_FADE, 1.0f, 0.0f)), hold);
    schedule(new Kb2::ModifierMethodParam<SceneGameBonus, BonusItemPair&>(&SceneGameBonus::onMatchMadeDone, pair),
             fade);
}

void SceneGameBonus::onMatchMadeDone(BonusItemPair& pair)
{
    fillNextStar();
    clearPickedCopies();
    if (pair.m_itemA)
        pair.m_itemA->setVisible(false);
    if (pair.m_itemB)
        pair.m_itemB->setVisible(false);
    // Once the clock has run out the round is over whatever was still
    // moving.
    if (timeIsUp())
        return;
    m_acceptClicks = true;
    if (allPairsDone())
        showPrize();
}

void SceneGameBonus::clickCombineItem(FindableItem* item)
{
    if (!item || item->m_isCopy)
        return;
    BonusItemPair* pair = findPair(item);
    if (!pair || pair->m_done)
        return;
    const char side = BonusItemPair::sideOf(item);
    // A half already on the panel is not sent twice.
    if ((side == 'a' && pair->m_pickedA) || (side == 'b' && pair->m_pickedB) || side == 0)
        return;
    m_wrongClicks = 0;
    // The original is marked taken and hidden, and its glowing copy flies to the panel.
    item->m_taken = true;
    endHint();
    if (side == 'b') {
        pair->setPickedB(true);
        if (pair->m_pickedB)
            pair->m_pickedB->m_glow = true;
        item->setVisible(false);
        moveAndScaleCombineItem(pair->m_pickedB.get());
    } else {
        pair->setPickedA(true);
        if (pair->m_pickedA)
            pair->m_pickedA->m_glow = true;
        item->setVisible(false);
        moveAndScaleCombineItem(pair->m_pickedA.get());
    }
    // The pair is done, and its star filled, as soon as both halves have been sent; the prize
    // waits for the last flight to finish (onCombineItemPlaced).
    if (pair->m_pickedA && pair->m_pickedB) {
        playRoundSound("SFX_UI_putdownitem_bonus");
        completePair(*pair);
        fillNextStar();
    } else {
        playRoundSound("SFX_UI_pickupitem_bonus");
    }
}

int32_t SceneGameBonus::combineRowOf(const Kb2::UTF8String& key) const
{
    // The first row whose label text appears in the key. COMBINE_ROWS when none matches, which
    // puts the copy's target one row below the last.
    for (int32_t k = 0; k < COMBINE_ROWS; ++k) {
        const Kb2::Label* label = m_combineLabels[k].get();
        if (label && key.bytes().find(label->text().bytes()) != std::string::npos)
            return k;
    }
    return COMBINE_ROWS;
}

void SceneGameBonus::moveAndScaleCombineItem(FindableItem* copy)
{
    if (!copy)
        return;
    // Centre anchored, so the copy's centre lands on the row's column.
    copy->relocateAnchorPointKind(4);
    const int32_t row = combineRowOf(copy->displayName());
    const float w = copy->width();
    const float h = copy->height();
    // The scale fits the larger side into COMBINE_FIT, never enlarges, and never goes below 0.01.
    // A copy twice as tall as COMBINE_FIT and narrower than it gets 0.5.
    const float sh = h > 0.0f ? std::clamp(COMBINE_FIT / h, 0.01f, 1.0f) : 1.0f;
    const float sw = w > 0.0f ? std::clamp(COMBINE_FIT / w, 0.01f, 1.0f) : 1.0f;
    const float scale = std::min(sh, sw);
    const float baseX = m_screen ? m_screen->x() : 0.0f;
    const float baseY = m_screen ? m_screen->y() : 0.0f;
    const float x = baseX + (BonusItemPair::sideOf(copy) == 'a' ? COMBINE_COLUMN_A : COMBINE_COLUMN_B);
    const float y = baseY + COMBINE_FIRST_ROW + COMBINE_ROW_STEP * row;

    // After 100 ms, the flight and the shrink run together over 500 ms, then a 500 ms hold before
    // the completion check.
    Kb2::Modifier* flight = schedule(sequence("MoveAndScaleCombineItem"));
    Kb2::Modifier* delay = schedule(new Kb2::ModifierDelay(COMBINE_DELAY), flight);
    schedule(on(copy, new Kb2::ModifierLocationLine(COMBINE_FLIGHT, x, y, false, true)), delay);
    Kb2::Modifier* shrink = schedule(on(copy, new Kb2::ModifierScale(COMBINE_FLIGHT, true, scale, scale)), delay);
    Kb2::Modifier* hold = schedule(new Kb2::ModifierDelay(COMBINE_HOLD), shrink);
    schedule(new Kb2::ModifierMethod<SceneGameBonus>(&SceneGameBonus::onCombineItemPlaced), hold);
}

void SceneGameBonus::onIdleTimer(int32_t)
{
    // The next short wait is set first, so hints keep coming even when no candidate is left.
    scheduleIdleTimer(true);
    std::vector<FindableItem*> candidates;
    for (const Kb2::SmartPtr<BonusItemPair>& pair : m_pairs) {
        if (pair->m_done)
            continue;
        if (pair->m_itemA && !pair->m_pickedA)
            candidates.push_back(pair->m_itemA.get());
        // Unfinished, unpicked A halves are hint candidates in every kind. B halves are candidates
        // only in match and combine, so build outlines are never hinted.
        if ((m_mode == KIND_MATCH || m_mode == KIND_COMBINE) && pair->m_itemB && !pair->m_pickedB)
            candidates.push_back(pair->m_itemB.get());
    }
    if (candidates.empty())
        return;
    // A shuffle that draws from the runtime's rand.
    for (std::size_t i = candidates.size() - 1; i > 0; --i)
        std::swap(candidates[i], candidates[static_cast<std::size_t>(std::rand()) % (i + 1)]);
    showHintSparkle(candidates.front());
}

// True for an empty m_pairs, for instance a round whose kind has no items.
bool SceneGameBonus::allPairsDone() const
{
    for (const Kb2::SmartPtr<BonusItemPair>& pair : m_pairs)
        if (!pair->m_done)
            return false;
    return true;
}

void SceneGameBonus::clearPickedCopies()
{
    for (const Kb2::SmartPtr<BonusItemPair>& pair : m_pairs) {
        if (pair->m_pickedA)
            pair->setPickedA(false);
        if (pair->m_pickedB)
            pair->setPickedB(false);
    }
}

// --- The end. ---

int32_t SceneGameBonus::containerDue(const Vellumore5Player* player, const std::string& code, int32_t kind)
{
    // Returns the container whose bonus round this code and kind would crown, or 0 when it would
    // crown none.
    if (!player)
        return 0;
    const int closing = Vellumore5Player::CLOSING_CONTAINER;
    const int last = Vellumore5Player::LAST_CONTAINER;
    // Once the closing container's bonus is done, only the last round's code and kind count, and
    // only until the last container's bonus is done.
    if (player->bonusRoundCompleted(closing))
        return !player->bonusRoundCompleted(last) && code == SceneVignette::LAST_ROUND_CODE &&
                       kind == SceneVignette::LAST_ROUND_KIND
                   ? last
                   : 0;
    const int32_t c = player->m_CurrentContainer;
    if (c < 1 || c > SceneAttic::CODE_ROWS || player->bonusRoundCompleted(c))
        return 0;
    // The attic's keepsake codes: "<c>_1" to "<c>_4" the rounds, "<c>_5"
    // the bonus game.
    const std::string row = std::to_string(c) + "_";
    // Otherwise, the current container's bonus keepsake ("<c>_5") must name this code and kind,
    // and every round slot of that container must have scored at least PASS_SCORE.
    const std::pair<std::string, int32_t> bonus = SceneAttic::splitKeepsakeCode(textOf(row + "5"));
    if (bonus.first != code || bonus.second != kind)
        return 0;
    for (int32_t slot = 1; slot <= SceneAttic::SLOTS; ++slot) {
        const std::pair<std::string, int32_t> keepsake =
            SceneAttic::splitKeepsakeCode(textOf(row + std::to_string(slot)));
        const int32_t location = SceneAttic::locationNumber(keepsake.first);
        if (location == 0 || player->roundScore(location, keepsake.second) < SceneAttic::PASS_SCORE)
            return 0;
    }
    return c;
}

void SceneGameBonus::recordCompletion()
{
    Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance();
    Vellumore5Player* player = dynamic_cast<Vellumore5Player*>(players ? players->getCurrentPlayer() : nullptr);
    // A practice round, or one without a game player, records nothing.
    if (!player || m_practice)
        return;
    const int closing = Vellumore5Player::CLOSING_CONTAINER;
    const int last = Vellumore5Player::LAST_CONTAINER;
    if (player->bonusRoundCompleted(closing)) {
        player->setBonusRoundCompleted(last, true);
        player->m_CurrentContainer = last;
    } else if (player->m_CurrentContainer >= 1 && player->m_CurrentContainer <= Vellumore5Player::CONTAINERS) {
        // The bonus round crowns the container being played.
        player->setBonusRoundCompleted(player->m_CurrentContainer, true);
    }
    // The story stage follows the two closing milestones, the last container's taking precedence.
    if (player->bonusRoundCompleted(last))
        BonusProgress::setStoryStage(VIGNETTE_CLOSING_2);
    else if (player->bonusRoundCompleted(closing))
        BonusProgress::setStoryStage(VIGNETTE_CLOSING_1);
}

void SceneGameBonus::showPrize()
{
    // Runs at most once, and never after the clock has run out.
    if (m_roundComplete || timeIsUp())
        return;
    if (m_clockSound)
        m_clockSound->stop();
    if (m_lowTimeSprite) {
        m_lowTimeSprite->clearModifiers();
        m_lowTimeSprite->setAlpha(0.0f);
    }
    // Clears the scene's own modifiers, stops the clock and closes clicks before the prize
    // sequence is scheduled.
    clearModifiers();
    m_acceptClicks = false;
    m_clockStopped = true;
    // Only a piece in hand goes back: the halves on the list panel are the
    // picked copies too and stay where they are.
    if (m_carriedItem)
        dropCarriedItem();
    // The completion is recorded before the prize animation, so leaving during it keeps the win.
    recordCompletion();
    m_roundComplete = true;
    if (!m_prize) {
        endRound();
        return;
    }
    m_prize->setAlpha(1.0f);
    m_prize->setVisible(true);
    // Added to the scene itself, so the prize is drawn and flies to the middle over 750 ms, then
    // holds 750 ms before endRound.
    Kb2::GameNode::addChild(m_prize.get(), this);
    Kb2::Modifier* show = schedule(sequence("Show Prize"));
    schedule(on(m_prize.get(), new Kb2::ModifierScale(PRIZE_FLIGHT, true, 1.0f, 1.0f)), show);
    Kb2::Modifier* flight = schedule(
        on(m_prize.get(), new Kb2::ModifierLocationLine(PRIZE_FLIGHT, sceneWidth() / 2.0f, sceneHeight() / 2.0f,
                                                         false, true)),
        show);
    Kb2::Modifier* hold = schedule(new Kb2::ModifierDelay(PRIZE_HOLD), flight);
    schedule(new Kb2::ModifierMethod<SceneGameBonus>(&SceneGameBonus::callEndRound), hold);
}

void SceneGameBonus::onCombineItemPlaced()
{
    if (allPairsDone())
        showPrize();
}

void SceneGameBonus::onTimeUp()
{
    m_clockStopped = true;
    m_acceptClicks = false;
    // After a win, time running out only stops the clock and clicks.
    if (m_roundComplete)
        return;
    // What is in hand goes back: a carried piece, a selected half. Halves on
    // the list panel stay where they are.
    if (m_mode == KIND_BUILD || m_mode == KIND_MOVE) {
        dropCarriedItem();
    } else if (m_mode == KIND_MATCH) {
        // In a match, unfinished pairs lose their selection. Combine halves already sent stay on
        // the panel.
        for (const Kb2::SmartPtr<BonusItemPair>& pair : m_pairs)
            if (!pair->m_done) {
                pair->setPickedA(false);
                pair->setPickedB(false);
            }
    }
    // The lose dialog follows 500 ms later.
    Kb2::Modifier* wait = schedule(new Kb2::ModifierDelay(TIME_UP_DELAY));
    schedule(new Kb2::ModifierMethod<SceneGameBonus>(&SceneGameBonus::callEndRound), wait);
}

void SceneGameBonus::endRound()
{
    // Returns unless the round was won or the clock ran out.
    if (!m_roundComplete && !timeIsUp())
        return;
    // The scrapbook is turned to the bonus page and the players are saved before either dialog
    // opens.
    BonusProgress::turnScrapbookTo(SCRAPBOOK_BONUS_PAGE);
    if (Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance())
        players->save();

    DialogMedium* dialog = nullptr;
    if (m_roundComplete) {
        // Win: one button back to the attic, with the prize's image in the dialog.
        dialog = DialogMedium::open("DIALOG_MEDIUM", textOf("BONUS_WIN_HEADER"),
                                    textOf("BONUS_WIN_BODY_" + locationAndKind()), true,
                                    Kb2::UTF8String("BONUS_ATTIC"), Kb2::UTF8String(), Kb2::UTF8String());
        if (dialog) {
            setButtonImage(dialog->centerButton(), "BUTTON_ATTIC");
            if (m_prize)
                DialogMedium::showPicture(dialog, m_prize->image(), 0);
        }
    } else {
        // Lose: replay on the left and attic on the right, both handled by onCommand.
        dialog = DialogMedium::open("DIALOG_MEDIUM", textOf("BONUS_LOSE_HEADER"), textOf("BONUS_LOSE_BODY"), false,
                                    Kb2::UTF8String(), Kb2::UTF8String("BONUS_REPLAY"),
                                    Kb2::UTF8String("BONUS_ATTIC"));
        if (dialog) {
            setButtonImage(dialog->leftButton(), "BUTTON_REPLAY");
            setButtonImage(dialog->rightButton(), "BUTTON_ATTIC");
        }
    }
    if (dialog)
        dialog->setOwner(this);
    // The round stays paused behind the dialog, so it takes no further clicks.
    m_paused = true;
}
