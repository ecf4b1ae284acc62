// The clickable area of the story rounds' requested items, on the game's own
// data: an item built from its scene description, with its picture and its
// clickable area from its location's resource section, takes a click where
// a player would say they clicked it, also in the gaps of its picture.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/FileArchive.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyVector.h"
#include "engine/media/ResourceManagerWin32.h"
#include "engine/scene/SpriteSetUp.h"
#include "game/round/FindableItem.h"
#include "tests/engine/media/RendererTestSupport.h"
#include "tests/game/GameProgram.h"
#include "tests/support/PngPictures.h"
#include "tests/support/WorkingFolder.h"

namespace {

using Kb2::SmartPtr;

// The first requested item of the location's scene that shows the picture.
SmartPtr<Kb2::PropertyNode> requestedItem(const Kb2::PropertyStore& scenes, const std::string& code,
                                          const std::string& picture)
{
    const Kb2::PropertyNode* scene = scenes.getNode("scenes")->getNode(code);
    if (!scene)
        return SmartPtr<Kb2::PropertyNode>();
    for (const SmartPtr<Kb2::AbstractProperty>& element : scene->getVector("scenecomponents")->getElements()) {
        const Kb2::PropertyNode* node = Kb2::asNode(element.get());
        if (node && node->getTypeName() == "FindableItem" && node->hasChild("groupIDnum") &&
            Kb2::asString(node->getProperty("image")) == picture)
            return SmartPtr<Kb2::PropertyNode>(static_cast<Kb2::PropertyNode*>(node->clone()));
    }
    return SmartPtr<Kb2::PropertyNode>();
}

// Pictures are loaded into the renderer's images: a renderer without a
// window stands in. Sprites read their descriptions through the engine's
// set-up.
class FindableItemArea : public RenderTest::RendererFixture {
protected:
    void SetUp() override
    {
        startRenderer(800, 600);
        Kb2::SpriteSetUp::install();
    }
    void TearDown() override
    {
        Kb2::SpriteSetUp::uninstall();
        RenderTest::RendererFixture::TearDown();
    }
};

TEST_F(FindableItemArea, AClickInTheGapsOfAnItemsPictureFindsTheItem)
{
    TestSupport::WorkingFolder inData(GAME_DATA);
    Kb2::FileArchive::setDefaultFlags(0);
    Kb2::ResourceManager* manager = Kb2::ResourceManagerWin32::createInstance();
    manager->addSectionFile("properties/round_locations.xml");
    manager->loadSectionFiles();
    manager->setActive(true);
    SmartPtr<Kb2::PropertyStore> scenes(new Kb2::PropertyStore());
    ASSERT_TRUE(scenes->loadFile("scenes/rounds.xml"));

    // Points of the 72 x 72 pictures where the picture is see-through but a
    // player is clicking the item.
    const struct {
        const char* location;
        const char* picture;
        float x, y;
        const char* where;
    } gaps[] = {
        {"LEM", "sunglasses", 36.0f, 40.0f, "between the lenses"},
        {"REC", "glasses", 36.0f, 38.0f, "between the lenses"},
        {"ICE", "cherries", 36.5f, 53.5f, "between the two cherries"},
        {"BIK", "wrench", 11.0f, 11.0f, "inside the jaws"},
        {"BAR", "scissors", 18.0f, 25.0f, "inside a finger ring"},
        {"CUR", "ring", 36.0f, 46.0f, "inside the ring"},
    };
    for (const auto& gap : gaps) {
        SCOPED_TRACE(std::string(gap.location) + " " + gap.picture + ": " + gap.where);
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        ASSERT_TRUE(PngTest::readPng(GAME_DATA + "rounds/items/" + gap.picture + ".png", pixels, width, height));
        ASSERT_EQ(0u, pixels[static_cast<size_t>(gap.y) * width + static_cast<size_t>(gap.x)] >> 24)
            << "the point is a gap of the picture";

        SmartPtr<Kb2::PropertyNode> description = requestedItem(*scenes, gap.location, gap.picture);
        ASSERT_TRUE(description) << "the location asks for the item";
        SmartPtr<FindableItem> item(new FindableItem(description.get()));
        ASSERT_NE(nullptr, item->image()) << "the picture is in the location's section";
        ASSERT_NE(nullptr, item->getMask()) << "the clickable area is in the location's section";

        // The item stands scaled and turned in the picture: the points are
        // taken where the game shows them.
        const Kb2::Point_t<float> inGap = item->localToWorld(gap.x, gap.y);
        EXPECT_TRUE(item->isInside(inGap.x, inGap.y)) << inGap.x << "," << inGap.y;
        const Kb2::Point_t<float> corner = item->localToWorld(1.0f, 1.0f);
        EXPECT_FALSE(item->isInside(corner.x, corner.y)) << "the picture's empty corner is not the item";
    }
    Kb2::ResourceManagerWin32::destroyInstance();
}

} // namespace
