// The font resource ("Font" in section files): a font description file
// holding the glyph metrics under "font" and a list of "layers", each a
// picture of the glyph grid (with an optional mask picture) drawn in its own
// colour and padding. Its payload is the FontBitmap.
#pragma once

#include <string>
#include <vector>

#include "engine/core/SmartPtr.h"
#include "engine/media/FontBitmap.h"
#include "engine/media/ResourceObject.h"

namespace Kb2 {

class PropertyStore;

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

    // Descriptions read ahead, on a thread of the caller's, before their
    // fonts load: expectDescriptions names the files to come (the loads of
    // those fonts wait for them from then on), readDescriptionAhead reads
    // one of them and hands it to the next load of a font of that file (a
    // file that cannot be read is left to that load, which tells why).
    // Only files read from disk are taken. dropDescriptionsAhead forgets
    // what no load took (once the reading thread has ended).
    static void expectDescriptions(const std::vector<std::string>& files);
    static void readDescriptionAhead(const std::string& file);
    static void dropDescriptionsAhead();

    // The font a description makes without its layers' pictures: the
    // glyph metrics and each layer's padding and colour, all that measures
    // and glyph queries need (for tools that measure text as the game does
    // without loading pictures).
    static SmartPtr<FontBitmap> withoutPictures(const PropertyStore* description);

private:
    SmartPtr<FontBitmap> font;
};

} // namespace Kb2
