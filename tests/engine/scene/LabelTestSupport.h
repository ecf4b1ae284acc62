// Helpers for the label, styled text, tooltip and text field tests: a
// monospaced bitmap font with round metrics (every glyph 8 wide on an
// advance of 10, so n characters measure 10n - 2), a resource manager whose
// section "test" hands out fonts and pictures made by the test, and
// property descriptions written as XML.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/FontBitmap.h"
#include "engine/media/FontLayer.h"
#include "engine/media/Image.h"
#include "engine/media/ResourceManager.h"
#include "engine/media/ResourceObject.h"
#include "engine/media/ResourceSection.h"
#include "engine/scene/Label.h"
#include "engine/scene/SpriteSetUp.h"

namespace LabelTest {

// The description of the test font: letters, digits and some
// punctuation, optionally with the one-character ellipsis; glyphs 8 pixels
// wide, advancing 10.
inline Kb2::SmartPtr<Kb2::PropertyStore> monoFontDescription(bool withEllipsis = false)
{
    std::string chars;
    auto glyph = [&chars](uint32_t c) {
        char line[160];
        std::snprintf(line, sizeof line, "<Glyph c=\"#%X\" sw=\"8\" sh=\"12\" width=\"10\"/>", c);
        chars += line;
    };
    for (uint32_t c = '!'; c <= '~'; ++c)
        glyph(c);
    glyph(0xE9); // e acute
    if (withEllipsis)
        glyph(0x2026);
    const std::string text = "<root><Node id=\"font\" spacewidth=\"10\" lineheight=\"16\" baseline=\"10\"><Vector id=\"chars\">" +
                             chars + "</Vector></Node></root>";
    Kb2::SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
    EXPECT_TRUE(store->parse(text));
    return store;
}

// The test font, optionally with the ellipsis and a layer of the padding.
inline Kb2::SmartPtr<Kb2::FontBitmap> monoFont(bool withEllipsis = false, float padding = 0.0f)
{
    Kb2::SmartPtr<Kb2::PropertyStore> store = monoFontDescription(withEllipsis);
    Kb2::SmartPtr<Kb2::FontBitmap> font(new Kb2::FontBitmap(store->getNode("font")));
    if (padding > 0.0f) {
        Kb2::SmartPtr<Kb2::FontLayer> layer(new Kb2::FontLayer());
        layer->padding = padding;
        font->addLayer(layer.get());
    }
    return font;
}

// A description node from XML ("<Label .../>" etc.).
inline Kb2::SmartPtr<Kb2::PropertyNode> describe(const std::string& xml)
{
    Kb2::SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
    EXPECT_TRUE(store->parse("<root>" + xml + "</root>")) << xml;
    const auto& children = store->getChildren();
    EXPECT_FALSE(children.empty());
    return Kb2::SmartPtr<Kb2::PropertyNode>(dynamic_cast<Kb2::PropertyNode*>(children[0].get()));
}

// A resource whose payload is an object the test made.
class HeldResource : public Kb2::ResourceObject {
public:
    explicit HeldResource(Kb2::BaseObject* object) : Kb2::ResourceObject(std::string("held")), object(object) {}
    void load() override {}
    Kb2::BaseObject* payload() override { return object.get(); }
    Kb2::SmartPtr<Kb2::BaseObject> object;
};

// A resource manager without a loader thread; its section "test" holds
// what the test adds.
class TestResources : public Kb2::ResourceManager {
public:
    TestResources()
    {
        Kb2::SmartPtr<Kb2::PropertyNode> description(new Kb2::PropertyNode("section", ""));
        description->setProperty(new Kb2::PropertyValue("name", "String", "test"));
        section = new Kb2::ResourceSection(description.get());
        addSection(section);
    }
    void stopLoader() override {}
    void suspendLoader() override {}
    void resumeLoader() override {}

    void add(const std::string& name, Kb2::ResourceObject* object) { section->addObject(name, object); }
    void addFont(const std::string& name, Kb2::Font* font) { add(name, new HeldResource(font)); }

    Kb2::ResourceSection* section;
};

// Installs the resource manager with the mono font as "Mono" (no
// ellipsis glyph) and "MonoDots" (with it) for the test's lifetime.
class ResourcesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Kb2::SpriteSetUp::install();
        resources = new TestResources();
        Kb2::ResourceManager::setInstance(resources);
        mono = monoFont(false);
        resources->addFont("Mono", mono.get());
        resources->addFont("MonoDots", monoFont(true).get());
    }
    void TearDown() override
    {
        Kb2::ResourceManager::releaseInstance();
        Kb2::SpriteSetUp::uninstall();
    }

    static Kb2::SmartPtr<Kb2::PropertyNode> describe(const std::string& xml) { return LabelTest::describe(xml); }

    TestResources* resources = nullptr;
    Kb2::SmartPtr<Kb2::FontBitmap> mono;
};

// The texts of a label's lines.
inline std::vector<std::string> lineTexts(const Kb2::Label& label)
{
    std::vector<std::string> texts;
    for (const Kb2::FontLine& line : label.lines())
        texts.push_back(line.text.bytes());
    return texts;
}

// The labels below a node and the node itself if it is one, depth first.
inline std::vector<Kb2::Label*> labelsBelow(Kb2::GameNode* root)
{
    std::vector<Kb2::Label*> labels;
    std::vector<Kb2::GameNode*> nodes = {root};
    while (!nodes.empty()) {
        Kb2::GameNode* node = nodes.back();
        nodes.pop_back();
        for (Kb2::GameNode* child = node->firstChild(); child; child = child->nextSibling())
            nodes.push_back(child);
        if (node->isKindOf(Kb2::Label::classInfo()))
            labels.push_back(static_cast<Kb2::Label*>(node));
    }
    return labels;
}

} // namespace LabelTest
