// The loading scene: the menu music, partner logos from
// "properties/partners.xml" ("partners", a list of component descriptions)
// and a progress bar (the description's sprite "PROGRESS_BAR", required)
// that fills as the sections queued at start-up load, measured from what was
// left to load when the scene first updated. When nothing is pending and at
// least three seconds have passed it opens the main menu through
// "TRANSITION_DEFAULT". It asks for the busy cursor while it loads.
#pragma once

#include <cstdint>

#include "engine/core/ClassInfo.h"
#include "engine/core/MouseCursorCounter.h"
#include "game/SceneVellumore5.h"

namespace Kb2 {
class AbstractProperty;
class PropertyNode;
class Sprite;
} // namespace Kb2

class SceneLoad : public SceneVellumore5 {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;
    // The scene stays at least this long.
    static constexpr int32_t MINIMUM_TIME = 3000;
    // Sleep per frame while loading: the loader thread gets the processor.
    static constexpr int32_t LOADING_SLEEP = 100;
    static constexpr int32_t BUSY_CURSOR = 4;
    // The music's play mode (looping).
    static constexpr int32_t MUSIC_MODE = 306;

    explicit SceneLoad(const Kb2::PropertyNode* description);
    ~SceneLoad() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // Grows the bar with the load progress; once nothing is pending shows
    // it whole and, after the minimum time, schedules openMainMenu.
    void update(int32_t ms) override;
    // Lets go of the busy cursor; the scene stays listed until the main
    // menu removes it.
    void deactivate() override;
    // The components, the music, the splash scene and its section removed,
    // the partner logos, the bar clipped to nothing, the busy cursor.
    void loadComponents() override;

    // Clips the progress bar to the rectangle (in its own space, where the
    // whole bar is 0, 0 to its width and height).
    void setProgressClip(float x, float y, float width, float height);
    // Adds the main menu, sets "TRANSITION_DEFAULT" and switches to the
    // first "SCENE_SELECTION" of the scene list (a one-shot step of the
    // scene's container calls it once loading is over).
    void openMainMenu();

    // The bar's share for the progress p over the start progress: 0 to 1;
    // full when nothing was left to load at the start.
    static float barFraction(float start, float progress);

    int32_t elapsed() const { return m_elapsed; }
    bool isFinished() const { return m_finished; }
    float startProgress() const { return m_startProgress; }
    Kb2::Sprite* progressBar() const { return m_progressBar; }
    const Kb2::MouseCursorCounter& busyCursor() const { return m_busyCursor; }

private:
    // The bar's width times the fraction, from its left edge.
    void clipBar(float fraction);

    int32_t m_elapsed;
    bool m_finished;
    float m_startProgress;
    Kb2::Sprite* m_progressBar;
    float m_barWidth;
    float m_barHeight;
    Kb2::MouseCursorCounter m_busyCursor;
};
