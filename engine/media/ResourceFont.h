// The font resource ("Font" in section files): a font description file
// holding the glyph metrics under "font" and a list of "layers", each a
// picture of the glyph grid (with an optional mask picture) drawn in its own
// colour and padding. Its payload is the FontBitmap.
#pragma once

#include "engine/core/SmartPtr.h"
#include "engine/media/FontBitmap.h"
#include "engine/media/ResourceObject.h"

namespace Kb2 {

class ResourceFont : public ResourceObject {
    KB2_CLASS_RECORD(ResourceFont)

public:
    explicit ResourceFont(AbstractProperty* description);
    ~ResourceFont() override;

    static BaseObject* create(AbstractProperty* description);

    // "Object: NULL; " or "Object: not 0; ", then the base description.
    std::string describe() const override;
    // Status 5 when the description cannot be read; else the status of the
    // last layer picture that failed (that layer is left out).
    void load() override;
    BaseObject* payload() override { return font.get(); }
    void unload() override;
    // Also a font resource.
    bool sameFile(const ResourceObject* other) const override;

    FontBitmap* getFont() const { return font.get(); }

private:
    SmartPtr<FontBitmap> font;
};

} // namespace Kb2
