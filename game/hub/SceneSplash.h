// The first scene: the maker's branding (an animation the scene's
// description may hold, then a fade to black) and the numbered splash
// pictures "splash/splash<n>.jpg" (or ".png"), each faded in, held and faded
// out, while the section "preloading" loads; then the loading scene through
// "TRANSITION_SPLASH". The splash ignores a request to close the window.
//
// "splash/branding.xml" (optional) may set "SPLASH_FADE_TIME" (ms, 500),
// "SPLASH_DISPLAY_TIME" (ms, 1700) and "SHOW_BRACKWATER_ANIMATION" (on
// unless empty or "false"). Pictures are centred for an 800 x 600 screen.
// The first picture is loaded on a thread beside the start-up
// (SplashPicture) and taken over when its step comes.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/ClassInfo.h"
#include "engine/scene/Scene.h"

namespace Kb2 {
class AbstractProperty;
class Modifier;
class PropertyNode;
class Sprite;
} // namespace Kb2

class SceneSplash : public Kb2::Scene {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;
    static constexpr int32_t SCREEN_WIDTH = 800;
    static constexpr int32_t SCREEN_HEIGHT = 600;
    static constexpr int32_t DEFAULT_DISPLAY_TIME = 1700;
    static constexpr int32_t DEFAULT_FADE_TIME = 500;
    // The branding step lasts this much longer than a picture's hold.
    static constexpr int32_t BRANDING_EXTRA_TIME = 400;

    explicit SceneSplash(const Kb2::PropertyNode* description);
    ~SceneSplash() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // Once the sequence is over: switches to "SCENE_LOAD" as soon as the
    // section "preloading" is loaded.
    void update(int32_t ms) override;
    // The description's components, the black cover, the branding file,
    // then the first step.
    void loadComponents() override;
    // False: closing the window is not asked about here.
    bool confirmQuit() override;

    // One step of the sequence (the branding, or the next picture), each of
    // its animations starting when the one before has finished; a last
    // step that calls this again unless the sequence is over.
    static void showNextStep(Kb2::BaseObject* scene, Kb2::BaseObject* caller);

    // Where a picture of that size is placed: centred on the screen.
    static int32_t centredX(int32_t width);
    static int32_t centredY(int32_t height);
    // "splash/splash<n>.jpg", else ".png" when that exists, else empty.
    static std::string pictureFile(int32_t number);

    bool showsBranding() const { return m_showBranding; }
    bool isSequenceFinished() const { return m_sequenceFinished; }
    bool hasSwitched() const { return m_switched; }
    int32_t displayTime() const { return m_displayTime; }
    int32_t fadeTime() const { return m_fadeTime; }
    int32_t picturesShown() const { return m_picturesShown; }
    Kb2::Sprite* cover() const { return m_cover; }

private:
    void readBranding();
    void nextStep();

    bool m_showBranding;
    bool m_sequenceFinished;
    bool m_switched;
    int32_t m_displayTime;
    int32_t m_fadeTime;
    int32_t m_picturesShown;
    // A component of the scene.
    Kb2::Sprite* m_cover;
};
