// The quit question: a header, a message and the buttons "BUTTON_YES" (the
// program quits) and "BUTTON_NO" (the question closes). It is opened under
// the name of its header key, so a second request finds it open.
//
// The object factory knows it as "DialogYesNo".
#pragma once

#include <string>

#include "game/DialogVellumore5.h"

namespace Kb2 {
class Button;
class Label;
} // namespace Kb2

class DialogYesNo : public DialogVellumore5 {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;
    // The description the question is made from.
    static const char* const DEFINITION;
    // The quit question's keys; the open question is named after the header
    // key.
    static const char* const QUIT_HEADER_KEY;
    static const char* const QUIT_MESSAGE_KEY;

    explicit DialogYesNo(const Kb2::PropertyNode* description);
    ~DialogYesNo() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // Replaces the scene's dialog named headerKey by a new question of that
    // name from "DIALOG_YESNO" with the texts of both keys, puts it on top
    // of the scene and shows it. Yes calls the quit request with the target
    // (the dialog when null), no closes the question. Null without a scene
    // or when the description makes no question.
    static DialogYesNo* open(Kb2::Scene* scene, const std::string& headerKey, const std::string& messageKey,
                             Kb2::BaseObject* target);
    // The application's quit request: the game window is asked to close
    // (which ends the main loop), or without a window the running flag is
    // cleared.
    static void requestQuit(Kb2::BaseObject* target, Kb2::BaseObject* caller);

    // Finds the parts, binds the buttons and sets the texts.
    void layout(const std::string& headerKey, const std::string& messageKey, Kb2::BaseObject* target);

    Kb2::Label* header() const { return m_Header; }
    Kb2::Label* message() const { return m_Message; }
    Kb2::Button* yesButton() const { return m_YesButton; }
    Kb2::Button* noButton() const { return m_NoButton; }

private:
    static void noMethod(Kb2::BaseObject* target, Kb2::BaseObject* caller);

    // Descendants of the dialog.
    Kb2::Label* m_Header;
    Kb2::Label* m_Message;
    Kb2::Button* m_YesButton;
    Kb2::Button* m_NoButton;
};
