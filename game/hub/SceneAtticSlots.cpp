// The attic's keepsake slots, console and pointer feedback.
#include "engine/core/BasicProperties.h"
#include "engine/core/GameWindow.h"
#include "engine/media/Image.h"
#include "engine/media/ImageAccess.h"
#include "engine/media/ImageData.h"
#include "engine/media/ImageFrame.h"
#include "engine/media/ResourceFont.h"
#include "engine/media/ResourceManager.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/Button.h"
#include "engine/scene/Label.h"
#include "engine/scene/Lua.h"
#include "engine/scene/LuaValue.h"
#include "engine/scene/ModifierAlpha.h"
#include "engine/scene/ModifierContainer.h"
#include "engine/scene/ModifierScale.h"
#include "engine/scene/SoundNode.h"
#include "game/Vellumore5Player.h"
#include "game/hub/Keepsake.h"
#include "game/hub/KeepsakeContainer.h"
#include "game/hub/SceneAttic.h"
#include "game/hub/StoryStage.h"

namespace {

// Manages the attic's keepsake slots, console titles, dimmer and pointer feedback for the current
// container. buildKeepsakeSlots makes each slot's keepsake sprite and star overlay and reuses its
// small and big buttons. refreshKeepsakes then hides, places, scores, shows, selects and orders
// them, in that order. Whether a slot shows its star or its keepsake depends on m_SlotScores
// measured against the pass, silver and gold scores. Animations are handed to named Lua functions,
// with nodes passed through LuaValue. When the dimmer is visible, nodes brought forward are put
// behind it rather than on top. A big button can be reparented onto its slot's keepsake, and
// placing, dropping and selecting slots all allow for that.
const char* const SECTION = "sceneattic";
// The console titles' box: the width of the console's parchment.
const float TITLE_WIDTH = 360.0f;
// Alpha 221 over a very dark violet.
const uint32_t DIMMER_PIXEL = 0xDD09030Du;

// Wraps a node as an argument for the script calls below.
Kb2::LuaValue object(const Kb2::GameNode* node)
{
    return Kb2::LuaValue(node);
}

// An empty pointer when there is no resource manager.
Kb2::SmartPtr<Kb2::Image> imageOf(const std::string& name, const std::string& section)
{
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    return resources ? resources->getImage(name, section) : Kb2::SmartPtr<Kb2::Image>();
}

// Null when there is no resource manager, when the name is not found, or when the resource is not
// a ResourceFont.
Kb2::Font* fontOf(const std::string& name, const std::string& section)
{
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    Kb2::ResourceFont* font = dynamic_cast<Kb2::ResourceFont*>(resources ? resources->getResource(name, section)
                                                                          : nullptr);
    return font ? font->getFont() : nullptr;
}

// Does nothing when no Lua instance exists.
void callScript(const char* name, const Kb2::GameNode* node)
{
    if (Kb2::Lua* lua = Kb2::Lua::getInstance())
        lua->call1(name, object(node));
}

// A scale up to 1.23 and back, as one named group under the parent.
void pulse(Kb2::GameNode* node, const char* group, float base, Kb2::ModifierContainer* parent)
{
    // Without a node or a parent, no modifier is created.
    if (!node || !parent)
        return;
    Kb2::ModifierContainer* container = new Kb2::ModifierContainer(true, group);
    Kb2::AnimTree::addModifier(container, parent);
    Kb2::ModifierScale* up = new Kb2::ModifierScale(base, base, 1.23f, 1.23f);
    up->setClient(node);
    Kb2::AnimTree::addModifier(up, container);
    Kb2::ModifierScale* down = new Kb2::ModifierScale(1.23f, 1.23f, base, base);
    down->setClient(node);
    Kb2::AnimTree::addModifier(down, up);
}

void fadeNode(Kb2::GameNode* node, float to, int32_t ms)
{
    if (!node)
        return;
    // All running modifiers are cleared first, so a new fade replaces an unfinished one rather
    // than running beside it.
    node->clearModifiers();
    node->addModifier(new Kb2::ModifierAlpha(ms, to));
}

float alphaOf(const Kb2::Sprite* sprite)
{
    // A missing sprite reads as fully transparent, which onKeepsakeRollover treats as no hover.
    return sprite ? sprite->alpha() : 0.0f;
}

} // namespace

// --- Slots. ---

void SceneAttic::buildKeepsakeSlots()
{
    // The container number is used 1-based (c - 1 indexes the arrays); the value CONTAINERS means
    // no container, and nothing is built.
    const int32_t c = currentContainer();
    if (c == CONTAINERS)
        return;
    if (!m_BigKeepsake) {
        // Out of sight until it is placed on its slot to fly to the
        // scrapbook: a finished box gives it its keepsake's picture on every
        // visit, and while it is on view Play (and the bonus game) waits.
        m_BigKeepsake = new Keepsake();
        m_BigKeepsake->setVisible(false);
        Kb2::GameNode::addChild(m_BigKeepsake.get(), this);
    }
    // While a bonus is due, only the big keepsake is ensured and the slots from the last build are
    // left as they are.
    if (attStage() == STAGE_BONUS_DUE)
        return;
    // An x of 900 marks the spots as unread. They are read once, for n = 1 to SLOTS, from keys
    // such as "CONTAINER_KEEPSAKE_1_X".
    if (m_KeepsakeSpots[0].x == 900.0f) {
        for (int32_t n = 1; n <= SLOTS; ++n) {
            m_KeepsakeSpots[n - 1].x = number("CONTAINER_KEEPSAKE_" + std::to_string(n) + "_X");
            m_KeepsakeSpots[n - 1].y = number("CONTAINER_KEEPSAKE_" + std::to_string(n) + "_Y");
        }
    }
    if (KeepsakeContainer* box = m_Containers[c - 1].get())
        m_ContainerCentre = Kb2::Point_t<float>{box->x() + box->width() / 2.0f, box->y() + box->height() / 2.0f};
    // The previous container's sprites are retired before the new ones are made.
    dropKeepsakeSprites();
    for (int32_t i = 0; i < SLOTS; ++i) {
        const std::string key = "KEEPSAKE_" + keepsakeCode(c - 1, i).bytes();
        // The command adds the 1-based slot to the key: slot 0 of keepsake K gives "KEEPSAKE_K_1".
        const std::string command = key + "_" + std::to_string(i + 1);
        const Kb2::Point_t<float>& spot = m_KeepsakeSpots[i];
        // Both buttons of a slot are created once and kept across containers; each build only
        // resets their command and hides them.
        for (int big = 0; big < 2; ++big) {
            Kb2::SmartPtr<Kb2::Button>& button = big ? m_BigKeepsakeButtons[i] : m_SmallKeepsakeButtons[i];
            if (!button) {
                Kb2::SmartPtr<Kb2::Image> back =
                    imageOf(big ? "BUTTON_BIG_KEEPSAKE_BACK" : "BUTTON_SMALL_KEEPSAKE_BACK", SECTION);
                button = new Kb2::Button(spot.x, spot.y, back.get(), this, &SceneAttic::onKeepsakeButton);
                button->setAnchorPointKind(4);
                button->setSound("click", "SOUND_BUTTON");
                button->setSoundSection("default");
                Kb2::GameNode::addChild(button.get(), this);
            }
            button->setCommand(command);
            button->setVisible(false);
        }
        Kb2::SmartPtr<Kb2::Image> picture = imageOf(key, SECTION);
        // Created off to one side at 900,900 until placeKeepsakeSlots moves it onto its spot.
        m_Keepsakes[i] = new Keepsake(900.0f, 900.0f, picture.get());
        m_Keepsakes[i]->setAnchorPointKind(4);
        m_Keepsakes[i]->setName(key);
        m_Keepsakes[i]->setSlotIndex(i);
        m_Keepsakes[i]->setCommand(command);
        m_Keepsakes[i]->setContainer(keepsakeCode(c - 1, i));
        Kb2::GameNode::addChild(m_Keepsakes[i].get(), this);
        m_Keepsakes[i]->setVisible(false);
        Kb2::SmartPtr<Kb2::Image> star = imageOf("COMPLETED_STAR_OVERLAY", "default");
        m_KeepsakeStars[i] = new Keepsake(900.0f, 900.0f, star.get());
        m_KeepsakeStars[i]->setAnchorPointKind(4);
        m_KeepsakeStars[i]->setCommand(command);
        Kb2::GameNode::addChild(m_KeepsakeStars[i].get(), this);
        m_KeepsakeStars[i]->setVisible(false);
    }
}

// Each sprite is hidden, marked obsolete and released. A big button riding on a keepsake is first
// moved back to the attic so it survives the keepsake.
void SceneAttic::dropKeepsakeSprites()
{
    for (int32_t i = 0; i < SLOTS; ++i) {
        for (Kb2::SmartPtr<Keepsake>* sprite : {&m_Keepsakes[i], &m_KeepsakeStars[i]}) {
            if (!*sprite)
                continue;
            // A big button riding on the keepsake goes back to the attic.
            if (m_BigKeepsakeButtons[i] && m_BigKeepsakeButtons[i]->parent() == sprite->get())
                Kb2::GameNode::addChild(m_BigKeepsakeButtons[i].get(), this);
            (*sprite)->setVisible(false);
            (*sprite)->setObsolete(true);
            *sprite = nullptr;
        }
    }
}

// Moves every existing node of a slot onto that slot's spot, except a big button that is currently
// a child of its keepsake.
void SceneAttic::placeKeepsakeSlots()
{
    for (int32_t i = 0; i < SLOTS; ++i) {
        const Kb2::Point_t<float>& spot = m_KeepsakeSpots[i];
        Kb2::GameNode* nodes[] = {m_SmallKeepsakeButtons[i].get(), m_BigKeepsakeButtons[i].get(),
                                  m_Keepsakes[i].get(), m_KeepsakeStars[i].get()};
        for (Kb2::GameNode* node : nodes) {
            if (!node)
                continue;
            // A big button riding on its keepsake sits at the keepsake's centre.
            if (node == m_BigKeepsakeButtons[i].get() && node->parent() == m_Keepsakes[i].get())
                continue;
            node->setX(spot.x);
            node->setY(spot.y);
        }
    }
}

// Slots whose big button was never built are skipped, even if they have sprites.
void SceneAttic::hideKeepsakeSlots()
{
    for (int32_t i = 0; i < SLOTS; ++i) {
        if (!m_BigKeepsakeButtons[i])
            continue;
        if (m_Keepsakes[i])
            m_Keepsakes[i]->setVisible(false);
        if (m_KeepsakeStars[i])
            m_KeepsakeStars[i]->setVisible(false);
    }
}

void SceneAttic::showKeepsakeSlots()
{
    // Nothing is shown while the attic stage is closed or no container is chosen.
    if (attStage() == STAGE_CLOSED || currentContainer() == CONTAINERS)
        return;
    for (int32_t i = 0; i < SLOTS; ++i)
        showKeepsakeSlot(i);
}

void SceneAttic::showKeepsakeSlot(int32_t slot)
{
    // Out-of-range slots, a pending key and no container leave the slot untouched.
    if (m_KeyPending || currentContainer() == CONTAINERS || slot < 0 || slot >= SLOTS)
        return;
    if (m_SmallKeepsakeButtons[slot])
        m_SmallKeepsakeButtons[slot]->setVisible(true);
    // n counts every slot that has passed.
    int32_t n = 0;
    for (float score : m_SlotScores)
        n += score >= PASS_SCORE ? 1 : 0;
    const Vellumore5Player* p = player();
    bool earned = m_SlotScores[slot] >= PASS_SCORE;
    // While a bonus is due, the slot just played is shown as unearned unless every slot has
    // passed. For example, slot 2 passed, previous round 3, one slot still failing: the keepsake
    // is shown, not the star.
    if (attStage() == STAGE_BONUS_DUE && p && p->m_PreviousRound == slot + 1 && n < SLOTS)
        earned = false;
    Keepsake* keepsakeSprite = m_Keepsakes[slot].get();
    Keepsake* star = m_KeepsakeStars[slot].get();
    if (earned) {
        if (keepsakeSprite)
            keepsakeSprite->setVisible(false);
        if (star) {
            setStarFrame(slot);
            star->setShown(true);
            star->setSlotIndex(slot);
            star->setScale(0.75f);
            // Once the scrapbook has been closed the medals are only shown
            // again, without their arrival animation.
            if (m_ScrapbookClosed) {
                star->setAlpha(1.0f);
                star->setVisible(true);
            } else {
                callScript("showCompletedKeepsakeStar", star);
            }
        }
        // Set whenever an earned slot is shown; nothing in this method clears it.
        m_ScrapbookAllowed = true;
        return;
    }
    if (!keepsakeSprite)
        return;
    Kb2::SmartPtr<Kb2::Image> small = imageOf("KEEPSAKE_" + slotCode(slot).bytes() + "_SMALL", SECTION);
    keepsakeSprite->setImage(small.get());
    // The big button becomes the keepsake's child, so it moves and scales with it until it is
    // reparented.
    if (Kb2::Button* big = m_BigKeepsakeButtons[slot].get()) {
        Kb2::GameNode::addChild(big, keepsakeSprite);
        // Centred on the keepsake (a child's position is taken from its
        // parent's anchor).
        big->setX(0.0f);
        big->setY(0.0f);
    }
    keepsakeSprite->setScale(0.75f);
    keepsakeSprite->setVisible(true);
    keepsakeSprite->setShown(true);
}

// Frames 2, 1 and 0 stand for gold, silver and pass; a score below PASS_SCORE leaves the frame as
// it was.
void SceneAttic::setStarFrame(int32_t slot)
{
    if (slot < 0 || slot >= SLOTS || !m_KeepsakeStars[slot])
        return;
    const float score = m_SlotScores[slot];
    // Gold from 15 up, as everywhere else in the game.
    if (score >= GOLD_SCORE)
        m_KeepsakeStars[slot]->setFrame(2);
    else if (score >= SILVER_SCORE)
        m_KeepsakeStars[slot]->setFrame(1);
    else if (score >= PASS_SCORE)
        m_KeepsakeStars[slot]->setFrame(0);
}

void SceneAttic::showSelectedKeepsake()
{
    const Vellumore5Player* p = player();
    if (!p || m_KeyPending || m_BonusOffered || attStage() == STAGE_CLOSED || currentContainer() == CONTAINERS)
        return;
    // The current round is 1-based: round 1 selects slot 0, and rounds outside the slots do
    // nothing.
    const int32_t s = p->m_CurrentRound - 1;
    if (s < 0 || s >= SLOTS)
        return;
    Keepsake* chosen = m_Keepsakes[s].get();
    Kb2::Button* big = m_BigKeepsakeButtons[s].get();
    // The chosen keepsake goes back to its small picture before the script scales it up.
    if (chosen) {
        Kb2::SmartPtr<Kb2::Image> small = imageOf("KEEPSAKE_" + slotCode(s).bytes() + "_SMALL", SECTION);
        chosen->setImage(small.get());
    }
    if (m_SmallKeepsakeButtons[s])
        m_SmallKeepsakeButtons[s]->setVisible(false);
    const bool dimmed = m_Dimmer && m_Dimmer->isVisible();
    Kb2::GameNode* nodes[] = {big, chosen, m_KeepsakeStars[s].get()};
    for (Kb2::GameNode* node : nodes) {
        if (!node)
            continue;
        // A big button riding on the keepsake is carried along by it, so only the keepsake is
        // moved.
        if (node == big && chosen && big->parent() == chosen)
            continue;
        if (dimmed)
            Kb2::GameNode::moveBehind(node, m_Dimmer.get());
        else
            Kb2::GameNode::addChild(node, this);
    }
    // Only the selected slot's big button stays visible.
    for (int32_t i = 0; i < SLOTS; ++i) {
        if (m_BigKeepsakeButtons[i])
            m_BigKeepsakeButtons[i]->setVisible(false);
    }
    if (big)
        big->setVisible(true);
    // The keepsake is shown only when its star is not already on view.
    if (chosen && !(m_KeepsakeStars[s] && m_KeepsakeStars[s]->isVisible()))
        chosen->setVisible(true);
    if (Kb2::Lua* lua = Kb2::Lua::getInstance()) {
        lua->call3("scaleKeepsakeToFullSize", object(big), object(chosen), object(this));
        lua->call1("scaleStarToNormalSize", object(m_KeepsakeStars[s].get()));
    }
    updatePlayButtons(0);
}

// For each slot, the star is brought forward when the slot has passed and the keepsake otherwise;
// nothing is done while a bonus is due.
void SceneAttic::orderKeepsakeSlots()
{
    if (currentContainer() == CONTAINERS || attStage() == STAGE_BONUS_DUE)
        return;
    const bool dimmed = m_Dimmer && m_Dimmer->isVisible();
    for (int32_t i = 0; i < SLOTS; ++i) {
        Kb2::GameNode* node = m_SlotScores[i] >= PASS_SCORE ? static_cast<Kb2::GameNode*>(m_KeepsakeStars[i].get())
                                                             : static_cast<Kb2::GameNode*>(m_Keepsakes[i].get());
        if (!node)
            continue;
        if (dimmed)
            Kb2::GameNode::moveBehind(node, m_Dimmer.get());
        else
            Kb2::GameNode::addChild(node, this);
    }
}

// Hidden buttons keep whatever enabled state they had.
void SceneAttic::setKeepsakeButtonsEnabled(bool on)
{
    for (int32_t i = 0; i < SLOTS; ++i) {
        for (Kb2::Button* button : {m_SmallKeepsakeButtons[i].get(), m_BigKeepsakeButtons[i].get()}) {
            if (button && button->isVisible())
                button->setEnabled(on);
        }
    }
}

// The order matters: scores are computed before the slots are shown because showing reads
// m_SlotScores. Selection and ordering come after showing. Slots are hidden even when no container
// is chosen.
void SceneAttic::refreshKeepsakes()
{
    hideKeepsakeSlots();
    if (currentContainer() == CONTAINERS)
        return;
    placeKeepsakeSlots();
    computeSlotScores();
    showKeepsakeSlots();
    showSelectedKeepsake();
    orderKeepsakeSlots();
}

// --- Console. ---

void SceneAttic::createDimmer()
{
    // Built only once.
    if (m_Dimmer)
        return;
    Kb2::SmartPtr<Kb2::Image> pixel(Kb2::createEmpty(1, 1));
    // The single pixel is written through the locked first frame; if locking fails, the sprite
    // still gets the empty image.
    if (pixel && Kb2::lockFirstFrame(pixel.get())) {
        if (uint32_t* data = static_cast<uint32_t*>(Kb2::firstFrameBits(pixel.get())))
            data[0] = DIMMER_PIXEL;
        Kb2::unlockFirstFrame(pixel.get());
    }
    m_Dimmer = new Kb2::Sprite(0.0f, 0.0f, pixel.get());
    m_Dimmer->setVisible(false);
    Kb2::GameWindow* window = Kb2::GameWindow::getInstance();
    // Without a window, 800 by 600 is assumed. The clip leaves out the bottom 200 pixels, so 800
    // by 600 gives an 800 by 400 area.
    const float width = window ? static_cast<float>(window->getWidth()) : 800.0f;
    const float height = window ? static_cast<float>(window->getHeight()) : 600.0f;
    m_Dimmer->setClipRect(0.0f, 0.0f, width, height - 200.0f);
    Kb2::GameNode::addChild(m_Dimmer.get(), this);
}

void SceneAttic::bindConsoleButtons()
{
    struct Binding {
        Kb2::SmartPtr<Kb2::Button>* member;
        const char* name;
        Kb2::iGuiMethod::Method method;
    };
    // Each entry ties a member to its component name and click handler; the three play buttons
    // share onPlayButton.
    const Binding bindings[] = {
        {&m_PlayButton, "BUTTON_PLAYGAME", &SceneAttic::onPlayButton},
        {&m_ReplayButton, "BUTTON_REPLAY", &SceneAttic::onPlayButton},
        {&m_BonusPlayButton, "BUTTON_PLAYBONUSGAME", &SceneAttic::onPlayButton},
        {&m_ScrapbookButton, "BUTTON_SCRAPBOOK", &SceneAttic::onScrapbookButton},
    };
    for (const Binding& binding : bindings) {
        // Members already bound are skipped, so a repeated call binds only missing buttons. A
        // component that is absent or not a Button leaves its member null.
        if (*binding.member)
            continue;
        Kb2::GameNode* node = bindComponent(binding.name, this, binding.method);
        if (!node || !node->isKindOf(Kb2::Button::classInfo()))
            continue;
        *binding.member = static_cast<Kb2::Button*>(node);
        if (binding.member == &m_ScrapbookButton)
            m_ScrapbookButton->setThreshold(0.75f);
    }
    if (m_ScrapbookButton) {
        m_ScrapbookButton->setVisible(true);
        // Enabled only when at least one keepsake has passed in any container.
        m_ScrapbookButton->setEnabled(countAllPassedKeepsakes() != 0);
        m_ScrapbookButton->setAnchorPointKind(0);
    }
    if (m_PlayButton) {
        m_PlayButton->setVisible(false);
        m_PlayButton->setEnabled(false);
    }
    if (m_BonusPlayButton)
        m_BonusPlayButton->setVisible(false);
}

void SceneAttic::setScrapbookButton(bool visible, bool enabled)
{
    if (!m_ScrapbookButton)
        return;
    m_ScrapbookButton->setVisible(visible);
    m_ScrapbookButton->setEnabled(enabled);
}

void SceneAttic::buildConsoleTitles()
{
    // Each title node is created once; later calls change only its text and visibility.
    if (!m_TitleLabel) {
        m_TitleLabel = new Kb2::Label(fontOf("ATTIC_TITLE_FONT", SECTION), number("ATTIC_TITLE_X"),
                                      number("ATTIC_TITLE_Y"), TITLE_WIDTH, 30.0f, Kb2::Label::WRAP_TRUNCATE);
        m_TitleLabel->setAlignment(Kb2::Label::ALIGN_CENTER);
        m_TitleLabel->setAnchorPointKind(1);
        Kb2::GameNode::addChild(m_TitleLabel.get(), this);
    }
    if (!m_TitleSeparator) {
        Kb2::SmartPtr<Kb2::Image> separator = imageOf("TITLE_SEPARATOR", SECTION);
        m_TitleSeparator =
            new Kb2::Sprite(number("ATTIC_TITLESEPARATOR_X"), number("ATTIC_TITLESEPARATOR_Y"), separator.get());
        m_TitleSeparator->setAnchorPointKind(0);
        m_TitleSeparator->setVisible(false);
        Kb2::GameNode::addChild(m_TitleSeparator.get(), this);
    }
    if (!m_RoundLabel) {
        m_RoundLabel = new Kb2::Label(fontOf("ATTIC_ROUND_FONT", SECTION), number("ATTIC_ROUNDTITLE_X"),
                                      number("ATTIC_ROUNDTITLE_Y"), TITLE_WIDTH, 30.0f, Kb2::Label::WRAP_TRUNCATE);
        m_RoundLabel->setAlignment(Kb2::Label::ALIGN_CENTER);
        m_RoundLabel->setAnchorPointKind(1);
        Kb2::GameNode::addChild(m_RoundLabel.get(), this);
    }
}

void SceneAttic::setConsoleTitleTexts()
{
    // The keys are built from the location number and the round to play: location 3, round 2 reads
    // "3_LOCATION_NAME" and "3_2_TRAILER".
    const int32_t location = locationNumber(g_CurrentContainerCode.bytes());
    // Each text is laid out at once: the labels stay where they were built,
    // held by their top centre.
    if (m_TitleLabel) {
        m_TitleLabel->setText(Kb2::UTF8String(text(std::to_string(location) + "_LOCATION_NAME")));
        m_TitleLabel->updateLayout();
    }
    if (m_RoundLabel) {
        m_RoundLabel->setText(
            Kb2::UTF8String(text(std::to_string(location) + "_" + std::to_string(g_RoundToPlay) + "_TRAILER")));
        m_RoundLabel->updateLayout();
    }
}

void SceneAttic::showStoryDoneTitles()
{
    const struct {
        Kb2::Label* label;
        const char* key;
    } titles[] = {{m_TitleLabel.get(), "ATTIC_STORY_DONE_TITLE"}, {m_RoundLabel.get(), "ATTIC_STORY_DONE_LINE"}};
    for (const auto& title : titles) {
        if (!title.label)
            continue;
        title.label->setText(Kb2::UTF8String(text(title.key)));
        title.label->updateLayout();
    }
    // Above the console, which the finished attic brings forward.
    Kb2::Sprite* nodes[] = {m_TitleLabel.get(), m_TitleSeparator.get(), m_RoundLabel.get()};
    for (Kb2::Sprite* node : nodes) {
        if (!node)
            continue;
        // Running animations are cleared first so a fade in progress cannot hide the titles again.
        node->clearAnimations();
        node->setAlpha(1.0f);
        node->setVisible(true);
        Kb2::GameNode::addChild(node, this);
    }
}

void SceneAttic::refreshConsoleTitles()
{
    if (attStage() == STAGE_CLOSED || currentContainer() == CONTAINERS)
        return;
    setConsoleTitleTexts();
    // The texts are refreshed even when the titles are then hidden.
    if (g_VignetteStage == VIGNETTE_COMPLETED || m_KeyPending || m_BonusOffered)
        hideConsoleTitles();
    else
        fadeInConsoleTitles();
}

void SceneAttic::fadeInConsoleTitles()
{
    const int32_t stage = attStage();
    // A new or closed attic stage, or an offered bonus, gets no fade.
    if (stage == STAGE_NEW || stage == STAGE_CLOSED || m_BonusOffered)
        return;
    if (Kb2::Lua* lua = Kb2::Lua::getInstance()) {
        lua->call1("fadeInConsoleTitle", object(m_TitleLabel.get()));
        lua->call1("fadeInTitleSeparator", object(m_TitleSeparator.get()));
        // The separator's centre; it is 0,0 when there is no separator.
        const float cx = m_TitleSeparator ? m_TitleSeparator->x() + m_TitleSeparator->width() / 2.0f : 0.0f;
        const float cy = m_TitleSeparator ? m_TitleSeparator->y() + m_TitleSeparator->height() / 2.0f : 0.0f;
        lua->call4("sparkleWipeTitle", object(this), Kb2::LuaValue(static_cast<double>(cx)),
                   Kb2::LuaValue(static_cast<double>(cy)), Kb2::LuaValue(static_cast<double>(m_RoundChange)));
        lua->call1("fadeInConsoleRound", object(m_RoundLabel.get()));
    }
    // The sparkle sound plays only when m_RoundChange is not -1; the same value is passed to the
    // wipe script.
    if (m_RoundChange != -1)
        playSound("SOUND_TITLE_ARROW_SPARKLE", SECTION);
}

void SceneAttic::fadeOutConsoleTitles()
{
    callScript("fadeConsoleTitle", m_TitleLabel.get());
    callScript("fadeTitleSeparator", m_TitleSeparator.get());
    callScript("fadeConsoleRound", m_RoundLabel.get());
}

void SceneAttic::hideConsoleTitles()
{
    // Only visible titles are touched; their alpha and modifiers are left as they are.
    Kb2::GameNode* titles[] = {m_TitleLabel.get(), m_TitleSeparator.get(), m_RoundLabel.get()};
    for (Kb2::GameNode* title : titles) {
        if (title && title->isVisible())
            title->setVisible(false);
    }
}

// --- Pointer feedback. ---

void SceneAttic::onKeepsakeRollover(int32_t slot, bool inside, bool scrapbookButtonInvisible)
{
    // scrapbookButtonInvisible true makes the cursor simply follow inside, with no sound or pulse.
    // With it false and the dimmer visible, the method returns without changing the cursor.
    if (slot < 0 || slot >= SLOTS)
        return;
    const bool dimmed = m_Dimmer && m_Dimmer->isVisible();
    if (!scrapbookButtonInvisible && dimmed)
        return;
    bool cursor = inside;
    if (!scrapbookButtonInvisible) {
        Keepsake* chosen = m_Keepsakes[slot].get();
        // A transparent or missing keepsake, or the pointer leaving, turns the hand cursor off.
        if (alphaOf(chosen) == 0.0f || !inside) {
            cursor = false;
        } else {
            // The rollover sound node is created on first use.
            if (!m_RolloverSound)
                m_RolloverSound = new Kb2::SoundNode(static_cast<Kb2::Sound*>(nullptr));
            m_RolloverSound->playDefault(false);
            m_RolloverSound->setForcedRestart(true);
            Kb2::Button* big = m_BigKeepsakeButtons[slot].get();
            Kb2::Button* small = m_SmallKeepsakeButtons[slot].get();
            const bool bigShown = big && big->isVisible();
            // The pulse returns to 1.0 when the big button is shown and to 0.75 otherwise,
            // matching the scale the slot was shown at.
            const float base = bigShown ? 1.0f : 0.75f;
            if (chosen && chosen->isVisible())
                pulse(chosen, "Rollover Keepsake", base, modifierContainer());
            else
                pulse(m_KeepsakeStars[slot].get(), "Rollover Keepsake Star", base, modifierContainer());
            if (bigShown)
                pulse(big, "Rollover Keepsake Big Button", 1.0f, modifierContainer());
            else if (small && small->isVisible())
                pulse(small, "Rollover Keepsake Big Button", 1.0f, modifierContainer());
            cursor = true;
        }
    }
    m_HandCursor.setActive(cursor);
}

void SceneAttic::highlightContainer(int32_t index)
{
    // No highlight while the dimmer is visible, or before the first outline exists.
    if ((m_Dimmer && m_Dimmer->isVisible()) || !m_ContainerOutlines[0])
        return;
    const Vellumore5Player* p = player();
    for (int32_t i = 0; i < CONTAINERS; ++i) {
        KeepsakeContainer* outline = m_ContainerOutlines[i].get();
        Kb2::Sprite* lock = m_ContainerLocks[i].get();
        if (!outline)
            continue;
        if (i == index) {
            // The hovered outline fades in over 300 ms and is re-added to the attic, with its
            // lock, to bring both forward.
            fadeNode(outline, 1.0f, 300);
            Kb2::GameNode::addChild(outline, this);
            if (lock)
                Kb2::GameNode::addChild(lock, this);
            // The key the player carries stays in front of the box and its
            // lock.
            if (bonusKeyShown() && m_BonusKey->parent())
                Kb2::GameNode::addChild(m_BonusKey.get(), m_BonusKey->parent());
            const bool opened = p && p->m_OpenedContainer[i];
            // The lock fades in only for a box the player has not opened and whose state is
            // neither CURRENT_CLOSED nor CURRENT_OPEN.
            if (lock && !opened && m_ContainerStates[i] != CURRENT_CLOSED && m_ContainerStates[i] != CURRENT_OPEN)
                fadeNode(lock, 1.0f, 300);
        } else if (outline->alpha() > 0.02f) {
            fadeNode(outline, 0.02f, 150);
            if (lock && m_ContainerStates[i] != CURRENT_CLOSED && m_ContainerStates[i] != CURRENT_OPEN)
                fadeNode(lock, 0.0f, 150);
        }
    }
}

void SceneAttic::dropContainerHighlight(int32_t index)
{
    if (index < 0 || index >= CONTAINERS)
        return;
    // The hovered index is cleared only if it names this container.
    fadeNode(m_ContainerOutlines[index].get(), 0.02f, 150);
    if (m_HoveredContainer == index)
        m_HoveredContainer = -1;
}

void SceneAttic::sparkleOpenContainer()
{
    const int32_t stage = attStage();
    // Only the new, closed and bonus-due stages sparkle.
    if (stage != STAGE_NEW && stage != STAGE_CLOSED && stage != STAGE_BONUS_DUE)
        return;
    // The search stops at the first open or current closed box. An open box sparkles only while a
    // bonus is offered; a closed one only while the key is shown.
    for (int32_t i = 0; i < CONTAINERS; ++i) {
        if (m_ContainerStates[i] == CURRENT_OPEN) {
            if (m_BonusOffered)
                sparkleContainer(i);
            return;
        }
        if (m_ContainerStates[i] == CURRENT_CLOSED && bonusKeyShown()) {
            sparkleContainer(i);
            return;
        }
    }
}

void SceneAttic::sparkleContainer(int32_t index)
{
    const Vellumore5Player* p = player();
    // Boxes the player has already opened never sparkle.
    if (index < 0 || index >= CONTAINERS || (p && p->m_OpenedContainer[index]))
        return;
    // The lock position comes from keys such as "2_N_LOCK_X" for index 1 with name N.
    const std::string prefix = std::to_string(index + 1) + "_" + m_ContainerNames[index].bytes();
    const float x = number(prefix + "_LOCK_X");
    const float y = number(prefix + "_LOCK_Y");
    // The sparkle starts after 1600 ms while a bonus is due, and after 100 ms otherwise.
    const double delay = attStage() == STAGE_BONUS_DUE ? 1600.0 : 100.0;
    Kb2::Lua* lua = Kb2::Lua::getInstance();
    // Both sparkles are placed on the lock, and each passes its own index to the script.
    for (int32_t k = 0; k < 2; ++k) {
        Kb2::Sprite* sparkle = m_ContainerSparkles[k].get();
        if (!sparkle)
            continue;
        sparkle->setAnchorPointKind(4);
        sparkle->setPosition(x, y);
        if (lua) {
            lua->call4("sparkleContainer", object(sparkle), object(this), Kb2::LuaValue(delay),
                       Kb2::LuaValue(static_cast<double>(k)));
            lua->call3("sparkleContainerSound", object(sparkle), object(this), Kb2::LuaValue(delay));
        }
    }
}

void SceneAttic::moveBonusKeyToPointer()
{
    if (!bonusKeyShown())
        return;
    // Centres the key on the pointer: a pointer at x 400 and a key 60 wide give x 370.
    m_BonusKey->setX(m_PointerPos.x - m_BonusKey->width() / 2.0f);
    m_BonusKey->setY(m_PointerPos.y - m_BonusKey->height() / 2.0f);
    // Re-adding the key to its parent keeps it in front of its siblings.
    if (Kb2::GameNode* parent = m_BonusKey->parent())
        Kb2::GameNode::addChild(m_BonusKey.get(), parent);
}
