/*
 * Handles the in-round menu's button commands. Help and settings open as dialogs above the menu.
 * Continue fades the menu out with the round's resume method as its close callback. Each exit
 * command opens the two-button exit confirmation, whose commands go to the current scene. Nothing
 * is done while the menu is closing.
 */
#include "game/DialogMenu.h"

#include "engine/core/PropertyTyping.h"
#include "engine/core/BasicProperties.h"
#include "engine/scene/Scene.h"
#include "game/DialogMedium.h"

KB2_DEFINE_CLASS_RECORD(DialogMenu, "DialogMenu", &DialogVellumore5::classInfo())

const char* const DialogMenu::TYPE_NAME = "DialogMenu";

namespace {

// The exit confirmation with the command of its confirming (left) button.
void confirmExit(const char* command)
{
    Kb2::BasicProperties* texts = Kb2::BasicProperties::getInstance();
    // Missing texts fall back to empty strings, which DialogMedium::open reads as keeping the
    // description's own header and message; only the left button carries a command.
    DialogMedium::open("DIALOG_SMALL", texts ? texts->getText("EXIT_HEADER") : "",
                       texts ? texts->getText("EXIT_MESSAGE") : "", false, "", command, "");
}

} // namespace

DialogMenu::DialogMenu(const Kb2::PropertyNode* description) : DialogVellumore5(description)
{
    setEntrance(ENTRANCE_FADE_IN);
}

DialogMenu::~DialogMenu() = default;

Kb2::BaseObject* DialogMenu::create(Kb2::AbstractProperty* description)
{
    return new DialogMenu(Kb2::asNode(description));
}

void DialogMenu::onCommand(const std::string& command, Kb2::BaseObject*)
{
    // This stops a click during the fade-out from opening dialogs or setting a second close
    // callback.
    if (isClosing())
        return;
    if (command == "MENUHowToPlay") {
        openOnTop("DIALOG_HELP");
    } else if (command == "MENUSettings") {
        openOnTop("DIALOG_SETTINGS");
    } else if (command == "MENUContinue") {
        // The round resumes once the menu has gone.
        setCloseCallback(currentScene(), roundResumeMethod());
        fadeOut();
    } else if (command == "MENUMainMenu") {
        confirmExit("MENU_EXIT_TO_MAINMENU");
    } else if (command == "MENUBlitzMenu") {
        confirmExit("MENU_EXIT_TO_BLITZMENU");
    } else if (command == "MENUAttic") {
        confirmExit("MENU_EXIT_TO_ATTIC");
    }
}
