/*
 * Builds a modal dialog sprite from a description node and runs it at input and render time. The
 * constructor makes the components node, applies the description (components, flags, painter and
 * sizes) and gives the script class. attachAndLoad then attaches the dialog and loads its
 * resources, which is what lets its components take input. Components created from the description
 * get their unbound callbacks routed through componentHandler to the dialog's onCommand. The mouse
 * handlers run a three-state drag machine through m_dragState. render paints the background
 * through the painter into the dialog's own render-target image, draws the veil, then draws the
 * sprite.
 */
#include "engine/scene/Dialog.h"

#include <cmath>

#include "engine/core/AbstractProperty.h"
#include "engine/core/GameWindow.h"
#include "engine/core/Matrix3x3.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyVector.h"
#include "engine/media/Graphics.h"
#include "engine/media/ImageAccess.h"
#include "engine/media/ResourceImage.h"
#include "engine/media/ResourceManager.h"
#include "engine/media/ResourceObject.h"
#include "engine/media/iRenderTarget.h"
#include "engine/scene/DataManager.h"
#include "engine/scene/DialogScriptBindings.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace Kb2 {

namespace {

// The callback part of a node, or null.
iGuiMethod* guiMethodOf(GameNode* node)
{
    // Null when the node has no iGuiMethod part, so callers skip nodes that are not callbacks.
    return static_cast<iGuiMethod*>(node->getInterface(&iGuiMethod::classInfo()));
}

} // namespace

Dialog::Dialog(const PropertyNode* description)
    : Sprite(description),
      m_pressPoint(0.0f, 0.0f),
      m_lastPoint(0.0f, 0.0f),
      m_dragState(DRAG_NONE),
      m_backgroundColor(0.0f, 0.0f, 0.0f, 0.0f),
      m_requestedWidth(-1.0f),
      m_requestedHeight(-1.0f),
      m_autoEnlarge(true),
      m_autoCenter(false),
      m_movable(false),
      m_components(nullptr)
{
    // The dialog listens itself, but its components get no input until loadResources.
    setReceivesInput(true);
    setChildrenReceiveInput(false);
    setModal(true);
    // The dialog keeps its own reference to the components node, dropped in the destructor. The
    // node is attached before the description is applied, so createComponents has a parent ready.
    m_components = new GameNode(std::string());
    m_components->addRef();
    GameNode::addChild(m_components, this);
    // Without a description, the requested width and height stay at -1.
    if (description)
        applyDescription(description);
    DialogScriptBindings::giveClass(this);
}

Dialog::~Dialog()
{
    m_components->release();
    m_components = nullptr;
    m_painter = nullptr;
    m_description = nullptr;
}

BaseObject* Dialog::create(AbstractProperty* description)
{
    return new Dialog(asNode(description));
}

void Dialog::applyDescription(const PropertyNode* description)
{
    m_description = const_cast<PropertyNode*>(description);
    AbstractProperty* list = description->getProperty("components");
    // "components" is used only when it is a vector; any other kind is ignored.
    if (list && list->getKind() == AbstractProperty::KIND_VECTOR)
        createComponents(*static_cast<PropertyVector*>(list));

    if (description->hasChild("movable"))
        m_movable = asBool(description->getProperty("movable"));
    if (description->hasChild("autoenlarge"))
        setAutoEnlarge(asBool(description->getProperty("autoenlarge")));
    if (description->hasChild("autocenter"))
        m_autoCenter = asBool(description->getProperty("autocenter"));
    // An inline "painter" wins over "painterid". The id is looked up among the data manager's
    // blueprints, and there is none without a manager.
    const PropertyNode* painterDescription = nullptr;
    if (description->hasChild("painter")) {
        painterDescription = asNode(description->getProperty("painter"));
    } else if (description->hasChild("painterid")) {
        DataManager* data = DataManager::getInstance();
        const std::string id = asString(description->getProperty("painterid"));
        painterDescription = asNode(data ? data->blueprint(id) : nullptr);
    }

    // With no painter held yet, this returns at once.
    setPainter(nullptr);
    if (painterDescription) {
        SmartPtr<BaseObject> object(ObjectFactory::get()->create(painterDescription->getTypeName(),
                                                                 const_cast<PropertyNode*>(painterDescription)));
        // Only a DialogPainter is kept. The local SmartPtr drops its reference at scope end, while
        // m_painter keeps one.
        if (object && object->isKindOf(DialogPainter::classInfo()))
            setPainter(static_cast<DialogPainter*>(object.get()));
        // minwidth and minheight are applied only with both a painter and autoenlarge, and pass
        // through the painter's adjustment.
        if (m_painter && m_autoEnlarge) {
            if (description->hasChild("minwidth"))
                setWidth(asFloat(description->getProperty("minwidth")));
            if (description->hasChild("minheight"))
                setHeight(asFloat(description->getProperty("minheight")));
        }
    } else {
        // Without a painter, the requested size becomes the sprite's current size, so a later
        // setWidth with that same value does nothing.
        m_requestedWidth = width();
        m_requestedHeight = height();
    }
}

Interface* Dialog::getInterface(const ClassInfo* interfaceRecord)
{
    if (interfaceRecord == &iInputListener::classInfo())
        return static_cast<iInputListener*>(this);
    return Sprite::getInterface(interfaceRecord);
}

void Dialog::setWidth(float width)
{
    // The comparison is against the requested value, not the adjusted one. For example, if the
    // painter answers 216 for 200, the sprite is 216 wide, requestedWidth stays 200, and a second
    // setWidth(200) returns here.
    if (width == m_requestedWidth)
        return;
    m_requestedWidth = width;
    if (m_autoEnlarge && m_painter)
        width = m_painter->adjustWidth(width);
    Sprite::setWidth(width);
}

void Dialog::setHeight(float height)
{
    if (height == m_requestedHeight)
        return;
    m_requestedHeight = height;
    if (m_autoEnlarge && m_painter)
        height = m_painter->adjustHeight(height);
    Sprite::setHeight(height);
}

void Dialog::setPainter(DialogPainter* painter)
{
    if (painter == m_painter.get())
        return;
    m_painter = painter;
    // Marks the new painter so the next paintBackground paints it.
    if (painter)
        painter->needsRepaint = true;
    setWidth(m_requestedWidth);
    setHeight(m_requestedHeight);
}

void Dialog::setAutoEnlarge(bool autoEnlarge)
{
    if (autoEnlarge == m_autoEnlarge)
        return;
    m_autoEnlarge = autoEnlarge;
    setSize(width(), height());
}

void Dialog::createComponents(const PropertyVector& list)
{
    ObjectFactory* factory = ObjectFactory::get();
    for (int32_t i = 0; i < list.size(); ++i) {
        AbstractProperty* element = list.at(i).get();
        // Null list entries are skipped.
        if (!element)
            continue;
        // An element of a type the factory lacks goes to it as it is, so
        // that its report names the element (as a node it would be the
        // empty DUMMY_NODE when it was read as a plain value).
        const std::string& type = element->getTypeName();
        SmartPtr<BaseObject> object(factory->create(type, factory->isRegistered(type) ? asNode(element) : element));
        if (object && object->isKindOf(GameNode::classInfo()))
            addComponent(static_cast<GameNode*>(object.get()), true);
    }
}

GameNode* Dialog::addComponent(GameNode* node, bool bind)
{
    if (!node)
        return nullptr;
    // The node is attached before binding, whether or not bind is asked for.
    GameNode::addChild(node, m_components);
    if (!bind)
        return node;
    // The node, then its subtree depth first.
    GameNode* current = node;
    while (current) {
        if (iGuiMethod* method = guiMethodOf(current)) {
            // A callback that is already bound keeps its target and method.
            if (!method->isBound())
                method->bind(this, &Dialog::componentHandler);
        }
        if (current->firstChild()) {
            current = current->firstChild();
            continue;
        }
        while (current != node && !current->nextSibling())
            current = current->parent();
        if (current == node)
            break;
        current = current->nextSibling();
    }
    return node;
}

GameNode* Dialog::bindComponent(const std::string& name, BaseObject* target, iGuiMethod::Method method)
{
    GameNode* node = findChild(name, true);
    if (!node)
        return nullptr;
    if (iGuiMethod* callback = guiMethodOf(node))
        callback->bind(target, method);
    return node;
}

GameNode* Dialog::bindComponentMethod(const std::string& name, iGuiMethod::Method method)
{
    GameNode* node = findChild(name, true);
    if (!node)
        return nullptr;
    // Keeps whatever target the callback already has and replaces only the method.
    if (iGuiMethod* callback = guiMethodOf(node))
        callback->bind(callback->methodTarget(), method);
    return node;
}

void Dialog::componentHandler(BaseObject* target, BaseObject* caller)
{
    // Callbacks whose target is not a Dialog are ignored.
    if (!target || !target->isKindOf(Dialog::classInfo()))
        return;
    Dialog* dialog = static_cast<Dialog*>(target);
    std::string command;
    if (caller && caller->isKindOf(Sprite::classInfo()))
        command = static_cast<Sprite*>(caller)->command();
    // The name is the fallback when the command is empty; a caller that is neither a sprite nor a
    // node gives an empty command.
    if (command.empty() && caller && caller->isKindOf(GameNode::classInfo()))
        command = static_cast<GameNode*>(caller)->name();
    dialog->onCommand(command, caller);
}

void Dialog::attachAndLoad(GameNode* parent, Dialog* dialog)
{
    if (!parent || !dialog)
        return;
    // The dialog is attached first, then its resources are loaded, which enables its components.
    GameNode::addChild(dialog, parent);
    dialog->loadResources();
}

void Dialog::removeFromCurrentScene()
{
    SceneManager* manager = SceneManager::getInstance();
    // Nothing happens without a scene manager or a shown scene.
    if (Scene* scene = manager ? manager->shownScene() : nullptr)
        scene->removeDialog(this);
}

void Dialog::removeFromCurrentSceneMethod(BaseObject* target, BaseObject*)
{
    if (target && target->isKindOf(Dialog::classInfo()))
        static_cast<Dialog*>(target)->removeFromCurrentScene();
}

void Dialog::loadResources()
{
    const PropertyNode* properties = m_description.get();
    // Both keys are needed. A resource that is missing, or whose payload is not a ResourceImage,
    // leaves the image unchanged.
    if (properties && properties->hasChild("background") && properties->hasChild("section")) {
        ResourceManager* resources = ResourceManager::getInstance();
        ResourceObject* resource = resources ? resources->getResource(asString(properties->getProperty("background")),
                                                                      asString(properties->getProperty("section")))
                                             : nullptr;
        BaseObject* payload = resource ? resource->payload() : nullptr;
        if (payload && payload->isKindOf(ResourceImage::classInfo())) {
            setImage(frontImage(static_cast<ResourceImage*>(payload)));
        }
    }
    if (m_autoCenter) {
        if (GameWindow* window = GameWindow::getInstance()) {
            // Rounded down to whole pixels. For example, a window 800 wide and a dialog 301 wide
            // give floor(249.5) = 249.
            const float x = std::floor((static_cast<float>(window->getWidth()) - width()) * 0.5f);
            const float y = std::floor((static_cast<float>(window->getHeight()) - height()) * 0.5f);
            setPosition(x, y);
        }
    }
    // From here on, the components take input.
    setChildrenReceiveInput(true);
}

void Dialog::deactivate()
{
    setChildrenReceiveInput(false);
}

void Dialog::paintBackground()
{
    // Without a painter, whatever image the dialog has is left alone.
    if (!m_painter)
        return;
    Image* picture = image();
    if (picture) {
        ImageFrame* frame = firstFrame(picture);
        // A zero-sized frame stops painting altogether.
        if (!frame || frame->width == 0 || frame->height == 0)
            return;
        // A size mismatch, for example after a resize from 300 to 320 wide, drops the image, so a
        // new render target of the current size is made.
        if (static_cast<float>(frame->width) != width() || static_cast<float>(frame->height) != height())
            picture = nullptr;
    }
    if (!picture) {
        // Sizes are rounded to whole pixels, so 199.5 becomes 200.
        SmartPtr<Image> target(createRenderTarget(static_cast<int>(std::lround(width())),
                                                  static_cast<int>(std::lround(height())), true));
        setImage(target.get());
        m_painter->needsRepaint = true;
    }
    picture = image();
    // Paints only when marked. The mark is cleared only when end() succeeds, so a failed paint is
    // tried again on the next render.
    if (!m_painter->needsRepaint || !picture || !firstFrame(picture))
        return;
    SmartPtr<Graphics> graphics(createGraphics(picture));
    graphics->begin();
    m_painter->paint(graphics.get(), DialogPainter::Rect{0.0f, 0.0f, 0.0f, 0.0f});
    if (graphics->end())
        m_painter->needsRepaint = false;
}

void Dialog::render(Graphics& graphics)
{
    paintBackground();
    // The veil is drawn only for a colour with alpha above zero, scaled by the sprite's alpha. The
    // identity matrix and the target's full size make it cover the whole target, or nothing (0 by
    // 0) without a target.
    if (m_backgroundColor.a > 0.0f) {
        graphics.reset();
        graphics.setColor(
            Color(m_backgroundColor.a * alpha(), m_backgroundColor.r, m_backgroundColor.g, m_backgroundColor.b));
        graphics.pushMatrix(Matrix3x3());
        const float targetWidth = graphics.target ? static_cast<float>(graphics.target->targetWidth()) : 0.0f;
        const float targetHeight = graphics.target ? static_cast<float>(graphics.target->targetHeight()) : 0.0f;
        graphics.drawRect(0.0f, 0.0f, targetWidth, targetHeight);
        graphics.popMatrix();
    }
    // The sprite is drawn after the veil, so the dialog stays above it.
    Sprite::render(graphics);
}

bool Dialog::onMouseDown(MouseMessageData* data)
{
    if (!data)
        return false;
    const Point_t<float>& point = data->getPosition();
    // A press outside is not consumed. A press inside a dialog that is not movable is consumed
    // without starting a drag.
    if (!isInside(point.x, point.y))
        return false;
    if (!m_movable)
        return true;
    m_dragState = DRAG_PRESSED;
    m_pressPoint = point;
    m_lastPoint = point;
    return true;
}

bool Dialog::onMouseMove(MouseMessageData* data)
{
    if (!data)
        return false;
    const Point_t<float>& point = data->getPosition();
    if (m_dragState == DRAG_PRESSED) {
        const float dx = point.x - m_pressPoint.x;
        const float dy = point.y - m_pressPoint.y;
        // Squared distance from the press point. dx 3, dy 3 gives 18, not above the threshold, so
        // the state stays pressed; dx 3, dy 4 gives 25 and starts moving, with the components'
        // input switched off.
        if (dx * dx + dy * dy > DRAG_THRESHOLD_SQUARED) {
            setChildrenReceiveInput(false);
            m_dragState = DRAG_MOVING;
        }
    }
    if (m_dragState == DRAG_MOVING) {
        // Moves by the change since the last event, so the dialog follows the pointer. Moves are
        // never consumed.
        setPosition(x() + point.x - m_lastPoint.x, y() + point.y - m_lastPoint.y);
        m_lastPoint = point;
    }
    return false;
}

bool Dialog::onMouseUp(MouseMessageData* data)
{
    // A press without a drag consumes the release only when it ends inside the dialog.
    if (m_dragState == DRAG_PRESSED) {
        m_dragState = DRAG_NONE;
        return data && isInside(data->getPosition().x, data->getPosition().y);
    }
    // Ending a drag gives input back to the components and consumes the release.
    if (m_dragState == DRAG_MOVING) {
        setChildrenReceiveInput(true);
        m_dragState = DRAG_NONE;
        return true;
    }
    return false;
}

void Dialog::resetInput()
{
    m_dragState = DRAG_NONE;
}

} // namespace Kb2
