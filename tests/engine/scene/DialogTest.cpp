/*
 * These tests cover a dialog's modality, gating of input to its components, and the mouse press,
 * drag and release state machine. They also check components built from property descriptions and
 * how component clicks reach a handler as command text. Sizes pass through a painter,
 * auto-centring uses the game window, and the dialog class is exposed to Lua scripts.
 * DialogFixture supplies a 200 x 100 dialog at (100, 100) whose bounds the mouse cases are
 * measured against. DialogHost places a dialog, a sprite and a node under one root and publishes
 * them to scripts as d, s and n.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/MouseMessageData.h"
#include "engine/core/SmartPtr.h"
#include "engine/scene/Dialog.h"
#include "engine/scene/DialogPainter.h"
#include "engine/scene/iSceneScriptHost.h"
#include "tests/engine/scene/LuaTestSupport.h"
#include "tests/engine/core/CoreTestSupport.h"
#include "tests/engine/scene/DialogTestSupport.h"
#include "tests/engine/scene/ScriptTestSupport.h"

using DialogTest::Clickable;
using DialogTest::RecordingDialog;
using Kb2::Dialog;
using Kb2::SmartPtr;

namespace {

class DialogFixture : public DialogTest::SceneFixture {
protected:
    // A dialog of 200 x 100 at (100, 100).
    SmartPtr<RecordingDialog> makeDialog(bool movable)
    {
        // The dialog spans x 100 to 300 and y 100 to 200; the press and release coordinates below
        // are picked against these edges.
        SmartPtr<RecordingDialog> dialog(new RecordingDialog());
        dialog->setSize(200.0f, 100.0f);
        dialog->setPosition(100.0f, 100.0f);
        dialog->setMovable(movable);
        return dialog;
    }

    // Only the point varies between messages; the other two arguments stay fixed for every press,
    // move and release.
    static Kb2::MouseMessageData at(float x, float y) { return Kb2::MouseMessageData(Kb2::Point_t<float>(x, y), 1, false); }
};

// Widens every requested size to the next multiple of 50 and counts paints.
class StepPainter : public Kb2::DialogPainter {
public:
    void paint(Kb2::Graphics*, const Rect&) override { ++paints; }
    float adjustWidth(float width) override { return roundUp(width); }
    float adjustHeight(float height) override { return roundUp(height); }
    // The value is truncated to an int, then raised to the next multiple of 50. For example, 120
    // gives 169 / 50 * 50 = 150, 30 gives 50, 61 gives 100, and 0 stays 0.
    static float roundUp(float value) { return static_cast<float>((static_cast<int>(value) + 49) / 50 * 50); }
    int paints = 0;
};

TEST_F(DialogFixture, StartsModalWithItsComponentsNodeAsFirstChildAndComponentsShutOff)
{
    SmartPtr<RecordingDialog> dialog = makeDialog(false);
    // A new dialog takes input itself but keeps its components shut off until loadResources.
    // deactivate shuts them off again.
    EXPECT_TRUE(dialog->isModal());
    EXPECT_TRUE(dialog->receivesInput());
    EXPECT_FALSE(dialog->childrenReceiveInput());
    ASSERT_NE(dialog->components(), nullptr);
    EXPECT_EQ(dialog->firstChild(), dialog->components());
    EXPECT_EQ(dialog->components()->name(), "");
    EXPECT_EQ(dialog->getInterface(&Kb2::iInputListener::classInfo()), static_cast<Kb2::iInputListener*>(dialog.get()));
    dialog->loadResources();
    EXPECT_TRUE(dialog->childrenReceiveInput());
    dialog->deactivate();
    EXPECT_FALSE(dialog->childrenReceiveInput());
}

// (150, 150) is inside and (10, 10) is outside. 301 is one pixel past the right edge at 300, so
// that press is not swallowed. Only a movable dialog leaves DRAG_NONE, and then only to
// DRAG_PRESSED.
TEST_F(DialogFixture, PressesInsideAreSwallowedAndOnlyMovableDialogsStartADrag)
{
    struct Case {
        bool movable;
        float x, y;
        bool consumed;
        int32_t state;
    } cases[] = {
        {false, 150.0f, 150.0f, true, Dialog::DRAG_NONE},
        {false, 10.0f, 10.0f, false, Dialog::DRAG_NONE},
        {true, 150.0f, 150.0f, true, Dialog::DRAG_PRESSED},
        {true, 301.0f, 150.0f, false, Dialog::DRAG_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "movable " << c.movable << " at " << c.x << "," << c.y);
        SmartPtr<RecordingDialog> dialog = makeDialog(c.movable);
        Kb2::MouseMessageData press = at(c.x, c.y);
        EXPECT_EQ(dialog->onMouseDown(&press), c.consumed);
        EXPECT_EQ(dialog->dragState(), c.state);
    }
}

TEST_F(DialogFixture, AShortMoveIsNoDragAndTheReleaseSaysWhetherItIsStillInside)
{
    for (float releaseX : {154.0f, 400.0f}) {
        SmartPtr<RecordingDialog> dialog = makeDialog(true);
        dialog->loadResources();
        Kb2::MouseMessageData press = at(150.0f, 150.0f);
        // The move is (3, 3) from the press, and 9 + 9 = 18 is too small to start a drag. The
        // dialog stays put with its components still live.
        Kb2::MouseMessageData move = at(153.0f, 153.0f); // 18 squared pixels: not beyond
        Kb2::MouseMessageData release = at(releaseX, 150.0f);
        ASSERT_TRUE(dialog->onMouseDown(&press));
        EXPECT_FALSE(dialog->onMouseMove(&move));
        EXPECT_EQ(dialog->dragState(), Dialog::DRAG_PRESSED);
        EXPECT_FLOAT_EQ(dialog->x(), 100.0f);
        EXPECT_TRUE(dialog->childrenReceiveInput());
        // The release reports whether the pointer is still inside: 154 is, 400 is past the edge at
        // 300. Either way the state returns to DRAG_NONE.
        EXPECT_EQ(dialog->onMouseUp(&release), releaseX < 300.0f);
        EXPECT_EQ(dialog->dragState(), Dialog::DRAG_NONE);
    }
}

TEST_F(DialogFixture, DraggingMovesTheDialogWithThePointerAndShutsItsComponentsOffMeanwhile)
{
    SmartPtr<RecordingDialog> dialog = makeDialog(true);
    dialog->loadResources();
    Kb2::MouseMessageData press = at(150.0f, 150.0f);
    // The move is (5, -2) from the press, and 25 + 4 = 29 crosses into DRAG_MOVING.
    Kb2::MouseMessageData first = at(155.0f, 148.0f); // 29 squared pixels
    Kb2::MouseMessageData second = at(165.0f, 160.0f);
    Kb2::MouseMessageData release = at(600.0f, 600.0f);
    ASSERT_TRUE(dialog->onMouseDown(&press));
    EXPECT_FALSE(dialog->onMouseMove(&first));
    EXPECT_EQ(dialog->dragState(), Dialog::DRAG_MOVING);
    EXPECT_FALSE(dialog->childrenReceiveInput());
    // The dialog follows the pointer's offset from the press point: 100 + 5 = 105 and 100 - 2 =
    // 98. The second move gives 100 + 15 = 115 and 100 + 10 = 110, measured from the press and not
    // from the previous move.
    EXPECT_FLOAT_EQ(dialog->x(), 105.0f);
    EXPECT_FLOAT_EQ(dialog->y(), 98.0f);
    EXPECT_FALSE(dialog->onMouseMove(&second));
    EXPECT_FLOAT_EQ(dialog->x(), 115.0f);
    EXPECT_FLOAT_EQ(dialog->y(), 110.0f);
    // A release that ends a drag is swallowed even far outside the dialog and turns the components
    // back on. A second release with no press before it is not swallowed.
    EXPECT_TRUE(dialog->onMouseUp(&release));
    EXPECT_EQ(dialog->dragState(), Dialog::DRAG_NONE);
    EXPECT_TRUE(dialog->childrenReceiveInput());
    EXPECT_FALSE(dialog->onMouseUp(&release));

    // A reset ends a drag that never sees its release.
    ASSERT_TRUE(dialog->onMouseDown(&second));
    // reset is reached through the iInputListener interface, and it drops a pending press without
    // a release.
    static_cast<Kb2::iInputListener*>(dialog.get())->reset();
    EXPECT_EQ(dialog->dragState(), Dialog::DRAG_NONE);
}

TEST_F(DialogFixture, ComponentClicksReachOnCommandWithTheCommandTextOrElseTheName)
{
    Kb2::PropertyNode* description = describe(data->dialogs(), "TestDialog", "DIALOG_COMMANDS");
    Kb2::PropertyVector* components = addList(description, "components");
    // The first entry carries a command text, the second none. An unknown type and a String value
    // make no node, and the GameNode group holds a nested button in its own children list.
    setValue(addEntry(components, "TestClickable", "ok_button"), "command", "ACCEPT");
    addEntry(components, "TestClickable", "cancel_button");
    addEntry(components, "NoSuchType", "ghost");
    addEntry(components, "String", "not_a_node");
    Kb2::PropertyNode* group = addEntry(components, "GameNode", "group");
    Kb2::PropertyNode* nested = addEntry(addList(group, "children"), "TestClickable", "nested_button");
    (void)nested;

    SmartPtr<Kb2::BaseObject> made(data->createObject("DIALOG_COMMANDS"));
    ASSERT_TRUE(made && made->isKindOf(Dialog::classInfo()));
    RecordingDialog* dialog = static_cast<RecordingDialog*>(made.get());
    Kb2::GameNode* componentsNode = dialog->components();
    int count = 0;
    for (Kb2::GameNode* child = componentsNode->firstChild(); child; child = child->nextSibling())
        ++count;
    // The count takes direct children only: ok_button, cancel_button and group. nested_button is
    // found below by the recursive findChild.
    EXPECT_EQ(count, 3) << "an unknown type and a value make no component";

    for (const char* name : {"ok_button", "cancel_button", "nested_button"}) {
        Kb2::GameNode* node = dialog->findChild(name, true);
        ASSERT_NE(node, nullptr) << name;
        static_cast<Clickable*>(node)->click();
    }
    // A component with a command text sends that text; the others send their name. The clicked
    // component arrives as the sender.
    EXPECT_EQ(dialog->commands, (std::vector<std::string>{"ACCEPT", "cancel_button", "nested_button"}));
    EXPECT_EQ(dialog->senders[0], dialog->findChild("ok_button", true));
}

// This plain function handler records "other" on the dialog given as target, so the test can tell
// it apart from componentHandler.
void otherHandler(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    static_cast<RecordingDialog*>(target)->commands.push_back("other");
}

TEST_F(DialogFixture, ABindingMadeBeforeTheComponentIsAddedIsKeptAndBindComponentReplacesOne)
{
    SmartPtr<RecordingDialog> dialog(new RecordingDialog());
    SmartPtr<RecordingDialog> elsewhere(new RecordingDialog());
    Clickable* bound = new Clickable();
    bound->setName("bound");
    bound->bind(elsewhere.get(), &Dialog::componentHandler);
    Clickable* free = new Clickable();
    free->setName("free");
    // addComponent keeps a binding made beforehand, so bound still reports to elsewhere. An
    // unbound component is bound to this dialog, and a null component is passed back as null.
    EXPECT_EQ(dialog->addComponent(bound, true), bound);
    EXPECT_EQ(dialog->addComponent(free, true), free);
    EXPECT_EQ(dialog->addComponent(nullptr, true), nullptr);
    bound->click();
    free->click();
    EXPECT_EQ(elsewhere->commands, (std::vector<std::string>{"bound"}));
    EXPECT_EQ(dialog->commands, (std::vector<std::string>{"free"}));

    // bindComponentMethod and bindComponent look a component up by name, replace its binding and
    // return it. An unknown name returns null and binds nothing.
    EXPECT_EQ(dialog->bindComponentMethod("free", &otherHandler), free);
    free->click();
    EXPECT_EQ(dialog->commands.back(), "other");
    EXPECT_EQ(dialog->bindComponent("free", elsewhere.get(), &Dialog::componentHandler), free);
    free->click();
    EXPECT_EQ(elsewhere->commands.back(), "free");
    EXPECT_EQ(dialog->bindComponent("missing", elsewhere.get(), &otherHandler), nullptr);
}

TEST_F(DialogFixture, SizesPassThroughThePainterAndARepeatedRequestChangesNothing)
{
    Kb2::PropertyNode* description = describe(data->dialogs(), "TestDialog", "DIALOG_PAINTED");
    // The painter is resolved through a blueprint entry whose type is registered with the factory,
    // so the dialog gets a StepPainter.
    data->blueprints()->setProperty(new Kb2::PropertyNode("frame_painter", "TestPainter"));
    Kb2::ObjectFactory::get()->registerType("TestPainter",
                                            [](Kb2::AbstractProperty*) -> Kb2::BaseObject* { return new StepPainter(); });
    setValue(description, "painterid", "frame_painter");
    setValue(description, "minwidth", "120");
    setValue(description, "minheight", "30");
    SmartPtr<Kb2::BaseObject> made(data->createObject("DIALOG_PAINTED"));
    Dialog* dialog = static_cast<Dialog*>(made.get());
    ASSERT_NE(dialog->painter(), nullptr);
    EXPECT_TRUE(dialog->painter()->needsRepaint);
    // The requested size keeps the description's 120 x 30, while the actual size is the painter's
    // 150 x 50.
    EXPECT_FLOAT_EQ(dialog->requestedWidth(), 120.0f);
    EXPECT_FLOAT_EQ(dialog->width(), 150.0f);
    EXPECT_FLOAT_EQ(dialog->height(), 50.0f);

    // Sprite::setWidth bypasses the dialog's override. A later request equal to the stored one,
    // 120, is ignored, so the width stays at 10.
    dialog->Kb2::Sprite::setWidth(10.0f);
    dialog->setWidth(120.0f);
    EXPECT_FLOAT_EQ(dialog->width(), 10.0f) << "the request was made before";

    dialog->setAutoEnlarge(false);
    // With auto-enlarge off, 61 is applied as is instead of being widened to 100.
    dialog->setWidth(61.0f);
    EXPECT_FLOAT_EQ(dialog->width(), 61.0f);
}

TEST_F(DialogFixture, WithoutAPainterTheRequestedSizeIsTheSpritesOwn)
{
    Kb2::PropertyNode* description = describe(data->dialogs(), "TestDialog", "DIALOG_PLAIN");
    setValue(description, "movable", "true");
    // "yes" is accepted as true for autocenter, as "true" is for movable.
    setValue(description, "autocenter", "yes");
    SmartPtr<Kb2::BaseObject> made(data->createObject("DIALOG_PLAIN"));
    Dialog* dialog = static_cast<Dialog*>(made.get());
    EXPECT_EQ(dialog->painter(), nullptr);
    EXPECT_TRUE(dialog->isMovable());
    EXPECT_TRUE(dialog->autoCenter());
    // Without a painter the requested size stays 0, and the dialog keeps the description node it
    // was built from.
    EXPECT_FLOAT_EQ(dialog->requestedWidth(), 0.0f);
    EXPECT_FLOAT_EQ(dialog->requestedHeight(), 0.0f);
    EXPECT_EQ(dialog->description(), description);
}

TEST_F(DialogFixture, AutoCenterPutsTheDialogInTheMiddleOfTheGameWindow)
{
    Kb2::GameWindow::setInstance(new DialogTest::SizedWindow(1024, 768));
    SmartPtr<RecordingDialog> dialog(new RecordingDialog());
    dialog->setSize(301.0f, 200.0f);
    dialog->setAutoCenter(true);
    dialog->loadResources();
    Kb2::GameWindow::releaseInstance();
    // The position is fixed during loadResources, so the window can be released before the checks.
    // (1024 - 301) / 2 = 361.5 lands on 361, and (768 - 200) / 2 = 284.
    EXPECT_FLOAT_EQ(dialog->x(), 361.0f);
    EXPECT_FLOAT_EQ(dialog->y(), 284.0f);
}

TEST_F(DialogFixture, AttachAndLoadShowsTheDialogUnderTheParent)
{
    SmartPtr<RecordingDialog> dialog(new RecordingDialog());
    Kb2::GameNode* earlier = new Kb2::GameNode(std::string("earlier"));
    Kb2::GameNode::addChild(earlier, root.get());
    Dialog::attachAndLoad(root.get(), dialog.get());
    EXPECT_EQ(dialog->parent(), root.get());
    // attachAndLoad appends the dialog after the parent's existing children and loads it, which
    // turns its components on.
    EXPECT_EQ(earlier->nextSibling(), dialog.get());
    EXPECT_TRUE(dialog->childrenReceiveInput());
}

} // namespace

namespace {

// The data folder's class scripts, a dialog "d", a sprite "s" and a plain
// node "n" for scripts.
struct DialogHost {
    // The working folder is switched to the showcase data for the object's lifetime, so the class
    // scripts load from there. The three nodes are owned by root through addChild.
    DialogHost() : cwd(std::string(KB2_SOURCE_DIR) + "/examples/showcase/data"), root(new Kb2::GameNode(std::string("root")))
    {
        dialog = new RecordingDialog();
        sprite = new Kb2::Sprite();
        node = new Kb2::GameNode(std::string("n"));
        Kb2::GameNode::addChild(dialog, root.get());
        Kb2::GameNode::addChild(sprite, root.get());
        Kb2::GameNode::addChild(node, root.get());
        Kb2::iSceneScriptHost* scene = Kb2::iSceneScriptHost::installed();
        scene->setGlobalNode("d", dialog);
        scene->setGlobalNode("s", sprite);
        scene->setGlobalNode("n", node);
        // This installs the failure helper the error cases call, with message capturing an error
        // text.
        SceneTest::defineFailure(host);
    }

    CoreTest::WorkingFolder cwd;
    AppTest::ScriptHost host;
    SmartPtr<Kb2::GameNode> root;
    RecordingDialog* dialog;
    Kb2::Sprite* sprite;
    Kb2::GameNode* node;
};

TEST(DialogScriptTest, DialogsHaveTheDialogClassOverTheSpritesAndAddComponentsFromScripts)
{
    DialogHost h;
    // The dialog's metatable is the registry's 'tyx.Dialog' and the sprite's is a different one.
    // Sprite methods such as alpha still resolve on d, and component comes from the dialog class
    // script. addComponent returns its argument and places it under the components node.
    EXPECT_EQ(h.host.run(R"(
        local meta = debug.getregistry()['tyx.Dialog']
        assert(meta and getmetatable(d) == meta and meta.__index == meta)
        assert(getmetatable(s) ~= meta)
        assert(type(d.alpha) == 'function')              -- the sprite's
        assert(d:addComponent(s) == s)
        assert(d:component('missing') == nil)             -- the class script's own
        assert(s:parent():parent() == d)                 -- under the components node
        assert(d:addComponent(n) == n)
    )"),
              "");
    EXPECT_EQ(h.sprite->parent(), h.dialog->components());
    EXPECT_EQ(h.node->parent(), h.dialog->components());
    // None of the scripts opened a message box.
    EXPECT_TRUE(h.host.output.boxes.empty());

    // Each case breaks one argument of addComponent: a non-dialog self, a plain table, a missing
    // component, a table not wrapping an object, and a number. The messages name the function as
    // '?'.
    struct Case {
        const char* call;
        const char* message;
    } cases[] = {
        {"failure(d.addComponent, s, n)", "bad argument #1 to '?' (not a Dialog)"},
        {"failure(d.addComponent, {}, n)", "bad argument #1 to '?' (not a C++ object)"},
        {"failure(d.addComponent, d)", "bad argument #2 to '?' (table expected, got no value)"},
        {"failure(d.addComponent, d, {})", "bad argument #2 to '?' (not a C++ object)"},
        {"failure(d.addComponent, d, 7)", "bad argument #2 to '?' (table expected, got number)"},
    };
    for (const Case& c : cases) {
        // run returns an empty string when the chunk raised no error; the captured text is then
        // read back from the global message.
        ASSERT_EQ(h.host.run(std::string("message = ") + c.call), "") << c.call;
        EXPECT_EQ(h.host.global("message"), c.message) << c.call;
    }
}

} // namespace
