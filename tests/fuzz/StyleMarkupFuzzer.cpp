// Feeds arbitrary text to a styled label as marked-up text (and to plain
// labels in each wrap style), in a monospaced test font. The first byte
// picks the wrap style, the alignment and the width. Checks that text made
// safe with escapeMarkup never acts as markup: laid out on a fresh styled
// label it leaves every tag stack empty, places no image and keeps the
// width.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/FontBitmap.h"
#include "engine/media/ResourceManager.h"
#include "engine/media/ResourceObject.h"
#include "engine/media/ResourceSection.h"
#include "engine/scene/Label.h"
#include "engine/scene/LabelStyle.h"
#include "engine/scene/LabelText.h"

namespace {

// Wraps a font that is already built, so the resource section can hand it out without loading
// anything; the SmartPtr keeps the font alive as long as the object lives.
class HeldFont : public Kb2::ResourceObject {
public:
    explicit HeldFont(Kb2::FontBitmap* font) : Kb2::ResourceObject(std::string("font")), font(font) {}
    void load() override {}
    Kb2::BaseObject* payload() override { return font.get(); }
    Kb2::SmartPtr<Kb2::FontBitmap> font;
};

// A resource manager whose loader controls do nothing, so no loading work is started.
class Resources : public Kb2::ResourceManager {
public:
    void stopLoader() override {}
    void suspendLoader() override {}
    void resumeLoader() override {}
};

// Builds a monospaced font from a parsed description: one glyph for each printable ASCII character
// from '!' to '~', each with an 8 x 12 sample and an advance of 10, the same as the space width.
// The caller owns the returned font.
Kb2::FontBitmap* makeFont()
{
    std::string chars;
    for (unsigned c = '!'; c <= '~'; ++c) {
        char glyph[96];
        std::snprintf(glyph, sizeof glyph, "<Glyph c=\"#%X\" sw=\"8\" sh=\"12\" width=\"10\"/>", c);
        chars += glyph;
    }
    Kb2::SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
    store->parse("<root><Node id=\"font\" spacewidth=\"10\" lineheight=\"16\" baseline=\"10\"><Vector id=\"chars\">" +
                 chars + "</Vector></Node></root>");
    return new Kb2::FontBitmap(store->getNode("font"));
}

void setUp()
{
    // The static flag makes the manager and its section be installed once per process, not once
    // per input.
    static bool done = false;
    if (done)
        return;
    done = true;
    Resources* resources = new Resources();
    // The manager is installed before the section is added. The section "test" with the font
    // "Mono" is what makeStyle names, so every style finds this font.
    Kb2::ResourceManager::setInstance(resources);
    Kb2::SmartPtr<Kb2::PropertyNode> description(new Kb2::PropertyNode("section", ""));
    description->setProperty(new Kb2::PropertyValue("name", "String", "test"));
    Kb2::ResourceSection* section = new Kb2::ResourceSection(description.get());
    section->addObject("Mono", new HeldFont(makeFont()));
    resources->addSection(section);
}

Kb2::SmartPtr<Kb2::LabelStyle> makeStyle(int wrap, int align, float width)
{
    // Index 3 in each table gives a name outside the three known ones, so unknown wrap and
    // alignment names are fuzzed too.
    static const char* const wraps[] = {"autowidth", "wordwrap", "truncate", "other"};
    static const char* const aligns[] = {"left", "center", "right", "other"};
    Kb2::SmartPtr<Kb2::PropertyNode> node(new Kb2::PropertyNode("s", "LabelStyle"));
    node->setProperty(new Kb2::PropertyValue("font", "String", "Mono"));
    node->setProperty(new Kb2::PropertyValue("section", "String", "test"));
    node->setProperty(new Kb2::PropertyValue("wrapstyle", "String", wraps[wrap]));
    node->setProperty(new Kb2::PropertyValue("alignh", "String", aligns[align]));
    // Odd wrap values (wordwrap and the unknown name) turn fitting to height off; the width check
    // further down relies on this.
    node->setProperty(new Kb2::PropertyValue("autofitheight", "String", (wrap & 1) ? "false" : "true"));
    Kb2::SmartPtr<Kb2::LabelStyle> style(new Kb2::LabelStyle(node.get()));
    style->setWidth(width);
    return style;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUp();
    if (size == 0)
        return 0;
    const uint8_t switches = data[0];
    // For example, switches 0x5B gives wrap 3, align (0x5B >> 2) & 3 = 2 and width 1 + 5 * 40 =
    // 201, so widths run from 1 to 601.
    const int wrap = switches & 3;
    const int align = (switches >> 2) & 3;
    const float width = static_cast<float>(1 + (switches >> 4) * 40);
    const Kb2::UTF8String text(std::string(reinterpret_cast<const char*>(data + 1), size - 1));

    Kb2::SmartPtr<Kb2::LabelStyle> style = makeStyle(wrap, align, width);
    style->setText(text);
    style->relayout();
    // With truncation the style must never grow past its largest side, whatever the markup asks
    // for.
    if (style->width() > Kb2::LabelStyle::MAX_SIDE && wrap == 2)
        __builtin_trap();

    Kb2::SmartPtr<Kb2::LabelStyle> safe = makeStyle(wrap, align, width);
    safe->setText(Kb2::escapeMarkup(text) + Kb2::UTF8String("[]"));
    // Empty tag stacks, no tab stops, no images and the base font still current together show that
    // none of the escaped text was read as a tag.
    if (!safe->colorStack().empty() || !safe->fontStack().empty() || !safe->wrapStyleStack().empty() ||
        !safe->alignVStack().empty() || !safe->alignHStack().empty() || !safe->tabStops().empty() ||
        !safe->images().empty() || safe->currentFont() == nullptr)
        __builtin_trap();
    // Without growing to fit, only a width tag could change the width.
    if ((wrap & 1) && safe->width() != width)
        __builtin_trap();

    Kb2::SmartPtr<Kb2::FontBitmap> font(makeFont());
    // Plain labels get the raw text in each wrap style. They are only laid out; the run passes as
    // long as layout does not crash.
    for (int32_t style : {Kb2::Label::WRAP_AUTOWIDTH, Kb2::Label::WRAP_WORDWRAP, Kb2::Label::WRAP_TRUNCATE}) {
        Kb2::SmartPtr<Kb2::Label> label(new Kb2::Label(font.get(), 0.0f, 0.0f, width, 20.0f, style));
        label->setText(text);
        label->updateLayout();
    }
    return 0;
}
