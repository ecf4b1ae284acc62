// The engine's bitmap font: per-character metrics and kerning read from a
// font description node, and layers of pre-rendered glyph pictures drawn
// over one another (the first layer on top). Text is UTF-8; every operation
// works on characters.
//
// Characters the font lacks fall back to look-alikes (quotes, apostrophes,
// degree signs) from process-wide groups that are built once, safely, since
// fonts are also made on the resource loader's thread.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/core/KbVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/Font.h"
#include "engine/media/FontCharInfo.h"
#include "engine/media/FontLayer.h"

namespace Kb2 {

class AbstractProperty;
class PropertyNode;

class FontBitmap : public Font {
    KB2_CLASS_RECORD(FontBitmap)

public:
    // Reads "charspacing", "spacewidth", "lineheight", "baseline", "chars",
    // "kerning", "newkerning" and "manualkerning" from the node (a property
    // that is not a node reads as the empty node).
    explicit FontBitmap(const AbstractProperty* description);
    ~FontBitmap() override = default;

    void drawText(Graphics& graphics, const KbVector<FontLine>& lines, const KbVector<Color>& colors,
                  float charSpacing) override;
    float measure(const UTF8String& text, float extraSpacing, int32_t which, int32_t start, int32_t count) override;
    void getCharPositions(const UTF8String& text, FontCharPositions& out, float extraSpacing, int32_t start,
                          int32_t count) override;
    bool hasChar(int32_t codePoint) override;
    bool getFlagB() override { return flagB; }
    void setFlagB(bool value) override { flagB = value; }
    bool getFlagA() override { return flagA; }
    float getHeight() override { return glyphHeight + 2.0f * padding; }
    float getBaseline() override { return baseline; }
    float getCharSpacing() override { return charSpacing; }
    float getLineHeight() override;
    const Color& getLayerColor() override;
    bool ignoresColor() override;
    int32_t getLayerCount() override { return layers.size(); }
    float getPadding() override { return padding; }

    // Appends the layer; the font's padding becomes the layer's when larger.
    void addLayer(FontLayer* layer);

    // The character drawn for c: c itself when the font has it (spaces always
    // count as present), else the first present look-alike, else 0.
    int32_t resolveChar(int32_t codePoint) const;
    // The metrics used for c: its resolved glyph, or defaultChar. A space
    // without a glyph reads as an empty glyph.
    const FontCharInfo& glyphFor(int32_t codePoint) const;

    static bool isSpaceChar(int32_t codePoint);
    // The three look-alike groups, built on first use.
    static const KbVector<UTF8String>& fallbackGroups();

    const FontCharInfo& getDefaultChar() const { return defaultChar; }
    float getGlyphHeight() const { return glyphHeight; }
    const KbVector<SmartPtr<FontLayer>>& getLayers() const { return layers; }
    const std::unordered_map<int32_t, FontCharInfo>& getChars() const { return chars; }

private:
    void readGlyph(const PropertyNode* node);
    void readHashKerning(const PropertyNode* node);
    void readGroupKerning(const PropertyNode* node);
    bool present(int32_t codePoint) const;

    KbVector<SmartPtr<FontLayer>> layers;
    std::unordered_map<int32_t, FontCharInfo> chars;
    float charSpacing;
    float lineHeight;
    float glyphHeight;
    float baseline;
    bool flagA;
    bool flagB;
    float padding;
    FontCharInfo defaultChar;
};

} // namespace Kb2
