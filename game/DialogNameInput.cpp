/*
 * Runs the new-player dialog. The constructor finds the field, binds its text changes and Enter to
 * static handlers, and binds OK and Cancel; each handler checks its target's kind before calling
 * the member. name() turns the field's text into a name with PlayerNameRule, and onTextChanged
 * enables OK from that name. onOk either shows the name-exists message, or creates the player,
 * takes back a saved story, adds the player, makes it current, saves, closes the player list and
 * fades out. The field takes the focus after loading, on each click and after OK.
 */
#include "game/DialogNameInput.h"

#include "engine/app/PlayerManager.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/BasicProperties.h"
#include "engine/core/SystemServices.h"
#include "engine/scene/Button.h"
#include "engine/scene/Label.h"
#include "engine/scene/LabelInput.h"
#include "engine/scene/Scene.h"
#include "game/DialogMedium.h"
#include "game/hub/SceneSelection.h"
#include "game/DialogPlayerSelect.h"
#include "game/PlayerNameRule.h"
#include "game/Vellumore5Player.h"

KB2_DEFINE_CLASS_RECORD(DialogNameInput, "DialogNameInput", &DialogVellumore5::classInfo())

const char* const DialogNameInput::TYPE_NAME = "DialogNameInput";
const char* const DialogNameInput::DEFINITION = "DIALOG_NEWPLAYER";

namespace {

// Returns null for a null target or one of another kind, so a handler bound to anything else does
// nothing.
DialogNameInput* asNameInput(Kb2::BaseObject* target)
{
    return target && target->isKindOf(DialogNameInput::classInfo()) ? static_cast<DialogNameInput*>(target) : nullptr;
}

} // namespace

DialogNameInput::DialogNameInput(const Kb2::PropertyNode* description)
    : DialogVellumore5(description), m_Field(part<Kb2::LabelInput>("INPUT_NAME"))
{
    setEntrance(ENTRANCE_FADE_IN);
    if (m_Field) {
        m_Field->bind(this, &DialogNameInput::textMethod);
        m_Field->onEnter().bind(this, &DialogNameInput::okMethod);
    }
    // Here the untrimmed text decides whether OK starts enabled; later changes go through
    // onTextChanged, which uses the trimmed name.
    if (Kb2::GameNode* ok = bindComponent("BUTTON_OK", this, &DialogNameInput::okMethod)) {
        if (ok->isKindOf(Kb2::Button::classInfo()))
            static_cast<Kb2::Button*>(ok)->setEnabled(m_Field && !m_Field->text().empty());
    }
    Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance();
    // Without a player manager, or with no players yet, Cancel is disabled rather than bound, so
    // the dialog cannot be dismissed before a first player exists.
    if (players && !players->getPlayers().empty()) {
        bindComponent("BUTTON_CANCEL", this, &DialogNameInput::cancelMethod);
    } else if (Kb2::Button* cancel = part<Kb2::Button>("BUTTON_CANCEL")) {
        cancel->setEnabled(false);
    }
}

DialogNameInput::~DialogNameInput() = default;

Kb2::BaseObject* DialogNameInput::create(Kb2::AbstractProperty* description)
{
    return new DialogNameInput(Kb2::asNode(description));
}

DialogNameInput* DialogNameInput::open()
{
    Kb2::Dialog* made = DialogVellumore5::openOnTop(DEFINITION);
    // Returns null when nothing is opened or the description makes a dialog of another kind.
    return made && made->isKindOf(classInfo()) ? static_cast<DialogNameInput*>(made) : nullptr;
}

void DialogNameInput::loadResources()
{
    // The focus is set after the base load, so it is in place once the dialog has been shown.
    DialogVellumore5::loadResources();
    focusField();
}

void DialogNameInput::focusField()
{
    if (m_Field)
        m_Field->setFocus(true);
}

bool DialogNameInput::onMouseDown(Kb2::MouseMessageData* data)
{
    focusField();
    return DialogVellumore5::onMouseDown(data);
}

bool DialogNameInput::onMouseUp(Kb2::MouseMessageData* data)
{
    focusField();
    return DialogVellumore5::onMouseUp(data);
}

Kb2::UTF8String DialogNameInput::name() const
{
    Kb2::UTF8String taken;
    if (m_Field)
        PlayerNameRule(m_Field).take(m_Field->text(), taken);
    return taken;
}

void DialogNameInput::onTextChanged()
{
    playSound("SOUND_TICK");
    if (Kb2::Button* ok = part<Kb2::Button>("BUTTON_OK"))
        ok->setEnabled(!name().empty());
}

void DialogNameInput::onOk()
{
    const Kb2::UTF8String player = name();
    Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance();
    // An empty name, a missing manager or a closing dialog only puts the focus back in the field.
    if (player.empty() || !players || isClosing()) {
        focusField();
        return;
    }
    // Holds a count on the dialog for the rest of the method, across opening another dialog,
    // removing the list and fading out.
    Kb2::SmartPtr<DialogNameInput> keep(this);
    if (players->hasPlayer(player)) {
        Kb2::BasicProperties* texts = Kb2::BasicProperties::getInstance();
        DialogMedium* message =
            DialogMedium::open("DIALOG_SMALL", texts ? texts->getText("PLAYER_EXISTS_HEADER") : "",
                               texts ? texts->getText("PLAYER_EXISTS") : "", true, "", "", "");
        if (message && message->header()) {
            message->header()->setScale(0.95f);
            message->header()->setY(message->header()->y() + 2.0f);
        }
        focusField();
        return;
    }
    Vellumore5Player* made = new Vellumore5Player(player);
    // A file of this name saved before, whose entry the players list no
    // longer holds, is this player's: its story is taken back rather than
    // written over with a fresh one. (A damaged one, or one of another
    // version, is kept beside and the player told.)
    if (players->loadPlayer(made))
        Kb2::debugPrintf("The new player '%s' takes back the story saved in '%s%s'.\n", player.c_str(),
                         players->getPlayerPath(player).c_str(), players->isScrambled() ? ".!" : "");
    // The player is added to the list before it is made current by name; then the manager saves.
    players->addPlayer(made);
    players->setCurrentPlayer(player);
    players->save();
    if (Kb2::Scene* scene = currentScene()) {
        // If the player list dialog is open in the current scene, it is removed outright rather
        // than faded.
        if (Kb2::Dialog* list = scene->findDialog(DialogPlayerSelect::DEFINITION))
            scene->removeDialog(list);
    }
    // The welcome is updated only after the new player has been made current.
    SceneSelection::updateWelcome();
    fadeOut();
    focusField();
}

void DialogNameInput::onCancel()
{
    fadeOut();
}

// The bound handlers get the dialog as their target; the caller argument is not used.
void DialogNameInput::textMethod(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    if (DialogNameInput* dialog = asNameInput(target))
        dialog->onTextChanged();
}

void DialogNameInput::okMethod(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    if (DialogNameInput* dialog = asNameInput(target))
        dialog->onOk();
}

void DialogNameInput::cancelMethod(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    if (DialogNameInput* dialog = asNameInput(target))
        dialog->onCancel();
}
