// Labels and styled text drawn by the render pass through the real
// renderer on the software device, in the two-layer font the font maker
// made for the fixtures (white fill over a black outline), compared with
// the reference picture tests/fixtures/scene/labels.png: a plain label, a
// tinted, centred two-line label with its own layer colour, a label drawn
// from its text image, a tooltip label on its box, a text field with a
// selection, and a styled label with coloured words, an inline picture and
// a right-aligned line. With KB2_WRITE_FIXTURES=1 the test writes the
// reference instead; a failing comparison leaves the drawn picture in the
// build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/FileArchive.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/MouseMessageData.h"
#include "engine/media/BufferD3D.h"
#include "engine/media/ResourceFont.h"
#include "engine/media/ResourceImage.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/GameTreeHooks.h"
#include "engine/scene/LabelInput.h"
#include "engine/scene/LabelStyle.h"
#include "engine/scene/SpriteSetUp.h"
#include "engine/scene/ToolTipLabel.h"
#include "tests/engine/core/CoreTestSupport.h"
#include "tests/engine/media/RendererTestSupport.h"
#include "tests/engine/scene/LabelTestSupport.h"
#include "tests/support/PngPictures.h"

using Kb2::GameNode;
using Kb2::SmartPtr;
using Kb2::UTF8String;

namespace {

class LabelPictureTest : public RenderTest::RendererFixture {
protected:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 150;
    static constexpr uint32_t kBackdrop = 0xFF305070u;

    void SetUp() override
    {
        startRenderer(kWidth, kHeight);
        Kb2::FileArchive::setDefaultFlags(0);
        Kb2::SpriteSetUp::install();
        for (const char* name : {"sans12.xml", "sans12_fill.png", "sans12_outline.png"})
            std::filesystem::copy_file(std::string(KB2_SOURCE_DIR) + "/tests/fixtures/media/fonts/" + name,
                                       std::filesystem::path(folder.path()) / name);
        // A 12 x 12 picture: an orange square with a dark frame.
        std::vector<uint32_t> square(12 * 12, 0xFFE08020u);
        for (int i = 0; i < 12; ++i)
            square[i] = square[11 * 12 + i] = square[i * 12] = square[i * 12 + 11] = 0xFF402010u;
        ASSERT_TRUE(PngTest::writePng(std::string(folder.path()) + "/square.png", square, 12, 12));

        resources = new LabelTest::TestResources();
        Kb2::ResourceManager::setInstance(resources);
        SmartPtr<Kb2::PropertyNode> fontNode(new Kb2::PropertyNode("Sans", "Font"));
        fontNode->setProperty(new Kb2::PropertyValue("file", "sans12.xml", true));
        resources->add("Sans", new Kb2::ResourceFont(fontNode.get()));
        resources->add("Square", new Kb2::ResourceImage("square.png", "", 1));
    }
    void TearDown() override
    {
        Kb2::ResourceManager::releaseInstance();
        Kb2::SpriteSetUp::uninstall();
        RenderTest::RendererFixture::TearDown();
    }

    // Makes the described object and hangs it under the parent.
    template <class T>
    T* add(GameNode* parent, const std::string& xml)
    {
        auto node = LabelTest::describe(xml);
        T* made = dynamic_cast<T*>(Kb2::ObjectFactory::get()->create(node->getTypeName(), node.get()));
        EXPECT_NE(made, nullptr) << xml;
        if (made)
            GameNode::addChild(made, parent);
        return made;
    }

    // A root holding one untextured backdrop of the whole target.
    static SmartPtr<GameNode> rootOnBackdrop()
    {
        SmartPtr<GameNode> root(new GameNode(std::string("root")));
        Kb2::Sprite* backdrop = new Kb2::Sprite(0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight));
        backdrop->setUntextured(true);
        backdrop->setColorPacked(kBackdrop);
        GameNode::addChild(backdrop, root.get());
        return root;
    }

    CoreTest::TempFolder folder;
    CoreTest::WorkingFolder inFolder{folder.path()};
    LabelTest::TestResources* resources = nullptr;
};

} // namespace

TEST_F(LabelPictureTest, LabelsAndStyledTextMatchTheReference)
{
    SmartPtr<GameNode> root = rootOnBackdrop();

    add<Kb2::Label>(root.get(), R"(<Label id="plain" x="6" y="4" font="Sans" section="test" text="Plain label: Hello!"/>)");
    Kb2::Label* tinted = add<Kb2::Label>(root.get(), R"(<Label id="tinted" x="6" y="22" font="Sans" section="test"
        color0="#ffffe060" alignh="center" text="Centred in yellow\nover two lines"/>)");
    tinted->setColorPacked(0xFFFFC0C0u);
    Kb2::Label* pictured = add<Kb2::Label>(root.get(), R"(<Label id="image" x="120" y="22" font="Sans" section="test"
        color0="#ffffffff" color1="#ff2040c0" text="Text image"/>)");
    pictured->setImageMode(true);
    Kb2::ToolTipLabel* tip = add<Kb2::ToolTipLabel>(root.get(), R"(<ToolTipLabel id="tip" x="126" y="46" font="Sans"
        section="test" width="60" maxwidth="60" bordercolor="#000000"/>)");
    tip->setTooltip(UTF8String("A tooltip box"));
    Kb2::LabelInput* input = add<Kb2::LabelInput>(root.get(), R"(<LabelInput id="field" x="8" y="56" width="100"
        height="16" text="Edit me" selcolor="#4060ff" selalpha="0.5" topoffset="1" bottomoffset="1">
        <Label id="label" font="Sans" section="test"/></LabelInput>)");
    input->setFocus(true);
    input->setText(UTF8String("Edit me"));
    Kb2::LabelStyle* styled = add<Kb2::LabelStyle>(root.get(), R"(<LabelStyle id="styled" x="6" y="80" font="Sans"
        section="test" wrapstyle="wordwrap" autofitheight="false"/>)");
    styled->setWidth(188.0f);
    styled->setHeight(66.0f);
    styled->setText(UTF8String("Words in [color=ffff6060]red[/color] and [color=ff60ff60]green[/color] "
                               "[image=Square,test,inline,multi] with a picture, wrapped at the edge of the "
                               "label.[br][alignh=right]Right \\[aligned]"));

    // The field's selection: a double click on "me".
    SmartPtr<Kb2::MouseMessageData> click(new Kb2::MouseMessageData(Kb2::Point_t<float>(40.0f, 60.0f), 1, true));
    input->onMouseDown(click.get());
    ASSERT_LT(input->selectionStart(), input->selectionEnd());

    Kb2::GameTreeHooks::instance().renderFrame(root.get());
    const std::vector<uint32_t> picture = readTarget(renderer->defaultTarget->surface, kWidth, kHeight);
    ASSERT_EQ(picture.size(), static_cast<size_t>(kWidth * kHeight));

    // What must hold whatever the reference says: text was drawn (white
    // fill and black outline pixels near the plain label), the text image
    // exists, the tooltip box is light yellow, and the styled label baked.
    auto count = [&](int x0, int y0, int x1, int y1, uint32_t rgb) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if ((picture[static_cast<size_t>(y) * kWidth + x] & 0x00FFFFFFu) == rgb)
                    ++n;
        return n;
    };
    EXPECT_GT(count(6, 4, 110, 18, 0xFFFFFF), 20) << "white fill of the plain label";
    EXPECT_GT(count(6, 4, 110, 18, 0x000000), 20) << "black outline of the plain label";
    ASSERT_NE(pictured->image(), nullptr);
    EXPECT_GT(count(120, 40, 200, 80, 0xFFFFE1), 40) << "the tooltip's background";
    ASSERT_NE(styled->image(), nullptr);
    EXPECT_GT(count(6, 80, 194, 146, 0xE08020), 20) << "the inline picture";

    PngTest::expectMatchesReference(picture, kWidth, kHeight, "tests/fixtures/scene/labels.png", "labels-drawn.png");
}

// A scaled label's glyphs shrink towards the label's own origin together:
// the text keeps its shape (half the scale, half the width), the letters do
// not stay at their unscaled places.
TEST_F(LabelPictureTest, AScaledLabelShrinksAsAWhole)
{
    // The columns that differ from the backdrop in the label's rows.
    auto textSpan = [this](float scale) {
        SmartPtr<GameNode> root = rootOnBackdrop();
        Kb2::Label* label =
            add<Kb2::Label>(root.get(), R"(<Label id="l" x="10" y="10" font="Sans" section="test" text="WIDE WORDS HERE"/>)");
        label->setScale(scale);
        Kb2::GameTreeHooks::instance().renderFrame(root.get());
        const std::vector<uint32_t> picture = readTarget(renderer->defaultTarget->surface, kWidth, kHeight);
        int first = kWidth, last = -1;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < kWidth; ++x)
                if ((picture[y * kWidth + x] & 0xFFFFFFu) != (kBackdrop & 0xFFFFFFu)) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        return std::make_pair(first, last);
    };
    const auto whole = textSpan(1.0f);
    const auto half = textSpan(0.5f);
    ASSERT_GT(whole.second - whole.first, 60);
    EXPECT_NEAR(10, whole.first, 2);
    EXPECT_NEAR(10, half.first, 2);
    EXPECT_NEAR((whole.second - whole.first) / 2.0, half.second - half.first, 3.0);
}

// A label's anchor places its text as it places a frame: kind 0 starts the
// text at the label's x, 1 centres it there, 2 ends it there, 4 centres it
// both ways; the same whether the glyphs are drawn each frame or from the
// text image. Turned about its anchor, the text stays centred there.
TEST_F(LabelPictureTest, TheAnchorPlacesTheText)
{
    struct Box {
        int left = kWidth, top = kHeight, right = -1, bottom = -1;
        float width = 0.0f, height = 0.0f; // the label's laid-out size
        float atX = 0.0f, atY = 0.0f;       // its drawing position (x, y and the padding's offset)
    };
    // The box of the pixels that differ from the backdrop.
    auto drawnBox = [this](int kind, bool imageMode, float rotation) {
        SmartPtr<GameNode> root = rootOnBackdrop();
        Kb2::Label* label =
            add<Kb2::Label>(root.get(), R"(<Label id="l" x="100" y="75" font="Sans" section="test" text="WIDE WORDS"/>)");
        label->setAnchorPointKind(kind);
        label->setImageMode(imageMode);
        label->setRotation(rotation);
        Kb2::GameTreeHooks::instance().renderFrame(root.get());
        const std::vector<uint32_t> picture = readTarget(renderer->defaultTarget->surface, kWidth, kHeight);
        Box box;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if ((picture[static_cast<size_t>(y) * kWidth + x] & 0xFFFFFFu) != (kBackdrop & 0xFFFFFFu)) {
                    box.left = std::min(box.left, x);
                    box.right = std::max(box.right, x + 1);
                    box.top = std::min(box.top, y);
                    box.bottom = std::max(box.bottom, y + 1);
                }
        box.width = label->width();
        box.height = label->height();
        box.atX = label->positionX();
        box.atY = label->positionY();
        return box;
    };
    for (bool imageMode : {false, true}) {
        // The glyphs' first row lies below the line's top: the rows are
        // compared with the text held by its top left corner.
        const Box corner = drawnBox(0, imageMode, 0.0f);
        for (int kind : {0, 1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << (imageMode ? ", image mode" : ", drawn"));
            const Box box = drawnBox(kind, imageMode, 0.0f);
            ASSERT_GT(box.right - box.left, 40);
            const float w = box.width, h = box.height;
            const float fx = 0.5f * static_cast<float>(kind % 3), fy = 0.5f * static_cast<float>(kind / 3);
            EXPECT_NEAR(box.atX - fx * w, box.left, 1.0f);
            EXPECT_NEAR(box.atX - fx * w + w, box.right, 2.0f);
            EXPECT_NEAR(static_cast<float>(corner.top) + box.atY - corner.atY - fy * h, box.top, 1.0f);
        }
        // A quarter turn about the centre: the text stands upright, still
        // centred on the label's place.
        SCOPED_TRACE(imageMode ? "turned, image mode" : "turned, drawn");
        const Box box = drawnBox(4, imageMode, 1.5707964f);
        ASSERT_GT(box.bottom - box.top, 40);
        EXPECT_NEAR(100.0f, 0.5f * static_cast<float>(box.left + box.right), 2.0f);
        EXPECT_NEAR(75.0f, 0.5f * static_cast<float>(box.top + box.bottom), 2.0f);
    }
}

// A text drawn with an outline keeps all of it, also where its words are
// drawn into a picture first: a styled label in the same font and at the
// same place as a plain label shows its letters where the plain label does,
// its first letter with the outline's column on its left and the outline's
// row above (the font's outline is one pixel wide, black under white
// letters); so does every line of a wrapped text.
TEST_F(LabelPictureTest, AnOutlinedTextKeepsItsWholeOutline)
{
    SmartPtr<GameNode> root = rootOnBackdrop();
    add<Kb2::Label>(root.get(), R"(<Label id="plain" x="20" y="10" font="Sans" section="test" text="Name: Nell"/>)");
    add<Kb2::LabelStyle>(root.get(), R"(<LabelStyle id="styled" x="20" y="40" font="Sans" section="test"
        text="Name: Nell"/>)");
    add<Kb2::LabelStyle>(root.get(), R"(<LabelStyle id="wrapped" x="20" y="70" width="60" font="Sans" section="test"
        wrapstyle="wordwrap" autofitheight="false" text="Name: Nell"/>)");
    Kb2::GameTreeHooks::instance().renderFrame(root.get());
    const std::vector<uint32_t> picture = readTarget(renderer->defaultTarget->surface, kWidth, kHeight);
    ASSERT_EQ(picture.size(), static_cast<size_t>(kWidth * kHeight));

    // The first column and row of rows [y0, y1) that hold outline (a dark
    // pixel), and those that hold letter (a light one).
    struct Span {
        int outlineLeft = kWidth, outlineTop = kHeight, letterLeft = kWidth, letterTop = kHeight;
    };
    auto spanOf = [&](int y0, int y1) {
        Span span;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t rgb = picture[static_cast<size_t>(y) * kWidth + x];
                const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
                if (r + g + b < 90) {
                    span.outlineLeft = std::min(span.outlineLeft, x);
                    span.outlineTop = std::min(span.outlineTop, y);
                } else if (std::min({r, g, b}) >= 160) {
                    span.letterLeft = std::min(span.letterLeft, x);
                    span.letterTop = std::min(span.letterTop, y);
                }
            }
        return span;
    };
    const Span plain = spanOf(8, 28);
    EXPECT_EQ(20, plain.letterLeft) << "the letters start at the label's place";
    EXPECT_EQ(19, plain.outlineLeft);
    EXPECT_EQ(plain.letterTop - 1, plain.outlineTop);

    const struct {
        const char* name;
        int top, bottom; // the rows of the line
    } lines[] = {{"styled", 38, 58}, {"wrapped, first line", 68, 84}, {"wrapped, second line", 84, 100}};
    for (const auto& line : lines) {
        SCOPED_TRACE(line.name);
        const Span styled = spanOf(line.top, line.bottom);
        ASSERT_LT(styled.letterLeft, kWidth) << "no letters drawn";
        EXPECT_EQ(plain.letterLeft, styled.letterLeft) << "the letters start where the plain label's do";
        EXPECT_EQ(plain.outlineLeft, styled.outlineLeft) << "the outline's column before the first letter";
        EXPECT_EQ(styled.letterTop - 1, styled.outlineTop) << "the outline's row above the letters";
    }
    // The first line's letters stand as far below their place as the plain
    // label's.
    EXPECT_EQ(plain.letterTop - 10, spanOf(38, 58).letterTop - 40);
}
