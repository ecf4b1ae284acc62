// The in-round menu. Its buttons deliver the commands "MENUContinue" (the
// menu closes and the round resumes), "MENUHowToPlay" and "MENUSettings"
// (the help or the settings dialog opens above the menu), "MENUMainMenu",
// "MENUBlitzMenu" and "MENUAttic" (a confirmation in "DIALOG_SMALL" whose
// confirming button sends "MENU_EXIT_TO_MAINMENU", "MENU_EXIT_TO_BLITZMENU"
// or "MENU_EXIT_TO_ATTIC" to the round scene; the menu stays open beneath,
// so declining returns to it).
//
// The object factory knows it as "DialogMenu".
#pragma once

#include "game/DialogVellumore5.h"

class DialogMenu : public DialogVellumore5 {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;

    explicit DialogMenu(const Kb2::PropertyNode* description);
    ~DialogMenu() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    void onCommand(const std::string& command, Kb2::BaseObject* argument) override;
};
