/*
 * Builds and runs a customer's request bubble: a sprite with a centred label for the request text
 * and a centred picture child for the hint. The round scene reports finds and hand-overs through
 * itemFound and itemDelivered, which lower m_toFind and m_toDeliver; a delivery also drops an
 * element of m_items and redraws text and picture from the new first element. update counts down
 * the hint-picture and thermometer timers, playing the lose-hint sound and restoring the frame
 * when either runs out, and steps a jiggle around a saved rest position. While the round scene is
 * paused only the base sprite's own update runs.
 */
#include "game/round/RequestBubble.h"

#include <algorithm>
#include <cmath>

#include "engine/app/Random.h"
#include "engine/core/StringConversion.h"
#include "engine/media/Font.h"
#include "engine/media/ResourceManager.h"
#include "engine/media/ResourceObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/iSceneSoundPlayer.h"
#include "game/round/SceneGameBase.h"

KB2_DEFINE_CLASS_RECORD(RequestBubble, "RequestBubble", &Kb2::Sprite::classInfo())

namespace {

// The text's room: the bubble less 5 pixels on each side and 10 above and
// below.
const float LABEL_INSET_X = 10.0f;
const float LABEL_INSET_Y = 20.0f;
// The label sits this far above the bubble's middle.
const float LABEL_RAISE = 2.0f;
const float LABEL_LINE_HEIGHT = 17.0f;
const int32_t WRAP_WORDS = 1;
const int32_t ALIGN_CENTRE = 1;
const int32_t ANCHOR_CENTRE = 4;
// The hint picture is fitted into the bubble less this much in each dimension.
const float PICTURE_MARGIN = 20.0f;

Kb2::Image* bubbleImage()
{
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    // Null when no resource manager exists.
    return resources ? resources->getImage("iRequestBubble", "scenegame").get() : nullptr;
}

Kb2::Font* requestFont()
{
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    Kb2::ResourceObject* found = resources ? resources->getResource("FontRequest", "default") : nullptr;
    // Null unless the resource exists and its payload is a Font.
    return found ? dynamic_cast<Kb2::Font*>(found->payload()) : nullptr;
}

// A scale factor that fits size into room, between 0.01 and 1.0.
float fitScale(float room, float size)
{
    // A size of 0, negative or NaN leaves the scale at 1; room 80 and size 160 give 0.5, room 200
    // and size 100 stay at 1.0.
    if (!(size > 0.0f))
        return 1.0f;
    return std::min(std::max(room / size, 0.01f), 1.0f);
}

void playLoseHint()
{
    // Silent when no sound player is installed or the sound is not found.
    Kb2::iSceneSoundPlayer* player = Kb2::iSceneSoundPlayer::installed();
    if (!player)
        return;
    Kb2::SmartPtr<Kb2::BaseObject> sound(player->findSound("SFX_UI_lose_hint", "scenegame"));
    if (sound)
        player->playSound(sound.get());
}

bool sameImage(const FindableItem* a, const FindableItem* b)
{
    // A null image matches nothing, not even another null image.
    return a && b && a->image() && a->image() == b->image();
}

} // namespace

RequestBubble::RequestBubble(const KbVector<Kb2::SmartPtr<FindableItem>>& items, int32_t count)
    : Kb2::Sprite(0.0f, 0.0f, bubbleImage()),
      m_items(items),
      m_toFind(count),
      m_toDeliver(count),
      m_scene(nullptr),
      m_textShown(true),
      m_pictureMode(false),
      m_pictureTime(0),
      m_thermometerMode(false),
      m_thermometerTime(0),
      m_restX(0.0f),
      m_restY(0.0f),
      m_shakeTime(0),
      m_lastShake(0)
{
    // Taken once here; roundScene checks its kind on each use.
    if (Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance())
        m_scene = scenes->currentScene();
    // A frame is set only when the image has that many, so a short or missing image keeps its
    // frame.
    if (frameCount() > FRAME_TEXT)
        setFrame(FRAME_TEXT);

    const float w = width();
    const float h = height();
    // The picture starts without an image, centred on the bubble; updatePicture gives it the first
    // wanted item's image.
    m_picture = new Kb2::Sprite(0.0f, 0.0f, nullptr);
    Kb2::GameNode::addChild(m_picture.get(), this);
    m_picture->setAnchorPointKind(ANCHOR_CENTRE);
    m_picture->setPosition(w * 0.5f, h * 0.5f);

    // Anchored at its centre at the bubble's middle, floored to a whole pixel and raised; a bubble
    // 100 by 60 puts it at (50, 28) with room 90 by 40.
    m_label = new Kb2::Label(requestFont(), std::floor(w * 0.5f), std::floor(h * 0.5f) - LABEL_RAISE,
                             w - LABEL_INSET_X, h - LABEL_INSET_Y, WRAP_WORDS);
    Kb2::GameNode::addChild(m_label.get(), this);
    m_label->setAnchorPointKind(ANCHOR_CENTRE);
    m_label->setAlignment(ALIGN_CENTRE);
    m_label->setLineHeight(LABEL_LINE_HEIGHT);

    // Both are prepared now so a mode switch only toggles visibility; the text shows first.
    updateText();
    updatePicture();
    m_label->setVisible(true);
    m_picture->setVisible(false);
}

RequestBubble::~RequestBubble() = default;

void RequestBubble::onCommand(const std::string& command, Kb2::BaseObject*)
{
    if (command != "setThermModeTrue")
        return;
    // Restarts the full countdown even when the mode is already on, then asks the round scene, if
    // any, to redraw the reading.
    m_thermometerMode = true;
    m_thermometerTime = MODE_TIME;
    if (SceneGameBase* scene = roundScene())
        scene->refreshThermometer(this);
}

void RequestBubble::update(int32_t time)
{
    // The base sprite updates even while paused; only the timers and the jiggle wait.
    Kb2::Sprite::update(time);
    SceneGameBase* scene = roundScene();
    if (scene && scene->isPaused())
        return;
    if (m_pictureMode) {
        // A timer that runs out is clamped to 0, the lose-hint sound plays and its mode ends.
        m_pictureTime -= time;
        if (m_pictureTime <= 0) {
            m_pictureTime = 0;
            playLoseHint();
            setPictureMode(false);
        }
    }
    if (m_thermometerMode) {
        m_thermometerTime -= time;
        if (m_thermometerTime <= 0) {
            m_thermometerTime = 0;
            playLoseHint();
            endThermometerMode();
        }
    }
    if (m_shakeTime > 0) {
        m_shakeTime -= time;
        if (m_shakeTime > 0) {
            // A new offset is picked only after more than SHAKE_STEP has passed since the last
            // one; a 500 jiggle first steps once m_shakeTime falls below 430.
            if (m_lastShake - m_shakeTime > SHAKE_STEP) {
                m_lastShake = m_shakeTime;
                Kb2::Random* random = Kb2::Random::getInstance();
                // Cases 0 to 2 move one pixel right, left or down from rest and any other value
                // up; without a random source case 0 applies.
                switch (random ? random->range(0, 4) : 0) {
                case 0: setPosition(m_restX + 1.0f, m_restY); break;
                case 1: setPosition(m_restX - 1.0f, m_restY); break;
                case 2: setPosition(m_restX, m_restY + 1.0f); break;
                default: setPosition(m_restX, m_restY - 1.0f); break;
                }
            }
        } else {
            // When the time runs out the bubble returns exactly to rest.
            m_shakeTime = 0;
            setPosition(m_restX, m_restY);
        }
    }
}

bool RequestBubble::wants(FindableItem* item, bool ignoreCount) const
{
    // With ignoreCount the match is checked even after the count is used up.
    if (!ignoreCount && m_toFind <= 0)
        return false;
    for (const Kb2::SmartPtr<FindableItem>& wanted : m_items) {
        if (sameImage(wanted.get(), item))
            return true;
    }
    return false;
}

void RequestBubble::itemFound(FindableItem* item)
{
    for (const Kb2::SmartPtr<FindableItem>& wanted : m_items) {
        if (!sameImage(wanted.get(), item))
            continue;
        // One find is counted per call, however many elements share the image; reaching zero ends
        // a running thermometer reading, and any find ends the hint picture without the lose
        // sound.
        --m_toFind;
        if (m_toFind < 1 && m_thermometerMode)
            endThermometerMode();
        if (m_pictureMode)
            setPictureMode(false);
        return;
    }
}

void RequestBubble::itemDelivered(FindableItem* item)
{
    // Once everything is handed over, further deliveries are ignored.
    if (m_toDeliver <= 0)
        return;
    // The item handed over leaves the list itself when it is in it, so what
    // stays wanted is still in the picture: a sparkle on the first wanted
    // item never shows one already taken to the bar. Another copy of its
    // picture leaves the first element that shows it.
    int32_t at = -1;
    // The exact item wins over an earlier element that only shares its image: the loop stops at
    // the exact match, while at keeps the first image match found before it.
    for (int32_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].get() == item) {
            at = i;
            break;
        }
        if (at < 0 && sameImage(m_items[i].get(), item))
            at = i;
    }
    if (at < 0)
        return;
    --m_toDeliver;
    // The text is redone while the element is still in the list; the picture only after it has
    // gone.
    updateText();
    m_items.erase(m_items.begin() + at);
    updatePicture();
}

void RequestBubble::setPictureMode(bool on)
{
    m_pictureMode = on;
    m_textShown = !on;
    m_label->setVisible(!on);
    m_picture->setVisible(on);
    // The frame follows the display mode even during a thermometer reading.
    const int32_t frame = on ? FRAME_PICTURE : FRAME_TEXT;
    if (frameCount() > frame)
        setFrame(frame);
    // Turning on restarts the countdown; turning off leaves the timer as it is.
    if (on)
        m_pictureTime = MODE_TIME;
}

void RequestBubble::startShake(int32_t duration)
{
    // A jiggle already running keeps its rest position.
    if (m_shakeTime <= 0) {
        m_restX = x();
        m_restY = y();
    }
    m_shakeTime = duration;
    // Equal to the duration, so the first step waits more than SHAKE_STEP.
    m_lastShake = duration;
}

void RequestBubble::endThermometerMode()
{
    m_thermometerMode = false;
    // Back to the frame of whichever display mode is current.
    const int32_t frame = m_pictureMode ? FRAME_PICTURE : FRAME_TEXT;
    if (frameCount() > frame)
        setFrame(frame);
}

void RequestBubble::updateText()
{
    if (m_items.empty()) {
        m_label->setText(Kb2::UTF8String());
        return;
    }
    FindableItem* first = m_items[0].get();
    // A count of 0 or 1 shows the first element's name; 3 gives "3", a space and the plural name,
    // which is set up on first need if still empty.
    if (m_toDeliver < 2) {
        m_label->setText(first->displayName());
    } else {
        if (first->m_pluralName.bytes().empty())
            first->setUp();
        m_label->setText(Kb2::UTF8String(Kb2::intToString(m_toDeliver) + " " + first->m_pluralName.bytes()));
    }
}

void RequestBubble::updatePicture()
{
    FindableItem* first = m_items.empty() ? nullptr : m_items[0].get();
    m_picture->setImage(first ? first->image() : nullptr);
    // Scaled evenly by the smaller fit: a bubble 100 by 60 and a picture 160 by 40 give 0.5 across
    // and 1.0 down, so 0.5.
    const float scaleY = fitScale(height() - PICTURE_MARGIN, m_picture->height());
    const float scaleX = fitScale(width() - PICTURE_MARGIN, m_picture->width());
    m_picture->setScale(std::min(scaleY, scaleX));
}

SceneGameBase* RequestBubble::roundScene() const
{
    // Null when no scene was current at construction or it is no SceneGameBase; the kind check
    // backs the static_cast.
    return m_scene && m_scene->isKindOf(SceneGameBase::classInfo()) ? static_cast<SceneGameBase*>(m_scene) : nullptr;
}
