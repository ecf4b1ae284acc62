// The speech bubble over a customer in a hidden-object round: the request
// (the articles wanted and how many), shown as text (the name, or a count
// and the plural name) or, while a hint is active, as the picture of the
// wanted article. It keeps the request's two counters (still to find, still
// to hand over), runs the timers of the hint picture and of the thermometer
// reading, and can jiggle for a moment. A plain sprite: it takes no input
// and is never created by name; the round scene makes one per customer.
//
// Its image is "iRequestBubble" of section "scenegame": frame 4 normally,
// frame 9 while the picture shows; the thermometer reading uses frames 0 to
// 8.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/ClassInfo.h"
#include "engine/core/KbVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "game/round/FindableItem.h"

namespace Kb2 {
class Scene;
}

class SceneGameBase;

class RequestBubble : public Kb2::Sprite {
    KB2_DECLARE_CLASS_RECORD()

public:
    static constexpr int32_t FRAME_TEXT = 4;
    static constexpr int32_t FRAME_PICTURE = 9;
    // Hint picture and thermometer reading last this long.
    static constexpr int32_t MODE_TIME = 40000;
    // A jiggle steps at most this often.
    static constexpr int32_t SHAKE_STEP = 70;

    // A copy of the list (the first element stands for the request) and the
    // count wanted. The scene in charge (the target of a running transition)
    // becomes the bubble's scene.
    RequestBubble(const KbVector<Kb2::SmartPtr<FindableItem>>& items, int32_t count);
    ~RequestBubble() override;
    RequestBubble(const RequestBubble&) = delete;
    RequestBubble& operator=(const RequestBubble&) = delete;

    // "setThermModeTrue" starts the thermometer reading; others are ignored.
    void onCommand(const std::string& command, Kb2::BaseObject* argument) override;
    // The timers and the jiggle; nothing while the round is paused.
    void update(int32_t time) override;

    // Whether an element shows the item's image, and something is left to
    // find (unless ignoreCount).
    bool wants(FindableItem* item, bool ignoreCount) const;
    // The first element with the item's image counts a find.
    void itemFound(FindableItem* item);
    // Hands one item over: the count shown goes down.
    void itemDelivered(FindableItem* item);
    // Shows the wanted article's picture (on) or the text (off).
    void setPictureMode(bool on);
    // Starts a jiggle of the duration around the present position.
    void startShake(int32_t duration);
    // The bubble's frame once the thermometer mode has ended.
    void endThermometerMode();

    // The request's text (the name, or the count and the plural name).
    void updateText();
    // The picture of the first wanted article, scaled into the bubble.
    void updatePicture();
    // The round scene the bubble belongs to, or null.
    SceneGameBase* roundScene() const;

    // The round scene reads and sets these directly.
    KbVector<Kb2::SmartPtr<FindableItem>> m_items;
    int32_t m_toFind;
    int32_t m_toDeliver;
    // Not counted: the scene outlives its customers.
    Kb2::Scene* m_scene;
    Kb2::SmartPtr<Kb2::Sprite> m_picture;
    Kb2::SmartPtr<Kb2::Label> m_label;
    bool m_textShown;
    bool m_pictureMode;
    int32_t m_pictureTime;
    bool m_thermometerMode;
    int32_t m_thermometerTime;
    float m_restX;
    float m_restY;
    int32_t m_shakeTime;
    int32_t m_lastShake;
};
