// A sprite that groups components (buttons, labels, sliders, any node)
// under a plain node of its own, its first child, and routes their clicks to
// one handler: the dialog's onCommand with the component's command text, or
// its name when it has none. It takes the mouse for itself (a press inside it
// is swallowed; a movable dialog is dragged once the pointer has moved more
// than the square root of 18 pixels, and its components get no input while
// it is dragged), can have its background painted into its own image by a
// painter object, can veil everything drawn before it with a colour, and can
// centre itself in the game window when its resources are loaded.
//
// A dialog is modal: while it is shown, the listeners below it in the tree
// get no input. Its components receive input only once its resources are
// loaded.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Color.h"
#include "engine/core/Point_t.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/iGuiMethod.h"
#include "engine/scene/DialogListener.h"
#include "engine/scene/DialogPainter.h"
#include "engine/scene/Sprite.h"

namespace Kb2 {

class AbstractProperty;
class Graphics;
class PropertyNode;
class PropertyVector;

class Dialog : public Sprite, public DialogListener {
    KB2_CLASS_RECORD(Dialog)

public:
    // Drag states.
    enum DragState : int32_t {
        DRAG_NONE = 0,
        DRAG_PRESSED = 1,
        DRAG_MOVING = 2,
    };
    // Moves up to this squared distance from the press point are no drag.
    static constexpr float DRAG_THRESHOLD_SQUARED = 18.0f;

    // Builds the sprite from the description, makes the components node and,
    // with a description (anything but a node reads as the empty one), keeps
    // it, creates its "components" and applies the keys "movable",
    // "autoenlarge", "autocenter", "painter" or "painterid", "minwidth" and
    // "minheight". Gives the script object the class "tyx.Dialog".
    explicit Dialog(const PropertyNode* description = nullptr);
    ~Dialog() override;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // The object factory's create function ("Dialog").
    static BaseObject* create(AbstractProperty* description);

    // The listener, settings, render and clip parts.
    Interface* getInterface(const ClassInfo* interfaceRecord) override;
    BaseObject* interfaceOwner() override { return this; }

    // Nothing when the width is the one asked for before; otherwise it is
    // remembered and, with autoenlarge and a painter, replaced by the
    // painter's answer before the sprite takes it.
    void setWidth(float width) override;
    void setHeight(float height) override;

    // Loads the "background" image of the description's "section", centres
    // the dialog when asked to, and lets the components take input.
    virtual void loadResources();
    // The components take no input any more.
    virtual void deactivate();
    // Paints the background into the dialog's own image through the
    // painter, making that image first when it is missing or of another
    // size. Nothing without a painter.
    virtual void paintBackground();
    // Appends the node to the components; with bind, every callback in its
    // subtree that is still unbound calls the component handler. Returns the
    // node; nothing (null) for a null node.
    virtual GameNode* addComponent(GameNode* node, bool bind);
    // Binds the callback of the descendant of that name to the target and
    // method; returns the descendant, or null.
    virtual GameNode* bindComponent(const std::string& name, BaseObject* target, iGuiMethod::Method method);
    // The same, setting only the method.
    virtual GameNode* bindComponentMethod(const std::string& name, iGuiMethod::Method method);

    // The veil first, then the dialog's own frame.
    void render(Graphics& graphics) override;

    bool onMouseMove(MouseMessageData* data) override;
    bool onMouseDown(MouseMessageData* data) override;
    bool onMouseUp(MouseMessageData* data) override;
    // Ends a drag (the listener's reset).
    void resetInput() override;

    // Holds the painter (null releases it), marks it for painting and asks
    // it for the requested width and height again.
    void setPainter(DialogPainter* painter);
    // Sizes pass through the painter while on.
    void setAutoEnlarge(bool autoEnlarge);
    // Creates each element of the list with the object factory and adds it
    // as a bound component; elements it cannot make, or makes as something
    // other than a node, are skipped.
    void createComponents(const PropertyVector& list);
    // Appends the dialog to the parent's children and loads its resources.
    static void attachAndLoad(GameNode* parent, Dialog* dialog);
    // Removes the dialog from the scene manager's current scene (the one
    // shown, a transition included).
    void removeFromCurrentScene();
    // The callback bound to components: the dialog's onCommand with the
    // component's command text, else its name, and the component.
    static void componentHandler(BaseObject* target, BaseObject* caller);
    // removeFromCurrentScene as a callback (target: the dialog).
    static void removeFromCurrentSceneMethod(BaseObject* target, BaseObject* caller);

    GameNode* components() const { return m_components; }
    DialogPainter* painter() const { return m_painter.get(); }
    const PropertyNode* description() const { return m_description.get(); }
    const Color& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const Color& color) { m_backgroundColor = color; }
    float requestedWidth() const { return m_requestedWidth; }
    float requestedHeight() const { return m_requestedHeight; }
    bool autoEnlarge() const { return m_autoEnlarge; }
    bool autoCenter() const { return m_autoCenter; }
    void setAutoCenter(bool autoCenter) { m_autoCenter = autoCenter; }
    bool isMovable() const { return m_movable; }
    void setMovable(bool movable) { m_movable = movable; }
    int32_t dragState() const { return m_dragState; }

private:
    void applyDescription(const PropertyNode* description);

    Point_t<float> m_pressPoint;
    Point_t<float> m_lastPoint;
    int32_t m_dragState;
    Color m_backgroundColor;
    SmartPtr<DialogPainter> m_painter;
    float m_requestedWidth;
    float m_requestedHeight;
    bool m_autoEnlarge;
    bool m_autoCenter;
    bool m_movable;
    // Shared with its owner (the data manager's collections), never changed.
    SmartPtr<PropertyNode> m_description;
    GameNode* m_components;
};

} // namespace Kb2
