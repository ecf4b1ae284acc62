// The round's extra finds (hint pickups, thermometers, cameras, exploding
// cans, the collectable picture), the first-find tutorials, the hint count
// and buttons, the thermometer's hot-and-cold reading and the camera flash.
#include "game/round/SceneGame.h"

#include <cmath>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "engine/app/Random.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/StringConversion.h"
#include "engine/media/Image.h"
#include "engine/media/ImageAccess.h"
#include "engine/media/ImageData.h"
#include "engine/media/ImageFrame.h"
#include "engine/media/ResourceManager.h"
#include "engine/scene/Button.h"
#include "engine/scene/Label.h"
#include "engine/scene/Lua.h"
#include "engine/scene/LuaValue.h"
#include "engine/scene/ModifierAlpha.h"
#include "engine/scene/ModifierContainer.h"
#include "engine/scene/ModifierDelay.h"
#include "engine/scene/ModifierMethod.h"
#include "engine/scene/ModifierScale.h"
#include "game/Vellumore5Player.h"
#include "game/round/FindableItem.h"
#include "game/round/ItemView.h"
#include "game/round/RequestBubble.h"

namespace {

// What each kind of extra find records and which tutorial and trophy it
// belongs to.
struct SpecialKind {
    int kind;      // Vellumore5Player::SpecialKind
    int count;     // per location
    int seenFlag;  // tutorial flag
    int tutorial;  // dialog kind
    int trophy;
};
// Each count matches the size of the per-location array in foundFlag, and each trophy matches
// nextTrophy's collection trophies. Cans and the collectable share seen flag 5 and tutorial 4.
const SpecialKind HINT = {Vellumore5Player::SPECIAL_HINT, 4, 2, 1, 0};
const SpecialKind THERMOMETER = {Vellumore5Player::SPECIAL_THERMOMETER, 2, 3, 2, 3};
const SpecialKind CAMERA = {Vellumore5Player::SPECIAL_CAMERA, 2, 4, 3, 4};
const SpecialKind EXPLODABLE = {Vellumore5Player::SPECIAL_EXPLODABLE, 3, 5, 4, 2};
const SpecialKind COLLECTABLE = {Vellumore5Player::SPECIAL_COLLECTABLE, 1, 5, 4, 1};

// Timings of the camera flash: the sprite grows and fades while a wait runs in the same group, and
// startCameraFlash is chained to the wait.
constexpr int32_t FLASH_GROW = 250;
constexpr int32_t FLASH_FADE = 250;
constexpr int32_t FLASH_WAIT = 200;
constexpr float FLASH_START_SCALE = 0.1f;
constexpr float FLASH_END_SCALE = 1.6f;
constexpr float FLASH_ALPHA = 0.9f;
// Position and clip size of the black frame sprite that playCanOrPicture attaches as a child of
// the collectable picture.
constexpr float FRAME_X = -4.0f;
constexpr float FRAME_Y = -29.0f;
constexpr float FRAME_CLIP_W = 247.0f;
constexpr float FRAME_CLIP_H = 255.0f;

// The player's found flag of a special find; null outside the tables.
bool* foundFlag(Vellumore5Player& player, int kind, int location, int index)
{
    // Location and index are both one-based. For example, hint index 4 at location 2 is
    // m_HintFound[1][3], and hint index 5 gives null. The collectable ignores the index.
    if (!Vellumore5Player::isStoryLocation(location))
        return nullptr;
    const int l = location - 1;
    switch (kind) {
    case Vellumore5Player::SPECIAL_HINT:
        return index >= 1 && index <= 4 ? &player.m_HintFound[l][index - 1] : nullptr;
    case Vellumore5Player::SPECIAL_THERMOMETER:
        return index >= 1 && index <= 2 ? &player.m_ThermometerFound[l][index - 1] : nullptr;
    case Vellumore5Player::SPECIAL_CAMERA:
        return index >= 1 && index <= 2 ? &player.m_CameraFound[l][index - 1] : nullptr;
    case Vellumore5Player::SPECIAL_EXPLODABLE:
        return index >= 1 && index <= 3 ? &player.m_ExplodableFound[l][index - 1] : nullptr;
    case Vellumore5Player::SPECIAL_COLLECTABLE:
        return &player.m_CollectableFound[l];
    default:
        return nullptr;
    }
}

// Every flag of the kind set in all story locations.
bool allFound(const Vellumore5Player& player, const SpecialKind& kind)
{
    // Goes through isSpecialFound with one-based locations and indices, whereas allCount in
    // SceneGameEnd.cpp reads the arrays directly from zero.
    for (int location = 1; location <= Vellumore5Player::LOCATIONS; ++location)
        for (int index = 1; index <= kind.count; ++index)
            if (!player.isSpecialFound(kind.kind, location, index))
                return false;
    return true;
}

Kb2::GameNode* node(FindableItem* item)
{
    // Gives the item as a GameNode, the form passed to LuaValue.
    return item;
}

// The item's picture where the player can find it: its pixels whose
// middles fall on a pixel of the window where what is drawn after the item
// lets at least half of it through and a click finds it keep their alpha,
// the others become transparent. Null when the item has no pixel where it
// is seen and a click finds it (the flash then shows all of it) or when
// the picture cannot be copied.
Kb2::SmartPtr<Kb2::Image> visiblePart(FindableItem* item, const ItemView& view)
{
    Kb2::ImageFrame* own = item->frame();
    // Gives up early when there is no frame, the frame is empty, or view.anySound() is false.
    if (!own || own->width <= 0 || own->height <= 0 || !view.anySound())
        return nullptr;
    Kb2::SmartPtr<Kb2::Image> part(Kb2::createEmpty(own->width, own->height));
    Kb2::ImageFrame* frame = Kb2::firstFrame(part.get());
    // The copy needs a frame at least as large as the item's own, because every pixel of it is
    // written below.
    if (!frame || !frame->imageData || frame->width < own->width || frame->height < own->height)
        return nullptr;
    Kb2::copyChannels(own, frame,
                      Kb2::CHANNEL_ALPHA | Kb2::CHANNEL_RED | Kb2::CHANNEL_GREEN | Kb2::CHANNEL_BLUE);
    if (!Kb2::lockFirstFrame(part.get()))
        return nullptr;
    uint8_t* bits = static_cast<uint8_t*>(Kb2::firstFrameBits(part.get()));
    if (bits) {
        const size_t pitch = frame->imageData->pitch;
        for (int32_t y = 0; y < own->height; ++y) {
            // The pitch is in bytes, and the frame's x and y give where its pixels start within
            // the locked bits.
            uint32_t* row = reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(frame->y + y) * pitch) + frame->x;
            for (int32_t x = 0; x < own->width; ++x) {
                // The middle of each pixel is mapped into the world and floored to a window pixel.
                // For example, with no scale and the item at (100.2, 50), pixel (0, 0) has its
                // middle at (100.7, 50.5), which is window pixel (100, 50).
                const Kb2::Point_t<float> at =
                    item->localToWorld(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                const int32_t px = static_cast<int32_t>(std::floor(at.x));
                const int32_t py = static_cast<int32_t>(std::floor(at.y));
                if (view.covered(px, py) || !view.finds(px, py))
                    row[x] &= 0x00FFFFFFu;
            }
        }
    }
    Kb2::unlockFirstFrame(part.get());
    // Set so that the cleared pixels are drawn as transparent.
    frame->imageData->hasAlpha = true;
    // The lock succeeded but no bits were given, so nothing was masked and null is returned.
    return bits ? part : nullptr;
}

} // namespace

bool SceneGame::functionExists(const char* name)
{
    Kb2::Lua* lua = Kb2::Lua::getInstance();
    lua_State* state = lua ? lua->getState() : nullptr;
    if (!state)
        return false;
    // The lookup pushes one value, and it is popped again so the Lua stack stays balanced. There
    // is no Lua or no state in the false case.
    lua_getglobal(state, name);
    const bool found = lua_isfunction(state, -1);
    lua_pop(state, 1);
    return found;
}

// The common steps of a pickup; true when the effect is to run now (no
// tutorial dialog waits).
bool SceneGame::pickUp(FindableItem* item, int kind, int count, int seenFlag, int tutorial, int trophy)
{
    // Marked taken first, whatever happens next.
    item->m_taken = true;
    Vellumore5Player* current = isStory() ? player() : nullptr;
    if (current) {
        // Found flags are recorded only in story rounds with a player.
        if (bool* flag = foundFlag(*current, kind, m_location, item->m_number))
            *flag = true;
        if (kind == Vellumore5Player::SPECIAL_THERMOMETER)
            m_ThermometerFinds = 0;
        SpecialKind all = {kind, count, seenFlag, tutorial, trophy};
        // Runs after the flag is set, so this pickup counts. Only the sound plays here; the trophy
        // itself is given at round end by nextTrophy.
        if (trophy >= 0 && trophy < Vellumore5Player::TROPHIES && !current->m_TrophyEarned[trophy] &&
            allFound(*current, all))
            playTrophySound();
    }
    // Held for the play methods, which take it and clear it.
    m_PendingSpecial = item;
    // When an unseen tutorial opens, false is returned and the effect is not played now. The item
    // stays in m_PendingSpecial.
    if (current && !current->seenTutorial(seenFlag) && showTutorial(tutorial, false))
        return false;
    return true;
}

void SceneGame::onHintPickup(FindableItem* item)
{
    if (!item)
        return;
    // endHint runs whether or not the effect played.
    if (pickUp(item, HINT.kind, HINT.count, HINT.seenFlag, HINT.tutorial, HINT.trophy))
        playHintPickup();
    endHint();
}

void SceneGame::onThermometer(FindableItem* item)
{
    if (!item)
        return;
    if (pickUp(item, THERMOMETER.kind, THERMOMETER.count, THERMOMETER.seenFlag, THERMOMETER.tutorial,
               THERMOMETER.trophy))
        playThermometer();
    endHint();
}

void SceneGame::onCamera(FindableItem* item)
{
    // Camera clicks are ignored while a flash is on.
    if (!item || m_CameraFlashOn)
        return;
    if (pickUp(item, CAMERA.kind, CAMERA.count, CAMERA.seenFlag, CAMERA.tutorial, CAMERA.trophy))
        playCamera();
    endHint();
}

// Unlike hints, thermometers and cameras, cans and the collectable leave any hint running.
void SceneGame::onExplodable(FindableItem* item)
{
    if (!item)
        return;
    if (pickUp(item, EXPLODABLE.kind, EXPLODABLE.count, EXPLODABLE.seenFlag, EXPLODABLE.tutorial,
               EXPLODABLE.trophy))
        playCanOrPicture();
}

void SceneGame::onCollectable(FindableItem* item)
{
    if (!item)
        return;
    if (pickUp(item, COLLECTABLE.kind, COLLECTABLE.count, COLLECTABLE.seenFlag, COLLECTABLE.tutorial,
               COLLECTABLE.trophy))
        playCanOrPicture();
}

void SceneGame::playHintPickup()
{
    // Taking and clearing the pending item makes each pickup play once; the local SmartPtr keeps
    // it alive for the call.
    Kb2::SmartPtr<FindableItem> item = m_PendingSpecial;
    m_PendingSpecial = nullptr;
    if (!item)
        return;
    playRoundSound("SFX_UI_get_hint");
    // updateMoreHintsButton enables its button from this count.
    m_HintPickupsLeft -= 1;
    // The script is called only when it exists, because of the short circuit.
    if (!functionExists("animateFoundHint") ||
        Kb2::Lua::getInstance()->call1("animateFoundHint", Kb2::LuaValue(node(item.get()))).failed) {
        // Without the script, or when it fails, the hint is counted at once.
        item->setObsolete(true);
        onCommand("animateFoundHintDone", item.get());
    }
}

void SceneGame::playThermometer()
{
    Kb2::SmartPtr<FindableItem> item = m_PendingSpecial;
    m_PendingSpecial = nullptr;
    if (!item)
        return;
    playRoundSound("SFX_get_thermometer");
    const bool script = functionExists("animateThermToBubble");
    // Each bubble either switches to thermometer mode at once, or gets a copy of the item that the
    // script flies to it. The copy is needed because the original is made obsolete below.
    for (const Kb2::SmartPtr<RequestBubble>& bubble : m_Customers) {
        if (!bubble)
            continue;
        if (!script || !item->parent()) {
            bubble->onCommand("setThermModeTrue", item.get());
            continue;
        }
        FindableItem* copy = new FindableItem(*item);
        Kb2::GameNode::addChild(copy, item->parent());
        Kb2::GameNode::moveInFrontOf(copy, item.get());
        if (Kb2::Lua::getInstance()
                ->call2("animateThermToBubble", Kb2::LuaValue(node(copy)),
                        Kb2::LuaValue(static_cast<const Kb2::GameNode*>(bubble.get())))
                .failed) {
            // When the script fails, the copy is dropped and the bubble is switched directly.
            copy->setObsolete(true);
            bubble->onCommand("setThermModeTrue", item.get());
        }
    }
    item->setObsolete(true);
}

void SceneGame::playCamera()
{
    Kb2::SmartPtr<FindableItem> item = m_PendingSpecial;
    m_PendingSpecial = nullptr;
    if (!item)
        return;
    playRoundSound("SFX_camera_flash");
    // The flash sprite is reset to the item's position, small and opaque, before it grows and
    // fades.
    if (m_CameraFlashSprite) {
        m_CameraFlashSprite->setPosition(item->x(), item->y());
        m_CameraFlashSprite->setScale(FLASH_START_SCALE);
        m_CameraFlashSprite->setAlpha(1.0f);
        m_CameraFlashSprite->setVisible(true);
    }
    Kb2::Modifier* group = schedule(new Kb2::ModifierContainer(true, "AnimateClickedOnCamera"));
    if (m_CameraFlashSprite) {
        Kb2::Modifier* grow = new Kb2::ModifierScale(FLASH_GROW, false, FLASH_END_SCALE, FLASH_END_SCALE);
        grow->setClient(m_CameraFlashSprite.get());
        schedule(grow, group);
        Kb2::Modifier* fade = new Kb2::ModifierAlpha(FLASH_FADE, 1.0f, 0.0f);
        fade->setClient(m_CameraFlashSprite.get());
        schedule(fade, group);
    }
    Kb2::Modifier* wait = schedule(new Kb2::ModifierDelay(FLASH_WAIT), group);
    schedule(new Kb2::ModifierMethod<SceneGame>(&SceneGame::startCameraFlash), wait);
    // The item is removed at once; only the flash goes on.
    item->setObsolete(true);
}

void SceneGame::playCanOrPicture()
{
    Kb2::SmartPtr<FindableItem> item = m_PendingSpecial;
    m_PendingSpecial = nullptr;
    if (!item)
        return;
    if (item->m_type == FindableItem::TYPE_EXPLODABLE) {
        playRoundSound("SFX_can_o_snakes");
        // The can is removed at once when the script is missing or fails.
        if (!functionExists("animateCanOSnakes") ||
            Kb2::Lua::getInstance()->call1("animateCanOSnakes", Kb2::LuaValue(node(item.get()))).failed)
            item->setObsolete(true);
        return;
    }
    if (item->m_type != FindableItem::TYPE_COLLECTABLE)
        return;
    // Clicks stop while the collectable picture plays.
    m_acceptClicks = false;
    playRoundSound("SFX_instant_photo");
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    Kb2::SmartPtr<Kb2::Image> image =
        resources ? resources->getImage("COLLECTABLE_" + locationCode(), "default") : Kb2::SmartPtr<Kb2::Image>();
    // image is empty when there is no resource manager.
    Kb2::Sprite* picture = addSceneSprite(item->x(), item->y(), image.get());
    picture->setAnchorPointKind(4);
    // A one-pixel image filled with 0xFF000000, used as the frame and clipped to FRAME_CLIP_W by
    // FRAME_CLIP_H.
    Kb2::SmartPtr<Kb2::Image> black(Kb2::createEmpty(1, 1));
    if (black && Kb2::lockFirstFrame(black.get())) {
        if (uint32_t* pixel = static_cast<uint32_t*>(Kb2::firstFrameBits(black.get())))
            *pixel = 0xFF000000u;
        Kb2::unlockFirstFrame(black.get());
    }
    Kb2::Sprite* frame = new Kb2::Sprite(FRAME_X, FRAME_Y, black.get());
    frame->setClipRect(0.0f, 0.0f, FRAME_CLIP_W, FRAME_CLIP_H);
    frame->setAnchorPointKind(4);
    // The frame is a child of the picture, so the two move together.
    Kb2::GameNode::addChild(frame, picture);
    item->setObsolete(true);
    if (!functionExists("animatePictureFrame") ||
        Kb2::Lua::getInstance()
            ->call2("animatePictureFrame", Kb2::LuaValue(static_cast<const Kb2::GameNode*>(picture)),
                    Kb2::LuaValue(static_cast<const Kb2::GameNode*>(frame)))
            .failed) {
        // Nobody would answer: the round goes on at once.
        picture->setObsolete(true);
        onCommand("animatePictureFrameDone", picture);
    }
}

int SceneGame::hintCount() const
{
    // Story rounds use the player's saved count, or 0 without a player; other modes use the
    // round's own count.
    if (isStory()) {
        Vellumore5Player* current = player();
        return current ? current->m_NumHints : 0;
    }
    return m_RoundHints;
}

void SceneGame::changeHints(int delta)
{
    int count = 0;
    if (isStory()) {
        if (Vellumore5Player* current = player()) {
            // Clamped at zero, so 0 plus -1 stays 0. The label and button below follow the clamped
            // value.
            current->m_NumHints = std::max(0, current->m_NumHints + delta);
            count = current->m_NumHints;
        }
    } else {
        m_RoundHints = std::max(0, m_RoundHints + delta);
        count = m_RoundHints;
    }
    if (m_HintsLabel)
        m_HintsLabel->setText(Kb2::intToString(count));
    if (m_HintButton)
        m_HintButton->setEnabled(count > 0);
}

void SceneGame::useHint()
{
    if (m_roundComplete)
        return;
    // No hint is given while any bubble is in picture mode.
    for (const Kb2::SmartPtr<RequestBubble>& bubble : m_Customers)
        if (bubble && bubble->m_pictureMode)
            return;
    // No hint is given without one to spend.
    if (hintCount() <= 0)
        return;
    playRoundSound("SFX_UI_button_hint");
    // m_HintedFinds is reset here.
    m_HintedFinds = 0;
    changeHints(-1);
    showHint();
    // The bubbles show what is wanted; the sparkle shows where one of it is.
    std::vector<FindableItem*> wanted;
    for (const Kb2::SmartPtr<RequestBubble>& bubble : m_Customers)
        if (bubble && !bubble->m_items.empty())
            wanted.push_back(bubble->m_items[0].get());
    if (wanted.empty())
        return;
    Kb2::Random* random = Kb2::Random::getInstance();
    // Without a Random instance the first bubble's item is used.
    const int32_t pick = random ? random->range(0, static_cast<int32_t>(wanted.size())) : 0;
    showHintSparkle(wanted[static_cast<size_t>(pick)]);
}

void SceneGame::updateMoreHintsButton()
{
    if (Kb2::Button* more = dynamic_cast<Kb2::Button*>(findChild("BUTTON_MOREHINTS", true)))
        more->setEnabled(m_HintPickupsLeft > 0);
}

bool SceneGame::onMouseMove(Kb2::MouseMessageData* data)
{
    // Ignored while the scene is paused; the method returns false in every case.
    if (!data || m_paused)
        return false;
    m_MousePosition = data->getPosition();
    for (const Kb2::SmartPtr<RequestBubble>& bubble : m_Customers)
        if (bubble && bubble->m_thermometerMode)
            refreshThermometer(bubble.get());
    return false;
}

// Gives the bubble frames 0 to 8. A hidden item gives 0 and a pointer over it gives 8. Otherwise
// the reading rises as the distance drops: 60 gives 5, exactly 25 gives 7, exactly 250 gives 1.
int SceneGame::thermometerReading(bool visible, bool inside, float distance)
{
    if (!visible)
        return 0;
    if (inside)
        return 8;
    if (distance > 250.0f)
        return 0;
    if (distance > 200.0f)
        return 1;
    if (distance > 150.0f)
        return 2;
    if (distance > 100.0f)
        return 3;
    if (distance > 75.0f)
        return 4;
    if (distance > 50.0f)
        return 5;
    if (distance > 25.0f)
        return 6;
    return 7;
}

void SceneGame::refreshThermometer(RequestBubble* bubble)
{
    if (!bubble)
        return;
    // A bubble with nothing left to find shows the hottest frame.
    if (bubble->m_toFind == 0) {
        bubble->setFrame(8);
        return;
    }
    // The wanted item still to be found.
    FindableItem* wanted = nullptr;
    for (const Kb2::SmartPtr<FindableItem>& item : bubble->m_items)
        if (!wanted && !item->m_taken)
            wanted = item.get();
    // Falls back to the first item even when it is taken.
    if (!wanted && !bubble->m_items.empty())
        wanted = bubble->m_items[0].get();
    if (!wanted)
        return;
    const float px = m_MousePosition.x;
    const float py = m_MousePosition.y;
    // The distance is measured to the centre of the item's box. For example, an item at (100, 200)
    // sized 40 by 20 has its centre at (120, 210); a pointer at (150, 250) is 50 away, which reads
    // 6.
    const float cx = wanted->x() + wanted->width() * 0.5f;
    const float cy = wanted->y() + wanted->height() * 0.5f;
    const float distance = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
    bubble->setFrame(thermometerReading(wanted->isVisible(), wanted->isInside(px, py), distance));
}

void SceneGame::startCameraFlash()
{
    // The wanted items, and what the player sees of each before the flash
    // covers the picture.
    std::vector<std::pair<FindableItem*, Kb2::SmartPtr<Kb2::Image>>> wanted;
    const std::vector<const Kb2::GameNode*> flash{m_FlashOverlay.get(), m_CameraFlashSprite.get()};
    for (const Kb2::SmartPtr<RequestBubble>& bubble : m_Customers) {
        if (!bubble)
            continue;
        FindableItem* item = nullptr;
        for (const Kb2::SmartPtr<FindableItem>& candidate : bubble->m_items)
            if (!item && !candidate->m_taken)
                item = candidate.get();
        if (!item)
            continue;
        // setUp runs before the visible part is worked out. That is done before the overlay is
        // made visible below, with the overlay and the flash sprite passed to viewOf.
        item->setUp();
        wanted.emplace_back(item, visiblePart(item, *viewOf(item, flash)));
    }

    m_CameraFlashOn = true;
    // onCamera refuses new cameras while m_CameraFlashOn is set.
    m_CameraFlashTime = FLASH_TIME;
    if (m_FlashOverlay) {
        m_FlashOverlay->setVisible(true);
        m_FlashOverlay->setAlpha(FLASH_ALPHA);
    }
    // Copies from an earlier flash are dropped before the new ones are added.
    m_FlashedItems.clear();
    for (const auto& shown : wanted) {
        FindableItem* copy = new FindableItem(*shown.first);
        // The flash shows each item where the player can find it.
        if (shown.second)
            copy->setShownImage(shown.second.get());
        // The copies go just in front of the overlay in its parent so they show above it; without
        // a parent they are added to the scene.
        if (m_FlashOverlay && m_FlashOverlay->parent()) {
            Kb2::GameNode::addChild(copy, m_FlashOverlay->parent());
            Kb2::GameNode::moveInFrontOf(copy, m_FlashOverlay.get());
        } else {
            Kb2::GameNode::addChild(copy, this);
        }
        copy->setAlpha(FLASH_ALPHA);
        m_FlashedItems.pushBack(Kb2::SmartPtr<FindableItem>(copy));
    }
}

void SceneGame::playTrophySound()
{
    // Used both for a completed collection in pickUp and for each trophy in awardNextTrophy.
    playRoundSound("SFX_get_trophy");
}
