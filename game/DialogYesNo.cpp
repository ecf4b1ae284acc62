/*
 * The quit question's code: open clears any dialog already named after the header key, makes a
 * fresh one from "DIALOG_YESNO" and checks its class. It then lets layout find the parts, bind the
 * buttons and set the texts, and only after that puts the dialog on top and shows it. Yes ends in
 * requestQuit, which looks only at the game window; no ends in noMethod, which closes the question
 * it was bound to.
 */
#include "game/DialogYesNo.h"

#include "engine/core/GameWindow.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/ApplicationGlobals.h"
#include "engine/core/BasicProperties.h"
#include "engine/scene/Button.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"

KB2_DEFINE_CLASS_RECORD(DialogYesNo, "DialogYesNo", &DialogVellumore5::classInfo())

const char* const DialogYesNo::TYPE_NAME = "DialogYesNo";
const char* const DialogYesNo::DEFINITION = "DIALOG_YESNO";
const char* const DialogYesNo::QUIT_HEADER_KEY = "QUIT_HEADER";
const char* const DialogYesNo::QUIT_MESSAGE_KEY = "CTEXT_QUESTION_QUIT";

namespace {

// Without the basic properties a label gets an empty text.
Kb2::UTF8String textOf(const std::string& key)
{
    Kb2::BasicProperties* texts = Kb2::BasicProperties::getInstance();
    return texts ? Kb2::UTF8String(texts->getText(key.c_str())) : Kb2::UTF8String();
}

} // namespace

DialogYesNo::DialogYesNo(const Kb2::PropertyNode* description)
    : DialogVellumore5(description), m_Header(nullptr), m_Message(nullptr), m_YesButton(nullptr), m_NoButton(nullptr)
{
}

DialogYesNo::~DialogYesNo() = default;

Kb2::BaseObject* DialogYesNo::create(Kb2::AbstractProperty* description)
{
    return new DialogYesNo(Kb2::asNode(description));
}

DialogYesNo* DialogYesNo::open(Kb2::Scene* scene, const std::string& headerKey, const std::string& messageKey,
                               Kb2::BaseObject* target)
{
    if (!scene)
        return nullptr;
    // An open question of that name is removed first, so a repeated request leaves a single
    // question, the new one.
    if (Kb2::Dialog* old = scene->findDialog(headerKey))
        scene->removeDialog(old);
    Kb2::Dialog* made = scene->openDialog(headerKey, DEFINITION);
    // A description that makes some other class of dialog is taken out of the scene again, so
    // nothing half-made stays in it.
    if (!made || !made->isKindOf(classInfo())) {
        if (made)
            scene->removeDialog(made);
        return nullptr;
    }
    DialogYesNo* dialog = static_cast<DialogYesNo*>(made);
    dialog->layout(headerKey, messageKey, target);
    dialog->showOnTop(scene);
    return dialog;
}

void DialogYesNo::layout(const std::string& headerKey, const std::string& messageKey, Kb2::BaseObject* target)
{
    m_Message = part<Kb2::Label>("MESSAGE");
    m_Header = part<Kb2::Label>("HEADER");
    m_YesButton = part<Kb2::Button>("BUTTON_YES");
    m_NoButton = part<Kb2::Button>("BUTTON_NO");
    if (m_YesButton)
        m_YesButton->bind(target ? target : this, &DialogYesNo::requestQuit);
    if (m_NoButton)
        m_NoButton->bind(this, &DialogYesNo::noMethod);
    if (m_Header) {
        m_Header->setText(textOf(headerKey));
        m_Header->updateLayout();
    }
    if (m_Message) {
        m_Message->setText(textOf(messageKey));
        m_Message->updateLayout();
    }
}

void DialogYesNo::requestQuit(Kb2::BaseObject*, Kb2::BaseObject*)
{
    if (Kb2::GameWindow* window = Kb2::GameWindow::getInstance())
        window->sendMessage(Kb2::GameWindow::MSG_CLOSE);
    else
        Kb2::setApplicationRunning(false);
}

void DialogYesNo::noMethod(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    // The no button is bound to the dialog itself; the class check keeps any other target from
    // being closed.
    if (target && target->isKindOf(classInfo()))
        static_cast<DialogYesNo*>(target)->close();
}
