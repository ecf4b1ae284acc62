// Dialogs and transitions drawn through the renderer on the software device:
// the veil a dialog lays over what was drawn before it, and the cross-fade's
// picture of the scene being left over the scene being entered.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/SmartPtr.h"
#include "engine/media/BufferD3D.h"
#include "engine/media/Image.h"
#include "engine/media/ImageAccess.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/GameTreeHooks.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneTransitionAlpha.h"
#include "engine/scene/Sprite.h"
#include "tests/engine/media/RendererTestSupport.h"
#include "tests/engine/scene/DialogTestSupport.h"

using Kb2::SmartPtr;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

class DialogPictureTest : public RenderTest::RendererFixture {
protected:
    void SetUp() override
    {
        startRenderer(kWidth, kHeight);
        Kb2::GameWindow::setInstance(new DialogTest::SizedWindow(kWidth, kHeight));
        Kb2::AnimTree::createInstance();
        root = new Kb2::GameNode(std::string("root"));
    }
    // Teardown runs roughly in reverse order of SetUp. The scene manager, which one test builds
    // over root and the AnimTree instance, is released first. Then come root, the AnimTree and the
    // window, and the renderer last.
    void TearDown() override
    {
        Kb2::SceneManager::releaseInstance();
        root = nullptr;
        Kb2::AnimTree::releaseInstance();
        Kb2::GameWindow::releaseInstance();
        RenderTest::RendererFixture::TearDown();
    }

    // A window-sized picture of one opaque colour.
    SmartPtr<Kb2::Image> solid(uint32_t argb)
    {
        // createEmpty can hand back an empty pointer, so the fill is guarded; callers then ASSERT
        // on the result. Only frame 0 is filled, with one ARGB value per pixel, row by row.
        SmartPtr<Kb2::Image> image(Kb2::createEmpty(kWidth, kHeight));
        if (image)
            fill(image->frames[0]->imageData.get(), std::vector<uint32_t>(kWidth * kHeight, argb));
        return image;
    }

    // The middle pixel of the frame drawn from the root.
    uint32_t drawMiddle()
    {
        Kb2::GameTreeHooks::instance().renderFrame(root.get());
        std::vector<uint32_t> picture = readTarget(renderer->defaultTarget->surface, kWidth, kHeight);
        // For 64 x 48 the index is 24 * 64 + 32 = 1568, the middle pixel. An empty read gives 0,
        // so the channel checks fail instead of indexing past the end.
        return picture.empty() ? 0 : picture[kHeight / 2 * kWidth + kWidth / 2];
    }

    // Shift 16 picks red and shift 0 picks blue from an ARGB pixel; the tests compare only these
    // two channels.
    static int channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

    SmartPtr<Kb2::GameNode> root;
};

// A white sprite lies under a dialog whose background is black with a given alpha. The expected
// channel is 255 * (1 - veil * dialog): 0.5 * 1 leaves 127.5, about 128, and 0.5 * 0.5 leaves
// 191.25, about 191. A tolerance of 2 absorbs rounding.
TEST_F(DialogPictureTest, TheVeilDimsWhatLiesBelowByItsAlphaTimesTheDialogs)
{
    SmartPtr<Kb2::Image> white = solid(0xFFFFFFFFu);
    ASSERT_TRUE(white);
    Kb2::GameNode::addChild(new Kb2::Sprite(0.0f, 0.0f, white.get()), root.get());
    DialogTest::RecordingDialog* dialog = new DialogTest::RecordingDialog();
    Kb2::GameNode::addChild(dialog, root.get());

    struct Case {
        float veilAlpha;
        float dialogAlpha;
        int expected;
    } cases[] = {
        {0.0f, 1.0f, 255},
        {0.5f, 1.0f, 128},
        {0.5f, 0.5f, 191},
        {1.0f, 1.0f, 0},
    };
    // The same tree is redrawn for each case, so only the two setters differ between draws.
    for (const Case& c : cases) {
        // The first Color component is used as the veil's alpha, and the other three make it
        // black.
        dialog->setBackgroundColor(Kb2::Color(c.veilAlpha, 0.0f, 0.0f, 0.0f));
        dialog->setAlpha(c.dialogAlpha);
        const uint32_t pixel = drawMiddle();
        SCOPED_TRACE(testing::Message() << "veil " << c.veilAlpha << ", dialog " << c.dialogAlpha);
        EXPECT_NEAR(channel(pixel, 16), c.expected, 2);
        EXPECT_NEAR(channel(pixel, 0), c.expected, 2);
    }
}

TEST_F(DialogPictureTest, TheCrossFadeShowsThePictureOfTheSceneLeftOverTheSceneEntered)
{
    // The manager parents its scenes and their modifiers under root and the AnimTree instance
    // created in SetUp. It must exist before the scenes are added to its nodes.
    Kb2::SceneManager* manager = Kb2::SceneManager::createInstance(root.get(), Kb2::AnimTree::getInstance());
    SmartPtr<Kb2::Scene> red(new Kb2::Scene());
    SmartPtr<Kb2::Scene> blue(new Kb2::Scene());
    SmartPtr<Kb2::Image> redImage = solid(0xFFFF0000u);
    SmartPtr<Kb2::Image> blueImage = solid(0xFF0000FFu);
    red->setImage(redImage.get());
    blue->setImage(blueImage.get());
    Kb2::GameNode::addChild(red.get(), manager->scenesNode());
    Kb2::GameNode::addChild(blue.get(), manager->scenesNode());
    Kb2::AnimTree::addModifier(red->modifierContainer(), manager->modifierRoot());
    Kb2::AnimTree::addModifier(blue->modifierContainer(), manager->modifierRoot());
    manager->setNextScene(red.get());
    // One tick makes the requested scene current, and a full red channel confirms the red scene is
    // showing before the fade starts.
    manager->tick(16);
    EXPECT_EQ(channel(drawMiddle(), 16), 255);

    SmartPtr<Kb2::SceneTransitionAlpha> fade(new Kb2::SceneTransitionAlpha());
    Kb2::GameNode::addChild(fade.get(), manager->scenesNode());
    Kb2::AnimTree::addModifier(fade->modifierContainer(), manager->modifierRoot());
    // The fade is told source then target, prepared, then activated, and only after that is it
    // stepped.
    fade->setScenes(red.get(), blue.get());
    fade->setUp();
    fade->activate();

    std::vector<uint32_t> seen;
    for (int i = 0; i < 4; ++i) {
        // Each step advances the fade and the AnimTree by the same 250 ms and purges finished
        // modifiers before drawing.
        fade->update(250);
        Kb2::AnimTree::tick(Kb2::AnimTree::getInstance(), 250);
        Kb2::AnimTree::purge(Kb2::AnimTree::getInstance());
        seen.push_back(drawMiddle());
    }
    EXPECT_FALSE(red->isVisible()) << "the source is left once its picture is taken";
    // The expected red falls linearly over 1000 ms, as 255 * (1 - t / 1000): 250 ms gives 191.25,
    // then 127.5, 63.75 and 0. Blue is the complement, so the two pictures add up to one full
    // blend.
    const int expectedRed[] = {191, 128, 64, 0};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "after " << (i + 1) * 250 << " ms");
        EXPECT_NEAR(channel(seen[i], 16), expectedRed[i], 2);
        EXPECT_NEAR(channel(seen[i], 0), 255 - expectedRed[i], 2);
    }
}

} // namespace
