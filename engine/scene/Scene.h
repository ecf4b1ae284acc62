// A full-screen dialog that the scene manager shows one at a time: a menu,
// the hub, a level. It adds a life cycle driven by the manager (set up once,
// activated, deactivated, input switched off), the dialogs opened in it by
// name, and a modifier container of its own under which everything the scene
// animates runs, so that it all stops while the scene is not shown.
//
// States: new (components not made yet), set up and not active, active (the
// manager writes it). A scene is made invisible and suspended and is not
// modal; its name is the name of its description.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/KbVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/scene/Dialog.h"
#include "engine/scene/ModifierContainer.h"

namespace Kb2 {

class AbstractProperty;

class Scene : public Dialog {
    KB2_CLASS_RECORD(Scene)

public:
    enum State : int32_t {
        STATE_NEW = 0,
        STATE_ACTIVE = 1,
        STATE_SET_UP = 2,
    };

    explicit Scene(const PropertyNode* description = nullptr);
    // Disables the modifier container and lets go of it and the dialogs.
    ~Scene() override;

    // The object factory's create function ("Scene").
    static BaseObject* create(AbstractProperty* description);

    // A scene's resources are loaded by its set-up.
    void loadResources() override;
    // The first time, makes the components of "scenecomponents"; then loads
    // the dialog's resources; input stays off until activate.
    virtual void setUp();
    // Hidden, suspended with its animations, input off, set up and not
    // active; the renderer may let go of its managed images.
    void deactivate() override;
    // Shown, running, taking input. False.
    virtual bool activate();
    // Resets the listener when it was receiving input; neither it nor its
    // children receive input.
    virtual void disableInput();
    // Creates the components of the description's "scenecomponents".
    virtual void loadComponents();
    // Whether the scene asks before the program quits; false.
    virtual bool confirmQuit();

    // The dialog of that name in this scene (the definition name when the
    // name is empty), created from the data manager's dialog description the
    // first time. Not attached to the tree. Null when the definition makes
    // no dialog.
    Dialog* openDialog(const std::string& name, const std::string& definition);
    // The first opened dialog of exactly that name, or null.
    Dialog* findDialog(const std::string& name) const;
    // Deactivates the dialog, makes it obsolete and forgets it.
    void removeDialog(Dialog* dialog);

    int32_t state() const { return m_state; }
    void setState(int32_t state) { m_state = state; }
    const KbVector<SmartPtr<Dialog>>& dialogs() const { return m_dialogs; }
    ModifierContainer* modifierContainer() const { return m_container.get(); }

private:
    int32_t m_state;
    KbVector<SmartPtr<Dialog>> m_dialogs;
    SmartPtr<ModifierContainer> m_container;
};

} // namespace Kb2
