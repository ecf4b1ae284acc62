// What the player sees of an item: a small picture tree made in memory, an
// item of ten by ten pixels at (10, 10) and pictures drawn around it, read
// at the item's pixels without a renderer.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/media/GraphicsSettings.h"
#include "engine/media/Image.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Sprite.h"
#include "game/round/ItemView.h"
#include "tests/support/MemoryImageData.h"

namespace {

// A picture of the size, its pixels' alpha by column.
Kb2::Image* picture(int width, int height, const std::function<uint32_t(int)>& alphaOfColumn)
{
    // The buffer is row-major with a stride of width, so pixel (x, y) sits at y * width + x; its
    // alpha goes in the top byte over one fixed colour, so alpha 153 gives 0x99806040.
    MediaTest::MemoryImageData* data = new MediaTest::MemoryImageData(width, height, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            data->pixels[static_cast<size_t>(y) * width + x] = (alphaOfColumn(x) << 24) | 0x00806040u;
    // The caller takes the returned picture; Scene::add holds it in a SmartPtr while the sprite is
    // made.
    return new Kb2::Image(data, 1, 1);
}

// A picture of the size, all its pixels of one alpha.
Kb2::Image* picture(int width, int height, uint32_t alpha)
{
    return picture(width, height, [alpha](int) { return alpha; });
}

// The tree of a case: what is drawn before the item, the item, what is
// drawn after it; the nodes the view leaves out.
struct Scene {
    // Each case builds a fresh Scene, so no node or picture carries over from one case to the
    // next.
    Kb2::SmartPtr<Kb2::GameNode> root{new Kb2::GameNode(std::string("root"))};
    Kb2::Sprite* item = nullptr;
    // Nodes handed to ItemView to leave out, so a picture listed here hides nothing even when
    // drawn over the item.
    std::vector<const Kb2::GameNode*> leftOut;

    // Children are added in call order, which is the drawing order: a later sprite is drawn over
    // an earlier one. A null image makes a bare node that only passes its settings on to its
    // children.
    Kb2::Sprite* add(float x, float y, Kb2::Image* image, Kb2::GameNode* parent = nullptr)
    {
        Kb2::SmartPtr<Kb2::Image> keep(image);
        Kb2::Sprite* sprite = new Kb2::Sprite(x, y, image);
        Kb2::GameNode::addChild(sprite, parent ? parent : root.get());
        return sprite;
    }
};

// The item counts as seen when it makes more than half of the final colour at the pixel. Alpha 77
// is about 0.3 and leaves 0.7 of the item, so it is seen. Alpha 153 (0.6) leaves 0.4, so it is not
// seen.
TEST(ItemViewTest, TheItemIsSeenWhereItMakesMoreThanHalfOfWhatIsDrawn)
{
    // The pixel read is (14, 14), the item's middle.
    const struct {
        const char* what;
        std::function<void(Scene&)> build;
        bool seen;
    } cases[] = {
        {"nothing over it", [](Scene&) {}, true},
        {"an opaque picture over it", [](Scene& s) { s.add(12, 12, picture(6, 6, 255)); }, false},
        {"a picture over it at alpha 0.6", [](Scene& s) { s.add(12, 12, picture(6, 6, 153)); }, false},
        {"a picture over it at alpha 0.3 (a beam of light)", [](Scene& s) { s.add(12, 12, picture(6, 6, 77)); },
         true},
        {"two pictures over it at alpha 0.3 each: 0.49 of it shows",
         [](Scene& s) {
             // Two layers multiply what they leave: 0.7 * 0.7 = 0.49, which is not more than half.
             s.add(12, 12, picture(6, 6, 77));
             s.add(12, 12, picture(6, 6, 77));
         },
         false},
        {"an opaque picture over it whose own alpha is 0.3",
         [](Scene& s) { s.add(12, 12, picture(6, 6, 255))->setAlpha(0.3f); }, true},
        {"an opaque picture under a parent of alpha 0.3",
         [](Scene& s) {
             // The parent's alpha of 0.3 applies to its opaque child, so the item still makes 0.7.
             Kb2::Sprite* parent = s.add(0, 0, nullptr);
             parent->setAlpha(0.3f);
             s.add(12, 12, picture(6, 6, 255), parent);
         },
         true},
        {"the same, the parent passing on its red, green and blue only",
         [](Scene& s) {
             Kb2::Sprite* parent = s.add(0, 0, nullptr);
             parent->setAlpha(0.3f);
             // With RGB only passed on, the child keeps its own full alpha and hides the item.
             parent->setColorUse(Kb2::GraphicsSettings::COLOR_USE_RGB);
             s.add(12, 12, picture(6, 6, 255), parent);
         },
         false},
        {"an opaque picture adding light over it",
         [](Scene& s) { s.add(12, 12, picture(6, 6, 255))->setBlendMode(1); }, true},
        {"a hidden opaque picture over it", [](Scene& s) { s.add(12, 12, picture(6, 6, 255))->setVisible(false); },
         true},
        {"an opaque picture over it, left out",
         [](Scene& s) { s.leftOut.push_back(s.add(12, 12, picture(6, 6, 255))); }, true},
        {"a plain fill over it",
         [](Scene& s) {
             // An untextured sprite given a width and height is an opaque 6 x 6 fill over the read
             // pixel.
             Kb2::Sprite* fill = new Kb2::Sprite(12.0f, 12.0f, 6.0f, 6.0f);
             fill->setUntextured(true);
             Kb2::GameNode::addChild(fill, s.root.get());
         },
         false},
        {"a picture opaque from x 15 on, its pixels blended at the pixel's middle",
         [](Scene& s) { s.add(12, 10, picture(8, 10, [](int x) { return x >= 3 ? 255u : 0u; })); }, false},
        {"a picture opaque from x 16 on", [](Scene& s) { s.add(12, 10, picture(8, 10, [](int x) {
                                                       // The picture starts at x 12, so column 4 lies at x
                                                       // 16. The pixel's middle, 14.5, falls between
                                                       // transparent columns 2 and 3, so nothing covers the
                                                       // item. With opaque columns from 3 on, the blend at
                                                       // 14.5 is half and half, and the item is not seen.
                                                       return x >= 4 ? 255u : 0u;
                                                   })); },
         true},
        {"an opaque picture from x 15 on: it is not drawn left of its edge",
         [](Scene& s) { s.add(15, 10, picture(6, 10, 255)); }, true},
        {"the item's own picture at alpha 0.4", [](Scene& s) { s.item->setImage(picture(10, 10, 102)); }, false},
        {"the item's own picture at alpha 0.6", [](Scene& s) { s.item->setImage(picture(10, 10, 153)); }, true},
        {"the item's own picture at alpha 0.6 under a picture at alpha 0.3",
         [](Scene& s) {
             // The item at alpha 0.6 over the opaque background makes 0.6; the picture at 0.3 over
             // it leaves 0.6 * 0.7 = 0.42.
             s.item->setImage(picture(10, 10, 153));
             s.add(12, 12, picture(6, 6, 77));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        // Opaque and behind the item, so the item's own alpha is blended against a full colour.
        scene.add(8, 8, picture(14, 14, 255)); // drawn before: behind the item
        scene.item = scene.add(10, 10, picture(10, 10, 255));
        c.build(scene);
        // The last argument answers per pixel whether a click finds the item. sound needs both
        // seen and that answer, so sound(16, 14) is false even where the item shows.
        const ItemView view(scene.item, scene.root.get(), scene.leftOut, [](int32_t x, int32_t) { return x < 15; });
        EXPECT_EQ(c.seen, view.seen(14, 14));
        EXPECT_EQ(c.seen, view.sound(14, 14)) << "a click finds it there";
        EXPECT_FALSE(view.sound(16, 14)) << "no click finds it there";
    }
}

TEST(ItemViewTest, TheBoxHoldsEveryPixelOfTheItemAndNothingOutsideIsSeenOrFound)
{
    Scene scene;
    // At x 10.5 the picture spans 10.5 to 20.5, so it touches pixel columns 10 through 20 and the
    // box reaches at least 21.
    scene.item = scene.add(10.5f, 10.0f, picture(10, 10, 255));
    int asked = 0;
    const ItemView view(scene.item, scene.root.get(), scene.leftOut, [&asked](int32_t, int32_t) {
        ++asked;
        return true;
    });
    EXPECT_EQ(10, view.left());
    EXPECT_EQ(10, view.top());
    EXPECT_GE(view.right(), 21);
    EXPECT_GE(view.bottom(), 20);
    // A pixel's middle on the item's edge, inside it, and outside.
    EXPECT_TRUE(view.seen(10, 10));
    EXPECT_TRUE(view.seen(19, 19));
    EXPECT_FALSE(view.seen(9, 14)) << "outside the picture";
    // Pixel (20, 20) has its middle at y 20.5, below the picture's bottom edge at 20.
    EXPECT_FALSE(view.seen(20, 20)) << "outside the picture";
    // Outside the box the answer is false without calling the function.
    EXPECT_FALSE(view.finds(5, 5)) << "outside the box: not asked";
    EXPECT_EQ(0, asked);
    EXPECT_TRUE(view.finds(12, 12));
    // The answer per pixel is kept, so asking again does not call the function.
    EXPECT_TRUE(view.finds(12, 12));
    EXPECT_EQ(1, asked) << "each pixel is asked once";
    EXPECT_TRUE(view.anySound());

    // Covered all over, with a pixel's rim of the picture blended in.
    scene.add(10.0f, 9.0f, picture(11, 12, 255));
    const ItemView covered(scene.item, scene.root.get(), scene.leftOut, [](int32_t, int32_t) { return true; });
    EXPECT_FALSE(covered.anySound());
    EXPECT_TRUE(covered.shows(14, 14));
    EXPECT_TRUE(covered.covered(14, 14));
    // finds gives the function's answer inside the box whether or not the pixel is covered;
    // anySound is the one that turns false.
    EXPECT_TRUE(covered.finds(14, 14));
}

} // namespace
