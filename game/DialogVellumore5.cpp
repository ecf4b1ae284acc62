/*
 * Base of the game's dialogs, adding entrances, input gating and a fade-out that closes the
 * dialog. On loadResources, m_Entrance picks an immediate show with input held back, a fade-in, or
 * nothing. Input stays off during a fade or hold: each one queues a blocking modifier followed by
 * a function step, and m_InputOnStep records that step. enableInputMethod acts only for the step
 * recorded last. fadeOut sets m_Closing, replaces every queued step with an alpha fade, then a
 * close step, then an optional callback step. close removes the dialog from its owning scene and
 * marks it obsolete.
 */
#include "game/DialogVellumore5.h"

#include "engine/core/PropertyTyping.h"
#include "engine/core/BasicProperties.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/Color.h"
#include "engine/scene/ModifierAlpha.h"
#include "engine/scene/ModifierDelay.h"
#include "engine/scene/ModifierFunction.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/iSceneSoundPlayer.h"

KB2_DEFINE_CLASS_RECORD(DialogVellumore5, "DialogVellumore5", &Kb2::Dialog::classInfo(), &Kb2::iGuiMethod::classInfo())

const char* const DialogVellumore5::TYPE_NAME = "DialogVellumore5";

DialogVellumore5::DialogVellumore5(const Kb2::PropertyNode* description)
    : Kb2::Dialog(description), m_CloseTarget(nullptr), m_CloseMethod(nullptr), m_DarkenBackground(false),
      m_Closing(false), m_Entrance(ENTRANCE_AT_ONCE), m_InputOnStep(nullptr)
{
    // Any value other than "false" turns darkening on. Without the key, darkening stays off.
    if (description && description->hasChild("dodarkenbackground"))
        m_DarkenBackground = Kb2::asString(description->getProperty("dodarkenbackground")) != "false";
}

DialogVellumore5::~DialogVellumore5() = default;

Kb2::BaseObject* DialogVellumore5::create(Kb2::AbstractProperty* description)
{
    return new DialogVellumore5(Kb2::asNode(description));
}

Kb2::Interface* DialogVellumore5::getInterface(const Kb2::ClassInfo* interfaceRecord)
{
    if (interfaceRecord == &Kb2::iGuiMethod::classInfo())
        return static_cast<Kb2::iGuiMethod*>(this);
    return Kb2::Dialog::getInterface(interfaceRecord);
}

void DialogVellumore5::loadResources()
{
    Kb2::Dialog::loadResources();
    if (m_DarkenBackground)
        darkenBackground();
    switch (m_Entrance) {
    // Shown at once, but input stays off for the fade time.
    case ENTRANCE_AT_ONCE: holdInput(fadeTime()); break;
    case ENTRANCE_FADE_IN: fadeIn(); break;
    // The subclass handles its own entrance.
    case ENTRANCE_OWN: break;
    }
}

void DialogVellumore5::onCommand(const std::string&, Kb2::BaseObject*) {}

void DialogVellumore5::darkenBackground()
{
    setBackgroundColor(Kb2::Color(DARKEN_ALPHA, 0.0f, 0.0f, 0.0f));
}

int DialogVellumore5::fadeTime()
{
    Kb2::BasicProperties* properties = Kb2::BasicProperties::getInstance();
    // A missing property or properties object gives 0, so fades and holds finish at once.
    return properties ? properties->getInteger("DIALOG_FADE_TIME", 0) : 0;
}

Kb2::Scene* DialogVellumore5::currentScene()
{
    Kb2::SceneManager* manager = Kb2::SceneManager::getInstance();
    return manager ? manager->currentScene() : nullptr;
}

void DialogVellumore5::enableInput()
{
    setReceivesInput(true);
    setChildrenReceiveInput(true);
}

void DialogVellumore5::disableInput()
{
    // Input is reset only when the dialog was receiving it.
    if (receivesInput())
        resetInput();
    setReceivesInput(false);
    setChildrenReceiveInput(false);
}

void DialogVellumore5::fadeIn()
{
    // Shown again: whatever fade-out ran is replaced below.
    m_Closing = false;
    disableInput();
    // A fade still running is replaced, so its steps do not follow this one.
    clearModifiers();
    // Alpha is set to 0 before the fade is added, so no frame shows the dialog fully visible
    // first.
    setAlpha(0.0f);
    Kb2::ModifierAlpha* fade = new Kb2::ModifierAlpha(fadeTime(), 0.0f, 1.0f);
    // Blocking makes the following function step wait until the fade ends.
    fade->addOptions(Kb2::Modifier::OPTION_BLOCKING);
    addModifier(fade);
    addInputOnStep();
}

void DialogVellumore5::holdInput(int32_t time)
{
    // A closing dialog gets no hold, so its input is never switched back on.
    if (m_Closing)
        return;
    disableInput();
    // After the steps of a fade-in or hold still running, which hold it
    // back; their input-on gives way to this one's.
    Kb2::ModifierDelay* hold = new Kb2::ModifierDelay(time);
    hold->addOptions(Kb2::Modifier::OPTION_BLOCKING);
    addModifier(hold);
    addInputOnStep();
}

void DialogVellumore5::addInputOnStep()
{
    // Recording this step makes the input-on steps of earlier fades and holds stale.
    m_InputOnStep = addModifier(new Kb2::ModifierFunction(this, &DialogVellumore5::enableInputMethod, "Dialog input on"));
}

void DialogVellumore5::fadeOut()
{
    if (m_Closing)
        return;
    m_Closing = true;
    disableInput();
    // A fade-in still running must not switch the input back on.
    clearModifiers();
    // No input-on step is left to match after the modifiers are cleared.
    m_InputOnStep = nullptr;
    Kb2::ModifierAlpha* fade = new Kb2::ModifierAlpha(fadeTime(), 1.0f, 0.0f);
    fade->addOptions(Kb2::Modifier::OPTION_BLOCKING);
    addModifier(fade);
    // The order is fade, then close, then callback, so the callback runs after the dialog has left
    // its scene.
    addModifier(new Kb2::ModifierFunction(this, &DialogVellumore5::closeStep, "Close dialog"));
    // The callback is captured when fadeOut runs. A callback set later adds no step.
    if (m_CloseTarget && m_CloseMethod)
        addModifier(new Kb2::ModifierFunction(this, &DialogVellumore5::closeCallbackStep, "Dialog closed"));
}

void DialogVellumore5::showOnTop(Kb2::Scene* scene)
{
    if (!scene)
        return;
    Kb2::GameNode::addChild(this, scene);
    // The dialog is added to the scene before loadResources, so the entrance runs with the dialog
    // in place.
    loadResources();
}

Kb2::Dialog* DialogVellumore5::openOnTop(const std::string& definition)
{
    Kb2::Scene* scene = currentScene();
    if (!scene)
        return nullptr;
    // One still fading out is on its way: a new one takes its place.
    Kb2::Dialog* old = scene->findDialog(definition);
    // Only a DialogVellumore5 that is already closing is removed before the new one opens.
    if (old && old->isKindOf(classInfo()) && static_cast<DialogVellumore5*>(old)->isClosing())
        scene->removeDialog(old);
    Kb2::Dialog* dialog = scene->openDialog(definition, definition);
    if (!dialog)
        return nullptr;
    Kb2::GameNode::addChild(dialog, scene);
    dialog->loadResources();
    return dialog;
}

Kb2::Scene* DialogVellumore5::owningScene() const
{
    // The nearest Scene ancestor is used. With none, the current scene is used.
    for (Kb2::GameNode* node = parent(); node; node = node->parent()) {
        if (node->isKindOf(Kb2::Scene::classInfo()))
            return static_cast<Kb2::Scene*>(node);
    }
    return currentScene();
}

void DialogVellumore5::close()
{
    // This holds a reference to the dialog while removeDialog runs.
    Kb2::SmartPtr<DialogVellumore5> keep(this);
    if (Kb2::Scene* scene = owningScene())
        scene->removeDialog(this);
    // Not listed in a scene (opened by hand): out of the tree all the same.
    setObsolete(true);
}

void DialogVellumore5::enableInputMethod(Kb2::BaseObject* target, Kb2::BaseObject* caller)
{
    if (!target || !target->isKindOf(classInfo()))
        return;
    DialogVellumore5* dialog = static_cast<DialogVellumore5*>(target);
    // A later hold's step brings the input back, not this one.
    if (caller != dialog->m_InputOnStep)
        return;
    // The step is cleared so that the same input-on step cannot act twice.
    dialog->m_InputOnStep = nullptr;
    dialog->enableInput();
}

void DialogVellumore5::closeStep(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    if (target && target->isKindOf(classInfo()))
        static_cast<DialogVellumore5*>(target)->close();
}

void DialogVellumore5::closeCallbackStep(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    if (!target || !target->isKindOf(classInfo()))
        return;
    DialogVellumore5* dialog = static_cast<DialogVellumore5*>(target);
    // The callback receives the dialog as its caller.
    if (dialog->m_CloseTarget && dialog->m_CloseMethod)
        dialog->m_CloseMethod(dialog->m_CloseTarget, dialog);
}

void DialogVellumore5::playSound(const std::string& name)
{
    Kb2::iSceneSoundPlayer* player = Kb2::iSceneSoundPlayer::installed();
    if (!player)
        return;
    // Sounds are looked up in the "default" group. A missing player or sound plays nothing.
    Kb2::SmartPtr<Kb2::BaseObject> sound(player->findSound(name, "default"));
    if (sound)
        player->playSound(sound.get());
}
