// The player list: up to five players as name switches (the current
// player's switched on and disabled), "BUTTON_ADD" (opens the name dialog
// while fewer than five players exist), "BUTTON_REMOVE" (removes the
// current player after the question "REMOVE_PLAYER" in "DIALOG_SMALL") and
// "BUTTON_OK". Clicking a player's slot makes that player current; an
// empty slot acts as the add button.
//
// Description keys: "namebutton" (the node the five name switches are made
// from, its own type naming the class), "namelabel" (the node of the label
// made in each switch), "spacing" (the vertical distance between slots).
//
// The object factory knows it as "DialogPlayerSelect".
#pragma once

#include <cstdint>
#include <string>

#include "game/DialogVellumore5.h"

namespace Kb2 {
class Button;
class Label;
class Switch;
} // namespace Kb2

class DialogPlayerSelect : public DialogVellumore5 {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;
    static const char* const DEFINITION;
    static constexpr int SLOTS = 5;
    // The selected index before the first refresh.
    static constexpr int32_t NOT_REFRESHED = -100;

    explicit DialogPlayerSelect(const Kb2::PropertyNode* description);
    ~DialogPlayerSelect() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // The game dialogs' show (with its fade-in); the slots are centred in
    // the dialog's width.
    void loadResources() override;
    // "REMOVE_PLAYER_YES": the selected player is removed (above).
    void onCommand(const std::string& command, Kb2::BaseObject* argument) override;

    // The slots, the add and remove buttons from the player list.
    void refresh();
    // The handlers.
    void onNameButton(Kb2::BaseObject* button);
    void onAdd();
    void onRemove();
    void onOk();

    int32_t selectedIndex() const { return m_SelectedIndex; }
    Kb2::Switch* nameButton(int slot) const;
    Kb2::Label* nameLabel(int slot) const;

private:
    static void nameMethod(Kb2::BaseObject* target, Kb2::BaseObject* caller);
    static void addMethod(Kb2::BaseObject* target, Kb2::BaseObject* caller);
    static void removeMethod(Kb2::BaseObject* target, Kb2::BaseObject* caller);
    static void okMethod(Kb2::BaseObject* target, Kb2::BaseObject* caller);

    void removeSelected();

    int32_t m_SelectedIndex;
    // Components of the dialog (held by it).
    Kb2::Button* m_AddButton;
    Kb2::Button* m_RemoveButton;
    Kb2::Switch* m_NameButtons[SLOTS];
    Kb2::Label* m_NameLabels[SLOTS];
};
