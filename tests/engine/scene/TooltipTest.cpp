// Tooltips: the hover delays, placement at the screen's edges, what hides
// a tooltip, the tooltip label's box and keys, and the tooltip's life from
// the object factory to shutdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/MouseMessageData.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/TaskManager.h"
#include "engine/scene/Dialog.h"
#include "engine/scene/GameTree.h"
#include "engine/scene/InputHandler.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/ToolTipLabel.h"
#include "engine/scene/Tooltip.h"
#include "tests/engine/scene/LabelTestSupport.h"

using Kb2::SmartPtr;
using Kb2::Sprite;
using Kb2::ToolTipLabel;
using Kb2::Tooltip;
using Kb2::UTF8String;

namespace {

// A tooltip on a screen of a size the test sets.
class ScreenTooltip : public Tooltip {
public:
    explicit ScreenTooltip(const Kb2::PropertyNode* node) : Tooltip(node) {}
    float screenWidth = 800.0f;
    float screenHeight = 600.0f;

protected:
    void screenSize(float& width, float& height) const override
    {
        width = screenWidth;
        height = screenHeight;
    }
};

// The ToolTipLabel child's id "renderer" is what makes it the tooltip's renderer; label() below
// casts that renderer back to a ToolTipLabel.
const char* const kTooltip = R"(<Tooltip id="t"><ToolTipLabel id="renderer" font="Mono" section="test"/></Tooltip>)";

// Each test gets fresh resources and a fresh game tree root, and the sprites it adds hang under
// that root, where the tooltip looks for what is under the mouse.
class TooltipFixture : public LabelTest::ResourcesFixture {
protected:
    void SetUp() override
    {
        LabelTest::ResourcesFixture::SetUp();
        root = Kb2::GameTree::createInstance();
    }
    // The tooltip is dropped before the tree is released, because its renderer hangs under the
    // tree's root (as the first test checks).
    void TearDown() override
    {
        tooltip = nullptr;
        Kb2::GameTree::releaseInstance();
        LabelTest::ResourcesFixture::TearDown();
    }

    // The tooltip is only constructed here; start() must follow before it ticks or takes mouse
    // moves.
    void start(const char* description = kTooltip)
    {
        auto node = describe(description);
        tooltip = new ScreenTooltip(node.get());
        tooltip->start();
    }
    // A null tip leaves the sprite without a tooltip. The sprite is returned so a test can hide it
    // or change its text later.
    Sprite* addSprite(float x, float y, float w, float h, const char* tip)
    {
        Sprite* sprite = new Sprite(x, y, w, h);
        if (tip)
            sprite->setTooltip(UTF8String(tip));
        Kb2::GameNode::addChild(sprite, root);
        return sprite;
    }
    // Every move must leave onMouseMove returning false, so the tooltip never takes a mouse move
    // from the other listeners.
    void moveTo(float x, float y)
    {
        SmartPtr<Kb2::MouseMessageData> data(new Kb2::MouseMessageData(Kb2::Point_t<float>(x, y), 0, false));
        EXPECT_FALSE(tooltip->onMouseMove(data.get()));
    }
    // The cast gives null if the renderer is not a ToolTipLabel, which the first test asserts
    // against.
    ToolTipLabel* label() const { return dynamic_cast<ToolTipLabel*>(tooltip->renderer()); }
    bool shown() const { return tooltip->renderer()->isVisible(); }

    Kb2::GameTree* root = nullptr;
    SmartPtr<ScreenTooltip> tooltip;
};

} // namespace

TEST_F(TooltipFixture, ShowsAfterTheDelayAndHidesAfterTheLongerOne)
{
    start();
    ASSERT_NE(label(), nullptr);
    EXPECT_EQ(label()->parent(), root) << "the renderer hangs under the root";
    // The sprite covers 100..150 by 100..120, so a mouse at (110, 105) is over it.
    addSprite(100, 100, 50, 20, "Hello");
    moveTo(110, 105);
    // The first tick after the move finds the sprite and sets the label's text; the 1000 ms delay
    // counts from the ticks after it.
    tooltip->tick(16);
    EXPECT_FALSE(shown());
    EXPECT_EQ(label()->text().bytes(), "Hello");
    tooltip->tick(500);
    EXPECT_FALSE(shown());
    tooltip->tick(500);
    ASSERT_TRUE(shown()) << "1000 ms after the hover began";
    EXPECT_EQ(label()->x(), 110.0f);
    // At first the label is placed 24 below the cursor, at the cursor's x.
    EXPECT_EQ(label()->y(), 105.0f + 24.0f);
    // The frame that showed it counts towards the 10000 ms.
    tooltip->tick(9000);
    EXPECT_TRUE(shown());
    // The frame that showed it gave 500 ms, so here 10000 ms have passed and it is still shown;
    // the next 16 ms take it past 10000 and hide it.
    tooltip->tick(500);
    EXPECT_TRUE(shown());
    tooltip->tick(16);
    EXPECT_FALSE(shown()) << "10000 ms of showing";
    tooltip->tick(5000);
    EXPECT_FALSE(shown()) << "only a new hover shows it again";

    // Moving off every sprite clears the current node after one tick, so the next hover starts
    // afresh.
    moveTo(10, 10);
    tooltip->tick(16);
    EXPECT_EQ(tooltip->currentNode(), nullptr);
    moveTo(110, 105);
    tooltip->tick(16);
    // 999 ms after the finding tick it is still hidden, and 1 ms more (exactly 1000) shows it.
    tooltip->tick(999);
    EXPECT_FALSE(shown());
    tooltip->tick(1);
    EXPECT_TRUE(shown());

    // Another tooltip sprite restarts the delay.
    addSprite(300, 100, 50, 20, "Other");
    moveTo(310, 105);
    tooltip->tick(16);
    EXPECT_FALSE(shown());
    EXPECT_EQ(label()->text().bytes(), "Other");
    tooltip->tick(1000);
    EXPECT_TRUE(shown());
    EXPECT_EQ(label()->x(), 310.0f);
}

TEST_F(TooltipFixture, StaysOnTheScreen)
{
    start();
    addSprite(100, 100, 100, 100, "Hello");
    // The tooltip is 51 x 15 (48 x 12 plus 3 each way). For a mouse at (110, 140) on a screen 160
    // high, 164 + 15 = 179 does not fit, so the label moves beside the cursor at x 110 + 16 = 126,
    // y 140. At height 150 even that overflows, so y becomes 150 - 15 = 135. At width 170 with the
    // mouse at x 150, 150 + 16 + 51 does not fit beside it, so x is 150 - 51 - 2 = 97. Below the
    // cursor at x 150, 150 + 51 = 201 passes 170, so x is 170 - 51 = 119.
    struct Case {
        const char* what;
        float screenWidth, screenHeight, mouseX, mouseY;
        float x, y;
    } cases[] = {
        // The label is 48 x 12; the tooltip counts 3 more each way.
        {"below the cursor", 800, 600, 110, 140, 110, 164},
        {"near the bottom: beside the cursor", 800, 160, 110, 140, 126, 140},
        {"pressed against the bottom", 800, 150, 110, 140, 126, 135},
        {"bottom-right corner: left of it", 170, 150, 150, 140, 150 - 51 - 2, 135},
        {"right edge only: against it", 170, 600, 150, 140, 170 - 51, 164},
    };
    for (const Case& c : cases) {
        tooltip->screenWidth = c.screenWidth;
        tooltip->screenHeight = c.screenHeight;
        // Moving off the sprite before each case makes the case's hover a new one, so it is shown
        // again after its own delay.
        moveTo(10, 10);
        tooltip->tick(16);
        moveTo(c.mouseX, c.mouseY);
        tooltip->tick(16);
        tooltip->tick(1000);
        ASSERT_TRUE(shown()) << c.what;
        EXPECT_EQ(label()->x(), c.x) << c.what;
        EXPECT_EQ(label()->y(), c.y) << c.what;
    }
}

TEST_F(TooltipFixture, WhatHidesATooltip)
{
    // showdelay="0" shows the label on the tick that finds the sprite.
    start(R"(<Tooltip id="t" showdelay="0"><ToolTipLabel id="renderer" font="Mono" section="test"/></Tooltip>)");
    Sprite* sprite = addSprite(100, 100, 50, 20, "Hello");
    moveTo(110, 105);
    tooltip->tick(16);
    EXPECT_TRUE(shown()) << "no delay";
    EXPECT_EQ(label()->y(), 129.0f) << "and placed at once";

    // A dialog later in the tree hides it, wherever the mouse is.
    SmartPtr<Kb2::Dialog> dialog(new Kb2::Dialog());
    dialog->setPosition(500, 500);
    // The dialog sits at (500, 500), far from the mouse at (110, 105), yet being later in the tree
    // is enough to hide the tooltip.
    Kb2::GameNode::addChild(dialog.get(), root);
    tooltip->tick(16);
    EXPECT_FALSE(shown());
    // The hover on the sprite is still current, so hiding the dialog shows the tooltip again on
    // the next tick.
    dialog->setVisible(false);
    tooltip->tick(16);
    EXPECT_TRUE(shown());

    // Hidden, obsolete or tooltip-less sprites have none to show.
    sprite->setVisible(false);
    tooltip->tick(16);
    EXPECT_FALSE(shown());
    sprite->setVisible(true);
    sprite->setTooltip(UTF8String());
    tooltip->tick(16);
    EXPECT_FALSE(shown());

    // A tooltip without renderer does nothing.
    SmartPtr<ScreenTooltip> bare(new ScreenTooltip(describe(R"(<Tooltip id="b" removedelay="5"/>)").get()));
    EXPECT_EQ(bare->removeDelay(), 5);
    bare->start();
    bare->tick(16);
    EXPECT_EQ(bare->renderer(), nullptr);
}

TEST_F(TooltipFixture, TheLabelBoxFitsItsOwnText)
{
    auto node = describe(R"(<ToolTipLabel id="l" font="Mono" section="test" width="100" backgroundcolor="#80ff0000"
        bordercolor="0x00ff00" padding="5" maxwidth="100"/>)");
    SmartPtr<ToolTipLabel> label(new ToolTipLabel(node.get()));
    EXPECT_EQ(label->backgroundColor().r, 1.0f);
    EXPECT_EQ(label->backgroundColor().g, 0.0f);
    EXPECT_EQ(label->backgroundColor().a, 1.0f) << "an alpha byte has no effect";
    EXPECT_EQ(label->borderColor().packed(), 0xFF00FF00u);
    EXPECT_EQ(label->padding(), 5.0f);
    EXPECT_EQ(label->maxWidth(), 100.0f);
    EXPECT_EQ(label->wrapStyle(), Kb2::Label::WRAP_WORDWRAP);

    // Setting the label's tooltip sets its shown text and sizes the box at once, before any
    // updateLayout call.
    label->setTooltip(UTF8String("Hi"));
    EXPECT_EQ(label->boxWidth(), 18.0f);
    EXPECT_EQ(label->tooltip(), nullptr) << "the text is shown, not kept as its own tooltip";
    label->setTooltip(UTF8String("Hello wonderful world"));
    // With width and maxwidth given the label wraps words, and the box shrinks to the wrapped
    // lines' width (88) instead of keeping 100.
    label->updateLayout();
    EXPECT_EQ(LabelTest::lineTexts(*label), (std::vector<std::string>{"Hello", "wonderful", "world"}))
        << "wrapped at the maximum width, not at the previous text's";
    EXPECT_EQ(label->boxWidth(), 88.0f);
    EXPECT_EQ(label->width(), 88.0f);

    // The defaults: light yellow on black, padding 3, no wrapping without
    // a box.
    SmartPtr<ToolTipLabel> plain(new ToolTipLabel(describe(R"(<ToolTipLabel id="p"/>)").get()));
    EXPECT_EQ(plain->backgroundColor().packed(), 0xFFFFFFE1u);
    EXPECT_EQ(plain->borderColor().packed(), 0xFF000000u);
    EXPECT_EQ(plain->padding(), 3.0f);
    EXPECT_EQ(plain->wrapStyle(), Kb2::Label::WRAP_AUTOWIDTH);
}

TEST_F(TooltipFixture, LivesFromTheFactoryToShutdown)
{
    Kb2::TaskManager::setInstance(new Kb2::TaskManager());
    Kb2::InputHandler::createInstance(nullptr);
    auto node = describe(kTooltip);
    // The factory's "Tooltip" makes the single instance that getInstance() returns.
    SmartPtr<Kb2::BaseObject> made(Kb2::ObjectFactory::get()->create("Tooltip", node.get()));
    Tooltip* created = Tooltip::getInstance();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(made.get(), created);
    // Dropping the factory's pointer leaves the instance registered as a task and as an input
    // listener.
    made = nullptr;
    EXPECT_TRUE(Kb2::TaskManager::getInstance()->getTasks().contains(Kb2::SmartPtr<Kb2::iTask>(created)));
    EXPECT_TRUE(Kb2::InputHandler::getInstance()->getAddedListeners().contains(created));
    // The first renderer is held here so it can still be checked after a second tooltip replaces
    // it.
    SmartPtr<Kb2::GameNode> renderer(created->renderer());
    ASSERT_TRUE(renderer);

    // A second one replaces the first.
    Kb2::ObjectFactory::get()->create("Tooltip", node.get());
    EXPECT_NE(Tooltip::getInstance(), nullptr);
    EXPECT_EQ(Kb2::TaskManager::getInstance()->getTasks().size(), 1);
    EXPECT_TRUE(renderer->isObsolete()) << "the old renderer leaves the tree";

    Tooltip::shutdown();
    EXPECT_EQ(Tooltip::getInstance(), nullptr);
    EXPECT_TRUE(Kb2::TaskManager::getInstance()->getTasks().empty());
    EXPECT_TRUE(Kb2::InputHandler::getInstance()->getAddedListeners().empty());
    // A second shutdown with no instance left is called only to show it returns without trouble.
    Tooltip::shutdown();

    // One made before the task manager and the input handler joins them
    // later, once.
    Kb2::InputHandler::releaseInstance();
    Kb2::TaskManager::releaseInstance();
    Kb2::ObjectFactory::get()->create("Tooltip", node.get());
    ASSERT_NE(Tooltip::getInstance(), nullptr);
    Kb2::TaskManager::setInstance(new Kb2::TaskManager());
    Kb2::InputHandler::createInstance(nullptr);
    // Calling joinTasks twice still leaves one task and one listener, so joining more than once
    // does not register twice.
    Tooltip::joinTasks();
    Tooltip::joinTasks();
    EXPECT_EQ(Kb2::TaskManager::getInstance()->getTasks().size(), 1);
    EXPECT_EQ(Kb2::InputHandler::getInstance()->getAddedListeners().size(), 1);
    Tooltip::shutdown();
    EXPECT_TRUE(Kb2::TaskManager::getInstance()->getTasks().empty());
    Kb2::InputHandler::releaseInstance();
    Kb2::TaskManager::releaseInstance();
}
