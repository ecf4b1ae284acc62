/*
 * Gives a scene its life cycle on top of the dialog base. The constructor leaves it hidden,
 * suspended and without input, and setUp makes the components once and loads resources. activate
 * and deactivate switch visibility, suspension of the scene and its modifier container, and input
 * together. Dialogs opened in the scene are kept by name in a list that holds a reference to each.
 */
#include "engine/scene/Scene.h"

#include "engine/core/AbstractProperty.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/SystemServices.h"
#include "engine/media/Renderer.h"
#include "engine/scene/DataManager.h"

namespace Kb2 {

Scene::Scene(const PropertyNode* description)
    : Dialog(description), m_state(STATE_NEW), m_container(new ModifierContainer(false, "Scene"))
{
    setModal(false);
    disableInput();
    if (description) {
        setName(description->getName());
        // The container takes the scene's name, which only a description gives.
        m_container->setName(name());
    }
    setVisible(false);
    setSuspended(true);
    m_container->setSuspended(true);
}

Scene::~Scene()
{
    // The container is disabled before it is released.
    m_container->setDisabled(true);
    m_container = nullptr;
    m_dialogs.clear();
}

BaseObject* Scene::create(AbstractProperty* description)
{
    return new Scene(asNode(description));
}

void Scene::loadResources()
{
    setUp();
}

void Scene::setUp()
{
    // Components are made only from the new state; later set-ups only reload the dialog's
    // resources.
    if (m_state == STATE_NEW) {
        loadComponents();
        m_state = STATE_SET_UP;
    }
    Dialog::loadResources();
    // Input is switched off after loading, so a set-up scene takes input only after activate.
    disableInput();
}

void Scene::deactivate()
{
    if (Renderer* renderer = Renderer::getInstance())
        renderer->evictManagedResources();
    setVisible(false);
    setSuspended(true);
    m_container->setSuspended(true);
    disableInput();
    // The state goes back to set up rather than new, so a later setUp does not make the components
    // again.
    m_state = STATE_SET_UP;
}

bool Scene::activate()
{
    setVisible(true);
    setSuspended(false);
    m_container->setSuspended(false);
    setReceivesInput(true);
    setChildrenReceiveInput(true);
    // activate leaves the state unchanged; its caller writes it.
    return false;
}

void Scene::disableInput()
{
    // The listener is reset only when the scene was receiving input.
    if (receivesInput()) {
        resetInput();
        setReceivesInput(false);
    }
    setChildrenReceiveInput(false);
}

void Scene::loadComponents()
{
    const PropertyNode* properties = description();
    if (!properties || !properties->hasChild("scenecomponents"))
        return;
    AbstractProperty* list = properties->getProperty("scenecomponents");
    if (!list || list->getKind() != AbstractProperty::KIND_VECTOR)
        return;
    // Made long after the description was read: a component the factory
    // cannot make is told with the file the scene is described in.
    ObjectFactory* factory = ObjectFactory::get();
    DataManager* data = DataManager::getInstance();
    // The factory reports failures against the file the scene is described in. The previous source
    // file is put back afterwards, and without a data manager an empty name is set.
    const std::string before = factory->setSourceFile(data ? data->fileOf(properties) : std::string());
    createComponents(*static_cast<PropertyVector*>(list));
    factory->setSourceFile(before);
}

bool Scene::confirmQuit()
{
    return false;
}

Dialog* Scene::openDialog(const std::string& name, const std::string& definition)
{
    // With an empty name the definition serves as the name, so a second call with the same
    // definition returns the first dialog.
    const std::string& dialogName = name.empty() ? definition : name;
    if (Dialog* dialog = findDialog(dialogName))
        return dialog;
    DataManager* data = DataManager::getInstance();
    SmartPtr<BaseObject> object(data ? data->createObject(definition) : nullptr);
    if (!object)
        return nullptr;
    // An object that is not a dialog is logged and not stored.
    if (!object->isKindOf(Dialog::classInfo())) {
        debugPrintf("Dialog description %s does not make a dialog\n", definition.c_str());
        return nullptr;
    }
    Dialog* dialog = static_cast<Dialog*>(object.get());
    dialog->setName(dialogName);
    // The list's reference keeps the dialog alive after this call returns.
    m_dialogs.pushBack(SmartPtr<Dialog>(dialog));
    return dialog;
}

Dialog* Scene::findDialog(const std::string& name) const
{
    for (int32_t i = 0; i < m_dialogs.size(); ++i) {
        if (m_dialogs[i]->name() == name)
            return m_dialogs[i].get();
    }
    return nullptr;
}

void Scene::removeDialog(Dialog* dialog)
{
    if (!dialog)
        return;
    // The local reference keeps the dialog alive while it is erased from the list. A dialog not in
    // the list is still deactivated and made obsolete.
    SmartPtr<Dialog> keep(dialog);
    dialog->deactivate();
    dialog->setObsolete(true);
    for (int32_t i = 0; i < m_dialogs.size(); ++i) {
        if (m_dialogs[i].get() == dialog) {
            m_dialogs.erase(m_dialogs.begin() + i);
            return;
        }
    }
}

} // namespace Kb2
