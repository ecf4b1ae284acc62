/*
 * Runs the trophy room scene. loadComponents finds twelve trophy sprites and their unearned labels
 * by name, marks the room complete only if every part was found, and builds a one-pixel veil
 * sprite. setUp then calls refresh, which shows only trophies both earned and seen. activate
 * queues a modifier chain that reveals newly earned ones and ends in onRevealFinished. The static
 * rollover and toggleZoom take the room as an argument. m_Zoomed (-1 for none), m_Zooming and
 * m_RevealFinished decide which hovers and clicks have any effect.
 */
#include "game/hub/SceneTrophy.h"

#include <cstring>

#include "engine/core/PropertyTyping.h"
#include "engine/core/StringConversion.h"
#include "engine/core/SystemServices.h"
#include "engine/core/UTF8String.h"
#include "engine/media/Image.h"
#include "engine/media/ImageAccess.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/Button.h"
#include "engine/scene/Label.h"
#include "engine/scene/ModifierAlpha.h"
#include "engine/scene/ModifierContainer.h"
#include "engine/scene/ModifierDelay.h"
#include "engine/scene/ModifierMethod.h"
#include "engine/scene/ModifierScale.h"
#include "engine/scene/ModifierSound.h"
#include "engine/scene/SceneManager.h"
#include "game/Vellumore5Player.h"
#include "game/hub/HubSupport.h"
#include "game/hub/SpriteTrophy.h"

KB2_DEFINE_CLASS_RECORD(SceneTrophy, "SceneTrophy", &SceneVellumore5::classInfo())

const char* const SceneTrophy::TYPE_NAME = "SceneTrophy";

namespace {

// Horizontal scale and skew for each trophy when zoomed, indexed by trophy number. They are read
// only through zoomScaleX and zoomSkewX, which check the index first.
const float ZOOM_SCALE_X[SceneTrophy::TROPHIES] = {1.0f, 0.9f, 0.98f, 0.9f, 0.94f, 0.98f,
                                                   0.9f, 1.0f, 1.0f,  1.0f, 0.9f,  1.0f};
const float ZOOM_SKEW_X[SceneTrophy::TROPHIES] = {0.0f,  0.05f, -0.025f, 0.05f,  -0.05f, 0.01f,
                                                  -0.04f, 0.02f, -0.013f, 0.045f, -0.04f, 0.0f};
// Trophies on their shelves stand at half size.
const float SHELF_SCALE = 0.5f;
// FADE times the label, veil and rollover-label fades. REVEAL_FADE times the scale and alpha of a
// newly revealed trophy.
const int32_t FADE = 300;
const int32_t REVEAL_FADE = 600;

// Returns null both when no node has the name and when the node found is of another class, so
// callers need to test only one pointer.
template <class T>
T* childOf(Kb2::GameNode* scene, const std::string& name)
{
    Kb2::GameNode* node = scene->findChild(name, true);
    return node && node->isKindOf(T::classInfo()) ? static_cast<T*>(node) : nullptr;
}

// Checks against the fixed count of twelve, not against how many entries the vectors actually
// hold.
bool validIndex(int index)
{
    return index >= 0 && index < SceneTrophy::TROPHIES;
}

// The start alpha is set at once and then a FADE-long alpha modifier is added. A null node is
// skipped, so toggleZoom can pass its whole list without checking each entry.
void fade(Kb2::Sprite* node, float from, float to)
{
    if (!node)
        return;
    node->setAlpha(from);
    node->addModifier(new Kb2::ModifierAlpha(FADE, from, to));
}

// Callers test the returned pointer for null before they hang more modifiers under it.
Kb2::Modifier* addUnder(Kb2::Modifier* modifier, Kb2::GameNode* client, Kb2::Modifier* parent)
{
    modifier->setClient(client);
    return Kb2::AnimTree::addModifier(modifier, parent);
}

} // namespace

// m_Zoomed starts at -1, meaning no trophy is zoomed. The reveal counts as unfinished until
// activate or its chain sets it.
SceneTrophy::SceneTrophy(const Kb2::PropertyNode* description)
    : SceneVellumore5(description), m_PointingCursor(2, this), m_Zoomed(-1), m_Zooming(false),
      m_OpenedFromMainMenu(false),
      m_RevealFinished(false), m_Complete(false)
{
}

// Switches the pointing cursor off, since rollover may have left it active.
SceneTrophy::~SceneTrophy()
{
    m_PointingCursor.setActive(false);
}

Kb2::BaseObject* SceneTrophy::create(Kb2::AbstractProperty* description)
{
    return new SceneTrophy(Kb2::asNode(description));
}

// Example: index 2 gives 0.98, while index 12 or -1 falls back to 1.0 (and zoomSkewX falls back to
// 0.0).
float SceneTrophy::zoomScaleX(int index)
{
    return validIndex(index) ? ZOOM_SCALE_X[index] : 1.0f;
}

float SceneTrophy::zoomSkewX(int index)
{
    return validIndex(index) ? ZOOM_SKEW_X[index] : 0.0f;
}

// Checks the vector size as well as the index, because the vectors are empty until loadComponents
// fills them; before that every index gives null.
SpriteTrophy* SceneTrophy::trophy(int index) const
{
    return validIndex(index) && index < static_cast<int>(m_Trophies.size()) ? m_Trophies[index].get() : nullptr;
}

Kb2::Label* SceneTrophy::unearnedLabel(int index) const
{
    return validIndex(index) && index < static_cast<int>(m_UnearnedLabels.size()) ? m_UnearnedLabels[index].get()
                                                                                   : nullptr;
}

// Null pointers are pushed too, so slot n always belongs to trophy n. A trophy whose own index()
// differs from its name's number also makes the room incomplete: for example, "Trophy_3" reporting
// 4. When the room is incomplete, the method returns before the veil is built, and refresh and
// toggleZoom then do nothing.
void SceneTrophy::loadComponents()
{
    SceneVellumore5::loadComponents();
    bool complete = true;
    for (int n = 0; n < TROPHIES; ++n) {
        const std::string number = Kb2::intToString(n);
        SpriteTrophy* trophy = childOf<SpriteTrophy>(this, "Trophy_" + number);
        Kb2::Label* label = childOf<Kb2::Label>(this, "Label_Unearned_Rollover_" + number);
        complete = complete && trophy && trophy->index() == n && label;
        m_Trophies.pushBack(trophy);
        m_UnearnedLabels.pushBack(label);
    }
    m_DescriptionLabel = childOf<Kb2::Label>(this, "Label_Trophy_Description");
    m_TitleLabel = childOf<Kb2::Label>(this, "Label_Title");
    m_DismissLabel = childOf<Kb2::Label>(this, "Label_Zoom_Dismiss");
    complete = complete && m_DescriptionLabel && m_TitleLabel && m_DismissLabel &&
               childOf<Kb2::Label>(this, "LABEL_Player_Name") && childOf<Kb2::Button>(this, "BUTTON_ATTIC") &&
               childOf<Kb2::Button>(this, "BUTTON_MAINMENU");
    m_Complete = complete;
    if (!complete) {
        Kb2::debugPrintf("Trophy room: the description lacks trophies, labels or buttons\n");
        return;
    }
    // A 1×1 image gets its single pixel from VEIL_COLOUR, copied as four bytes. If the image
    // cannot be created or locked, the sprite is still made with whatever image was obtained, and
    // its clip rectangle is set to the screen's size.
    Kb2::SmartPtr<Kb2::Image> black(Kb2::createEmpty(1, 1));
    if (black && Kb2::lockFirstFrame(black.get())) {
        if (void* bits = Kb2::firstFrameBits(black.get())) {
            const uint32_t pixel = VEIL_COLOUR;
            std::memcpy(bits, &pixel, sizeof pixel);
        }
        Kb2::unlockFirstFrame(black.get());
    }
    m_Veil = new Kb2::Sprite(0.0f, 0.0f, black.get());
    m_Veil->setClipRect(0.0f, 0.0f, HubSupport::screenWidth(), HubSupport::screenHeight());
    // Under the title and what follows it, over everything before.
    if (m_TitleLabel->parent())
        Kb2::GameNode::moveBehind(m_Veil.get(), m_TitleLabel.get());
    else
        Kb2::GameNode::addChild(m_Veil.get(), this);
}

// The base set-up runs before refresh, which relies on the components found in loadComponents.
void SceneTrophy::setUp()
{
    SceneVellumore5::setUp();
    HubSupport::playMenuMusic("Music_Menu_Loop", 0.7f);
    refresh();
}

// The button for the place the room was opened from is shown and kept as m_BackButton; the other
// is hidden. A newly earned, unseen trophy stays at alpha 0 here so that activate can reveal it.
// All rollover labels, the zoom texts and the veil start transparent.
void SceneTrophy::refresh()
{
    if (!m_Complete)
        return;
    Kb2::Button* attic = childOf<Kb2::Button>(this, "BUTTON_ATTIC");
    Kb2::Button* menu = childOf<Kb2::Button>(this, "BUTTON_MAINMENU");
    m_BackButton = m_OpenedFromMainMenu ? menu : attic;
    (m_OpenedFromMainMenu ? attic : menu)->setVisible(false);
    m_BackButton->setVisible(true);

    const Vellumore5Player* player = HubSupport::currentPlayer();
    for (int n = 0; n < TROPHIES; ++n) {
        const bool shown = player && player->m_TrophyEarned[n] && player->m_TrophySeen[n];
        m_Trophies[n]->setAlpha(shown ? 1.0f : 0.0f);
        m_Trophies[n]->setScale(SHELF_SCALE);
        m_UnearnedLabels[n]->setAlpha(0.0f);
    }
    if (Kb2::Label* name = childOf<Kb2::Label>(this, "LABEL_Player_Name"))
        name->setTextLiteral(player ? player->getName() : Kb2::UTF8String());
    for (Kb2::Sprite* node : {static_cast<Kb2::Sprite*>(m_DescriptionLabel.get()),
                              static_cast<Kb2::Sprite*>(m_TitleLabel.get()),
                              static_cast<Kb2::Sprite*>(m_DismissLabel.get()), m_Veil.get()})
        node->setAlpha(0.0f);
}

// If the room is incomplete, there is no player, or the container cannot be added, the reveal
// counts as finished at once, so hovering and zooming still work. Otherwise each new trophy's
// delay is added under the previous step, and that trophy's sound, scale and alpha hang under its
// own delay.
bool SceneTrophy::activate()
{
    const bool result = SceneVellumore5::activate();
    Vellumore5Player* player = HubSupport::currentPlayer();
    Kb2::Modifier* step = Kb2::AnimTree::addModifier(new Kb2::ModifierContainer(true, "Show New Trophies"),
                                                     modifierContainer());
    if (!m_Complete || !player || !step) {
        m_RevealFinished = true;
        return result;
    }
    for (int n = 0; n < TROPHIES; ++n) {
        if (!player->m_TrophyEarned[n] || player->m_TrophySeen[n])
            continue;
        // Seen at once: leaving during the reveal does not show it again.
        player->m_TrophySeen[n] = true;
        SpriteTrophy* trophy = m_Trophies[n].get();
        step = addUnder(new Kb2::ModifierDelay(REVEAL_STEP), this, step);
        // The trophy starts at 0.48, just under SHELF_SCALE; the scale modifier that follows
        // targets SHELF_SCALE.
        trophy->setScale(0.48f);
        addUnder(new Kb2::ModifierSound("SFX_get_trophy", "scenegame"), trophy, step);
        addUnder(new Kb2::ModifierScale(REVEAL_FADE, false, SHELF_SCALE, SHELF_SCALE), trophy, step);
        addUnder(new Kb2::ModifierAlpha(REVEAL_FADE, 0.0f, 1.0f), trophy, step);
    }
    // With no new trophies, this sits directly under the container, so the reveal ends almost at
    // once.
    addUnder(new Kb2::ModifierMethod<SceneTrophy>(&SceneTrophy::onRevealFinished), this, step);
    return result;
}

void SceneTrophy::onRevealFinished()
{
    m_RevealFinished = true;
}

void SceneTrophy::onZoomFinished()
{
    m_Zooming = false;
}

// keep holds a reference to the room until the method returns, because removeScene may drop the
// scene manager's own reference.
void SceneTrophy::deactivate()
{
    Kb2::SmartPtr<SceneTrophy> keep(this);
    m_PointingCursor.setActive(false);
    SceneVellumore5::deactivate();
    if (Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance())
        scenes->removeScene(this);
}

// While a trophy is zoomed, any press zooms it back through toggleZoom's usual checks. The method
// returns false in every case.
bool SceneTrophy::onMouseDown(Kb2::MouseMessageData*)
{
    if (m_Zoomed != -1)
        toggleZoom(this, m_Zoomed);
    return false;
}

// Nothing happens before the reveal ends or for an index with no trophy. While a trophy is zoomed,
// any hover change only turns the pointing cursor on.
void SceneTrophy::rollover(SceneTrophy* room, int index, bool hovered)
{
    if (!room || !room->m_RevealFinished || !room->trophy(index))
        return;
    if (room->m_Zoomed != -1) {
        room->m_PointingCursor.setActive(true);
        return;
    }
    SpriteTrophy* trophy = room->trophy(index);
    // An invisible trophy stands for an unearned one: its label fades in on hover and out on
    // leave.
    if (trophy->alpha() == 0.0f) {
        if (Kb2::Label* label = room->unearnedLabel(index))
            label->addModifier(new Kb2::ModifierAlpha(FADE, hovered ? 0.0f : 1.0f, hovered ? 1.0f : 0.0f));
    } else if (hovered) {
        // A visible trophy gets a short bump on hover, from 0.5 to 0.53 and, nested under that,
        // back to 0.5.
        Kb2::Modifier* group = Kb2::AnimTree::addModifier(new Kb2::ModifierContainer(true, "Rollover Trophy"),
                                                          room->modifierContainer());
        if (group) {
            Kb2::Modifier* up = addUnder(new Kb2::ModifierScale(SHELF_SCALE, SHELF_SCALE, 0.53f, 0.53f), trophy, group);
            if (up)
                addUnder(new Kb2::ModifierScale(0.53f, 0.53f, SHELF_SCALE, SHELF_SCALE), trophy, up);
        }
    }
    room->m_PointingCursor.setActive(false);
}

// Zooming back uses the stored m_Zoomed, not the index argument, so a click anywhere returns the
// right trophy.
void SceneTrophy::toggleZoom(SceneTrophy* room, int index)
{
    // The second click of a double click comes while the trophy still
    // moves: it must not send it straight back.
    if (!room || !room->m_RevealFinished || !room->m_Complete || room->m_Zooming)
        return;
    // The veil is faded along with the three labels, so it appears and disappears together with
    // the texts.
    Kb2::Sprite* labels[] = {room->m_DescriptionLabel.get(), room->m_TitleLabel.get(), room->m_DismissLabel.get(),
                             room->m_Veil.get()};
    if (room->m_Zoomed == -1) {
        if (!room->trophy(index))
            return;
        room->m_BackButton->setEnabled(false);
        room->m_Zoomed = index;
        SpriteTrophy::grow(room->trophy(index), true, room->m_Veil.get());
        const std::string number = Kb2::intToString(index);
        // Texts are looked up by number: index 7 reads "Trophy_Description_7" and
        // "Trophy_Title_7".
        room->m_DescriptionLabel->setText(Kb2::UTF8String(HubSupport::text("Trophy_Description_" + number)));
        room->m_TitleLabel->setText(Kb2::UTF8String(HubSupport::text("Trophy_Title_" + number)));
        for (Kb2::Sprite* node : labels)
            fade(node, 0.0f, 1.0f);
    } else {
        SpriteTrophy::grow(room->trophy(room->m_Zoomed), false, room->m_Veil.get());
        for (Kb2::Sprite* node : labels)
            fade(node, 1.0f, 0.0f);
        room->m_BackButton->setEnabled(true);
        room->m_Zoomed = -1;
    }
    // m_Zooming is set only when the container exists, and it is cleared again if the delay or the
    // closing method cannot be attached. This way a broken chain can never block clicks for good.
    // Otherwise onZoomFinished clears it after SpriteTrophy::ZOOM_TIME.
    Kb2::Modifier* moving = Kb2::AnimTree::addModifier(new Kb2::ModifierContainer(true, "Zoom Trophy"),
                                                       room->modifierContainer());
    if (!moving)
        return;
    room->m_Zooming = true;
    Kb2::Modifier* wait = addUnder(new Kb2::ModifierDelay(SpriteTrophy::ZOOM_TIME), room, moving);
    if (!wait || !addUnder(new Kb2::ModifierMethod<SceneTrophy>(&SceneTrophy::onZoomFinished), room, wait))
        room->m_Zooming = false;
}

// The two back buttons' commands. Any other command is ignored.
void SceneTrophy::onCommand(const std::string& command, Kb2::BaseObject*)
{
    if (command == "TrophyMainMenu")
        HubSupport::changeScene("SCENE_SELECTION", "sceneselection", false);
    else if (command == "TrophyAttic")
        HubSupport::changeScene("SCENE_ATTIC", "sceneattic", false);
}
