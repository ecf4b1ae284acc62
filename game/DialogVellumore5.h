// The base of every game dialog: the engine's dialog with an optional
// darkened background ("dodarkenbackground" present and not "false": black
// at half alpha over everything behind it), a fade in and out of
// "DIALOG_FADE_TIME" milliseconds (an integer constant of the basic
// properties), and a close callback run once the fade-out has removed the
// dialog. How a game dialog comes in when shown is its entrance: most show
// at once and hold their input for the fade time; the menus (the round's
// menu, its settings and the pause dialog, the player list and the name
// dialog) fade in, their input off until they are in; a dialog that comes
// in with an animation of its own does neither. Either way the second click
// of a double click that opened it, or closed the one before it, does not
// take it a step further. A step of the dialog that brings something in by
// itself (a page) holds the input the same way until that is in. Once it
// starts fading out, it takes no input any more.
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

    // How a dialog comes in when shown.
    enum Entrance {
        // Shown at once; its input held for the fade time.
        ENTRANCE_AT_ONCE,
        // The fade-in, its input off until it is in.
        ENTRANCE_FADE_IN,
        // Neither: an animation of the dialog's own brings it in.
        ENTRANCE_OWN,
    };

    // The show: the engine's dialog show (background picture, input for the
    // components), then the darkened background when asked for, then the
    // dialog's entrance.
    void loadResources() override;
    // Nothing here; the game dialogs answer their components' commands.
    void onCommand(const std::string& command, Kb2::BaseObject* argument) override;

    // The background behind the dialog becomes black at half alpha.
    void darkenBackground();
    // Input off, alpha 0, then a fade to 1 over the fade time after which
    // the input comes on.
    void fadeIn();
    // A step that brings something in over the time (milliseconds): input
    // off until it is in, so one click takes one step. Asked while a
    // fade-in or an earlier hold runs, it holds from the end of that on:
    // only the last hold's end brings the input back. Nothing while the
    // dialog is closing.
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
    Entrance entrance() const { return m_Entrance; }

protected:
    // Set by a dialog that comes in otherwise than at once.
    void setEntrance(Entrance entrance) { m_Entrance = entrance; }

private:
    static inline Kb2::iGuiMethod::Method s_RoundResume = nullptr;

    static void enableInputMethod(Kb2::BaseObject* target, Kb2::BaseObject* caller);
    static void closeStep(Kb2::BaseObject* target, Kb2::BaseObject* caller);
    // Adds the step that brings the input back, as the one to wait for.
    void addInputOnStep();
    static void closeCallbackStep(Kb2::BaseObject* target, Kb2::BaseObject* caller);

    // Not counted: the target outlives the dialog's fade (a scene).
    Kb2::BaseObject* m_CloseTarget;
    Kb2::iGuiMethod::Method m_CloseMethod;
    bool m_DarkenBackground;
    bool m_Closing;
    Entrance m_Entrance;
    // The input-on step of the last fade-in or hold asked for, until it
    // runs: the one that brings the input back (an earlier one does
    // nothing). Compared only, never followed.
    const Kb2::BaseObject* m_InputOnStep;
};
