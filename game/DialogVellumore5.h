// The base of every game dialog: the engine's dialog with an optional
// darkened background ("dodarkenbackground" present and not "false": black
// at half alpha over everything behind it), a fade in and out of
// "DIALOG_FADE_TIME" milliseconds (an integer constant of the basic
// properties), and a close callback run once the fade-out has removed the
// dialog. Every game dialog comes in with the fade-in when shown (a dialog
// that comes in with an animation of its own opts out); while it fades in,
// its input is off, so the second click of a double click that opened it,
// or closed the one before it, does not take it a step further. A step of
// the dialog that brings something in by itself (a page) holds the input
// the same way until that is in. Once it starts fading out, it takes no
// input any more.
//
// The object factory knows it as "DialogVellumore5".
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/ClassInfo.h"
#include "engine/scene/Dialog.h"
#include "engine/core/iGuiMethod.h"

namespace Kb2 {
class AbstractProperty;
class PropertyNode;
class Scene;
} // namespace Kb2

class DialogVellumore5 : public Kb2::Dialog, public Kb2::iGuiMethod {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;
    // Darkened background: black at this alpha.
    static constexpr float DARKEN_ALPHA = 0.5f;

    explicit DialogVellumore5(const Kb2::PropertyNode* description);
    ~DialogVellumore5() override;

    // The object factory's creator; anything but a node reads as the empty
    // description.
    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // The listener, the callback part, then the dialog's.
    Kb2::Interface* getInterface(const Kb2::ClassInfo* interfaceRecord) override;
    Kb2::BaseObject* interfaceOwner() override { return this; }

    // The show: the engine's dialog show (background picture, input for the
    // components), then the darkened background when asked for, then the
    // fade-in (unless the dialog opted out).
    void loadResources() override;
    // Nothing here; the game dialogs answer their components' commands.
    void onCommand(const std::string& command, Kb2::BaseObject* argument) override;

    // The background behind the dialog becomes black at half alpha.
    void darkenBackground();
    // Input off, alpha 0, then a fade to 1 over the fade time after which
    // the input comes on.
    void fadeIn();
    // A step that brings something in over the time (milliseconds): input
    // off until it is in (after a fade-in still running), so one click
    // takes one step. Nothing while the dialog is closing.
    void holdInput(int32_t time);
    // Input off for good, a fade from 1 to 0 over the fade time, then the
    // dialog leaves its scene and the close callback (when set) runs with
    // its target. A second call while closing does nothing.
    void fadeOut();
    // The dialog and its components take input.
    void enableInput();
    // The dialog and its components take no input.
    void disableInput();

    // Attaches the dialog as the scene's last child (on top) and shows it.
    void showOnTop(Kb2::Scene* scene);
    // Opens the dialog of the description in the current scene (the one
    // open under that name when there is one, unless it is fading out),
    // puts it on top and shows it;
    // null when there is no scene or the description makes no dialog.
    static Kb2::Dialog* openOnTop(const std::string& definition);
    // The scene the dialog is linked under, else the scene manager's
    // current scene (the target of a running transition).
    Kb2::Scene* owningScene() const;
    // Takes the dialog out of its scene's dialog list and the tree.
    void close();

    // The fade time: "DIALOG_FADE_TIME" of the basic properties (0 without).
    static int fadeTime();
    // The scene manager's current scene (the transition's target while one
    // runs), or null.
    static Kb2::Scene* currentScene();
    // Plays the sound of that name from the resource section "default"
    // once (volume 1, panning 0, pitch 1); nothing when it is missing.
    static void playSound(const std::string& name);
    // The named descendant when it is of the class, else null.
    template <class T>
    T* part(const std::string& name) const
    {
        Kb2::GameNode* node = findChild(name, true);
        return node && node->isKindOf(T::classInfo()) ? static_cast<T*>(node) : nullptr;
    }

    // What the menu's "continue" and the pause dialog's close run on the
    // round scene (the round frame installs its resume; nothing until then).
    static void setRoundResumeMethod(Kb2::iGuiMethod::Method method) { s_RoundResume = method; }
    static Kb2::iGuiMethod::Method roundResumeMethod() { return s_RoundResume; }

    // The close callback, run with its target after the fade-out.
    void setCloseCallback(Kb2::BaseObject* target, Kb2::iGuiMethod::Method method)
    {
        m_CloseTarget = target;
        m_CloseMethod = method;
    }
    Kb2::BaseObject* closeTarget() const { return m_CloseTarget; }
    Kb2::iGuiMethod::Method closeMethod() const { return m_CloseMethod; }
    bool darkensBackground() const { return m_DarkenBackground; }
    bool isClosing() const { return m_Closing; }
    bool fadesInWhenShown() const { return m_FadeInWhenShown; }

protected:
    // For a dialog that comes in with an animation of its own: its show
    // leaves out the fade-in.
    void setFadeInWhenShown(bool fade) { m_FadeInWhenShown = fade; }

private:
    static inline Kb2::iGuiMethod::Method s_RoundResume = nullptr;

    static void enableInputMethod(Kb2::BaseObject* target, Kb2::BaseObject* caller);
    static void closeStep(Kb2::BaseObject* target, Kb2::BaseObject* caller);
    static void closeCallbackStep(Kb2::BaseObject* target, Kb2::BaseObject* caller);

    // Not counted: the target outlives the dialog's fade (a scene).
    Kb2::BaseObject* m_CloseTarget;
    Kb2::iGuiMethod::Method m_CloseMethod;
    bool m_DarkenBackground;
    bool m_Closing;
    bool m_FadeInWhenShown;
};
