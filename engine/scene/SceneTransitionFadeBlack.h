// Fades a cover of one colour (black by default) over the whole window,
// waits there until the resources are loaded (when it waits for them), and
// fades it out again over the target. A child named "LOADING_LABEL" (a
// label) is shown on the cover when loading takes longer than the show delay,
// with zero to three dots that change every 300 milliseconds, and stays for
// at least the show time.
//
// Description keys: "color" (packed 0xAARRGGBB; its alpha is not used),
// "time" (1000), "showdelay" (3000), "showtime" (1500), "wait" (true).
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/SceneTransition.h"

namespace Kb2 {

class AbstractProperty;

class SceneTransitionFadeBlack : public SceneTransition {
    KB2_CLASS_RECORD(SceneTransitionFadeBlack)

public:
    enum Phase : int32_t {
        PHASE_FADING_IN = 0,
        PHASE_COVERED = 1,
        PHASE_FADING_OUT = 2,
    };
    static constexpr int32_t DEFAULT_TIME = 1000;
    static constexpr int32_t DEFAULT_SHOW_DELAY = 3000;
    static constexpr int32_t DEFAULT_SHOW_TIME = 1500;
    static constexpr int32_t DOT_TIME = 300;
    static constexpr int32_t DOT_CYCLE = 1200;
    static constexpr int32_t LABEL_FADE_IN_TIME = 300;
    // How long an update that waits for the loader sleeps.
    static constexpr uint32_t WAIT_SLEEP = 10;

    explicit SceneTransitionFadeBlack(const PropertyNode* description = nullptr);

    // The object factory's create function ("FadeBlackTransition" and
    // "SceneTransitionFadeBlack").
    static BaseObject* create(AbstractProperty* description);

    // Shows itself and starts fading the cover in; the source stays shown
    // under it. Takes the loading label above the cover. False.
    bool activate() override;
    // Keeps the source shown while the cover fades in; once covered, shows
    // the loading label when loading takes long, and starts the fade-out
    // when loading is over and the label has been shown long enough.
    void update(int32_t time) override;

    int32_t phase() const { return m_phase; }
    Sprite* loadingLabel() const { return m_label; }
    int32_t showDelay() const { return m_showDelay; }
    int32_t showTime() const { return m_showTime; }
    int32_t time() const { return m_time; }
    bool waits() const { return m_wait; }

protected:
    // The text of the loading label (a label), and setting it.
    virtual std::string labelText(Sprite* label);
    virtual void setLabelText(Sprite* label, const std::string& text);

private:
    // Leaves the source, fades the cover and the label out and hands the
    // target on at the end.
    void fadeOut();
    static void coveredMethod(BaseObject* target, BaseObject* caller);

    // Not counted: a child of the transition.
    Sprite* m_label;
    std::string m_labelText;
    int32_t m_showDelay;
    int32_t m_showTime;
    int32_t m_dotsTimer;
    bool m_wait;
    int32_t m_time;
    int32_t m_phase;
};

} // namespace Kb2
