// Feeds arbitrary text to a bitmap font as its font description (a property
// file holding the "font" node), then measures and resolves text with it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/PropertyStore.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/FontBitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    Kb2::SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
    if (!store->parse(text))
        return 0;
    Kb2::SmartPtr<Kb2::FontBitmap> font(new Kb2::FontBitmap(store->getNode("font")));
    const char* samples[] = {"AV AW", "\xE2\x80\x99quote\xE2\x80\x9D \xC2\xB0", "#\x01\xFF\xC3", ""};
    for (const char* sample : samples) {
        Kb2::FontCharPositions positions;
        font->getCharPositions(sample, positions, 1.5f, 0, -1);
        font->measure(sample, 0.0f, 2, 1, 3);
    }
    for (int32_t c : {0x20, 0x41, 0x2019, 0x201C, 0xB0, 0x10FFFF, -1})
        font->resolveChar(c);
    font->getLineHeight();
    return 0;
}
