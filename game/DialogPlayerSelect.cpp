/*
 * Shows the PlayerManager's players in a fixed number of name switches and edits that list. The
 * constructor builds every slot from the same description nodes and binds the buttons to static
 * trampolines. Each trampoline checks the target's class before forwarding to a handler. refresh
 * rebuilds the labels, checked states and button enabling from the manager after every change, so
 * the view never keeps its own copy of the list. Removal goes through a confirmation dialog owned
 * by this one, whose "REMOVE_PLAYER_YES" command comes back through onCommand to removeSelected.
 */
#include "game/DialogPlayerSelect.h"

#include "engine/app/AbstractPlayer.h"
#include "engine/app/PlayerManager.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/BasicProperties.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/scene/Button.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Switch.h"
#include "game/DialogMedium.h"
#include "game/hub/SceneSelection.h"
#include "game/DialogNameInput.h"

KB2_DEFINE_CLASS_RECORD(DialogPlayerSelect, "DialogPlayerSelect", &DialogVellumore5::classInfo())

const char* const DialogPlayerSelect::TYPE_NAME = "DialogPlayerSelect";
const char* const DialogPlayerSelect::DEFINITION = "DIALOG_PLAYERSELECT";

namespace {

DialogPlayerSelect* asPlayerSelect(Kb2::BaseObject* target)
{
    // The static_cast runs only after isKindOf has confirmed the class, so a foreign target gives
    // null.
    return target && target->isKindOf(DialogPlayerSelect::classInfo()) ? static_cast<DialogPlayerSelect*>(target)
                                                                        : nullptr;
}

// The node of the description's key made by the object factory from its
// own type, when it is of the class; null otherwise.
template <class T>
Kb2::SmartPtr<T> make(const Kb2::PropertyNode* description, const char* key)
{
    // A missing description or key gives null, which leaves that slot without a switch or a label.
    if (!description || !description->hasChild(key))
        return nullptr;
    Kb2::PropertyNode* node = Kb2::asNode(description->getProperty(key));
    // The node's own type name picks the class, so "namebutton" may name any Switch subclass. An
    // object of any other class is turned into null here.
    Kb2::SmartPtr<Kb2::BaseObject> made(Kb2::ObjectFactory::get()->create(node->getTypeName(), node));
    if (!made || !made->isKindOf(T::classInfo()))
        return nullptr;
    return Kb2::SmartPtr<T>(static_cast<T*>(made.get()));
}

int32_t playerCount()
{
    Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance();
    // With no manager the count is 0, so refresh never indexes into the player list.
    return players ? players->getPlayers().size() : 0;
}

} // namespace

DialogPlayerSelect::DialogPlayerSelect(const Kb2::PropertyNode* description)
    : DialogVellumore5(description), m_SelectedIndex(NOT_REFRESHED), m_AddButton(nullptr), m_RemoveButton(nullptr)
{
    setEntrance(ENTRANCE_FADE_IN);
    const float spacing =
        description && description->hasChild("spacing") ? Kb2::asFloat(description->getProperty("spacing")) : 0.0f;
    // Every slot is made from the same nodes, so the slots differ only in their Y offset.
    for (int i = 0; i < SLOTS; ++i) {
        m_NameButtons[i] = nullptr;
        m_NameLabels[i] = nullptr;
        Kb2::SmartPtr<Kb2::Switch> button = make<Kb2::Switch>(description, "namebutton");
        // A slot whose switch could not be made stays null in both arrays, and refresh and
        // onNameButton skip it.
        if (!button)
            continue;
        addComponent(button.get(), true);
        button->bind(this, &DialogPlayerSelect::nameMethod);
        // For example, with spacing 40 the switch in slot 3 sits 120 below the Y given in its
        // node.
        button->setY(button->y() + static_cast<float>(i) * spacing);
        m_NameButtons[i] = button.get();
        if (Kb2::SmartPtr<Kb2::Label> label = make<Kb2::Label>(description, "namelabel")) {
            // The label is a child of the switch, so it moves with the switch when loadResources
            // re-centres it.
            Kb2::GameNode::addChild(label.get(), button.get());
            m_NameLabels[i] = label.get();
        }
    }
    // part may return null here. refresh checks both pointers before enabling either button.
    m_AddButton = part<Kb2::Button>("BUTTON_ADD");
    m_RemoveButton = part<Kb2::Button>("BUTTON_REMOVE");
    bindComponent("BUTTON_ADD", this, &DialogPlayerSelect::addMethod);
    bindComponent("BUTTON_REMOVE", this, &DialogPlayerSelect::removeMethod);
    bindComponent("BUTTON_OK", this, &DialogPlayerSelect::okMethod);
    refresh();
}

DialogPlayerSelect::~DialogPlayerSelect() = default;

Kb2::BaseObject* DialogPlayerSelect::create(Kb2::AbstractProperty* description)
{
    return new DialogPlayerSelect(Kb2::asNode(description));
}

Kb2::Switch* DialogPlayerSelect::nameButton(int slot) const
{
    // A slot outside 0..SLOTS-1 gives null instead of reading past the arrays.
    return slot >= 0 && slot < SLOTS ? m_NameButtons[slot] : nullptr;
}

Kb2::Label* DialogPlayerSelect::nameLabel(int slot) const
{
    return slot >= 0 && slot < SLOTS ? m_NameLabels[slot] : nullptr;
}

void DialogPlayerSelect::loadResources()
{
    DialogVellumore5::loadResources();
    // While the width is 0 or less the switches keep the X from their node. Otherwise each one's X
    // is set to half the width.
    if (width() > 0.0f) {
        for (Kb2::Switch* button : m_NameButtons) {
            if (button)
                button->setX(width() * 0.5f);
        }
    }
}

void DialogPlayerSelect::refresh()
{
    Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance();
    const int32_t count = playerCount();
    for (int i = 0; i < SLOTS; ++i) {
        Kb2::Switch* button = m_NameButtons[i];
        Kb2::Label* label = m_NameLabels[i];
        // A slot at or past the count is empty: its label text is empty, and its switch is
        // unchecked and enabled, so clicking it adds a player.
        const bool holdsPlayer = i < count;
        const Kb2::AbstractPlayer* player = holdsPlayer ? players->getPlayers()[i].get() : nullptr;
        // The current player is found by comparing pointers with the manager's current player.
        const bool current = player && player == players->getCurrentPlayer();
        if (label)
            label->setTextLiteral(player ? player->getName() : Kb2::UTF8String());
        if (button) {
            button->setChecked(current);
            // Disabling the current player's switch stops it from being pressed while it is
            // selected.
            button->setEnabled(!current);
        }
        // If players exist but none is current, m_SelectedIndex keeps its previous value.
        if (current)
            m_SelectedIndex = i;
    }
    if (count == 0)
        m_SelectedIndex = -1;
    // For example, with 5 players the add button is disabled, and with 0 players the remove button
    // is disabled.
    if (m_AddButton)
        m_AddButton->setEnabled(count < SLOTS);
    if (m_RemoveButton)
        m_RemoveButton->setEnabled(count > 0);
}

void DialogPlayerSelect::onNameButton(Kb2::BaseObject* button)
{
    int slot = -1;
    for (int i = 0; i < SLOTS; ++i) {
        // The caller is matched by pointer. A caller that is not one of the switches causes a
        // return with no change.
        if (m_NameButtons[i] && m_NameButtons[i] == button)
            slot = i;
    }
    if (slot < 0)
        return;
    Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance();
    // A slot that holds a player makes that player current by name. A slot at or past the count
    // falls through to onAdd.
    if (players && slot < playerCount()) {
        m_SelectedIndex = slot;
        // The list's own name, whatever the label shows of it.
        const Kb2::UTF8String name = players->getPlayers()[slot]->getName();
        players->setCurrentPlayer(name);
    } else {
        onAdd();
    }
    // Refreshing after either branch resets each switch's checked state from the manager, undoing
    // the toggle the click made.
    refresh();
}

void DialogPlayerSelect::onAdd()
{
    // This guard also covers a click on an empty slot, which reaches onAdd directly.
    if (playerCount() >= SLOTS)
        return;
    DialogNameInput::open();
}

void DialogPlayerSelect::onRemove()
{
    if (playerCount() == 0)
        return;
    Kb2::BasicProperties* texts = Kb2::BasicProperties::getInstance();
    // Missing texts give empty strings. "REMOVE_PLAYER_YES" is the command onCommand matches when
    // the question is answered.
    DialogMedium* question = DialogMedium::open("DIALOG_SMALL", texts ? texts->getText("REMOVE_PLAYER_HEADER") : "",
                                                texts ? texts->getText("REMOVE_PLAYER") : "", false, "",
                                                "REMOVE_PLAYER_YES", "");
    if (!question)
        return;
    // The answer comes to this list, in whatever scene it is open.
    question->setOwner(this);
    if (Kb2::Label* header = question->header()) {
        header->setScale(0.85f);
        header->setY(header->y() + 4.0f);
    }
}

void DialogPlayerSelect::onCommand(const std::string& command, Kb2::BaseObject*)
{
    // Every other command is ignored.
    if (command == "REMOVE_PLAYER_YES")
        removeSelected();
}

void DialogPlayerSelect::removeSelected()
{
    Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance();
    const int32_t count = playerCount();
    // Nothing happens when the index is -1, is still NOT_REFRESHED, or no longer points inside the
    // list.
    if (!players || m_SelectedIndex < 0 || m_SelectedIndex >= count)
        return;
    // This holds a reference to the dialog until the method returns, across deletePlayer, refresh
    // and the possible opening of the name dialog.
    Kb2::SmartPtr<DialogPlayerSelect> keep(this);
    // The name is copied before the deletion because deletePlayer removes by name.
    const Kb2::UTF8String name = players->getPlayers()[m_SelectedIndex]->getName();
    Kb2::AbstractPlayer* current = players->getCurrentPlayer();
    // A player who is not current is simply deleted. If the current player is removed from slot 2
    // of 3, the index moves to 3, then falls back to 1, and that player becomes current. If the
    // only player is removed, the index becomes -1 and no player is made current.
    if (current && current->getName() == name) {
        // The next slot, else the one before the last; -1 is nobody.
        ++m_SelectedIndex;
        if (m_SelectedIndex >= count)
            m_SelectedIndex = count - 2;
        if (m_SelectedIndex >= 0)
            players->setCurrentPlayer(players->getPlayers()[m_SelectedIndex]->getName());
    }
    players->deletePlayer(name);
    refresh();
    // An emptied list opens the name dialog at once.
    if (playerCount() == 0)
        DialogNameInput::open();
}

void DialogPlayerSelect::onOk()
{
    SceneSelection::updateWelcome();
    fadeOut();
}

void DialogPlayerSelect::nameMethod(Kb2::BaseObject* target, Kb2::BaseObject* caller)
{
    if (DialogPlayerSelect* dialog = asPlayerSelect(target))
        dialog->onNameButton(caller);
}

void DialogPlayerSelect::addMethod(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    if (DialogPlayerSelect* dialog = asPlayerSelect(target))
        dialog->onAdd();
}

void DialogPlayerSelect::removeMethod(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    if (DialogPlayerSelect* dialog = asPlayerSelect(target))
        dialog->onRemove();
}

void DialogPlayerSelect::okMethod(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    if (DialogPlayerSelect* dialog = asPlayerSelect(target))
        dialog->onOk();
}
