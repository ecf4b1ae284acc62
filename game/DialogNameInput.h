// The new player's name: a text field "INPUT_NAME" with "BUTTON_OK" and
// "BUTTON_CANCEL". The name is the field's text without the blanks around
// it; besides that it is limited only by the field (the characters its font
// draws, its "maxlength" and "maxwidth"): PlayerNameRule. An empty name
// does nothing (OK is disabled while the trimmed text is empty); a name
// that exists (compared as the player manager compares names) shows
// "PLAYER_EXISTS" in "DIALOG_SMALL" and keeps the dialog open; otherwise
// the player is created, made current and saved, the player list dialog
// closes and this one fades out. A player file of that name already in the
// players folder (its list entry lost) is never written over: the new
// player takes its story back. Cancel is disabled while no player
// exists, so the first player cannot be skipped.
//
// The object factory knows it as "DialogNameInput".
#pragma once

#include "engine/core/UTF8String.h"
#include "game/DialogVellumore5.h"

namespace Kb2 {
class Button;
class LabelInput;
class MouseMessageData;
} // namespace Kb2

class DialogNameInput : public DialogVellumore5 {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;
    static const char* const DEFINITION;

    explicit DialogNameInput(const Kb2::PropertyNode* description);
    ~DialogNameInput() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // Opens the name dialog in the current scene, on top, and shows it.
    static DialogNameInput* open();

    // The game dialogs' show (with its fade-in), then the field has the
    // focus.
    void loadResources() override;
    // A click anywhere keeps the typing focus in the field.
    bool onMouseDown(Kb2::MouseMessageData* data) override;
    bool onMouseUp(Kb2::MouseMessageData* data) override;

    // The handlers.
    void onTextChanged();
    void onOk();
    void onCancel();

    // The field's text as a name, by the field's own PlayerNameRule; empty
    // when it holds nothing but blanks, which is no name.
    Kb2::UTF8String name() const;
    Kb2::LabelInput* field() const { return m_Field; }

private:
    static void textMethod(Kb2::BaseObject* target, Kb2::BaseObject* caller);
    static void okMethod(Kb2::BaseObject* target, Kb2::BaseObject* caller);
    static void cancelMethod(Kb2::BaseObject* target, Kb2::BaseObject* caller);

    void focusField();

    // A descendant of the dialog.
    Kb2::LabelInput* m_Field;
};
