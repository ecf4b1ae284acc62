// The image resource ("Image" in section files): a PNG or JPEG picture (or
// an XML description naming one), cut into frames by rows and columns,
// optionally with its alpha taken from a separate mask picture, kept as
// named images.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/core/KbVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/Image.h"
#include "engine/media/ResourceObject.h"
#include "engine/media/iImageLoader.h"

namespace Kb2 {

class ResourceImage : public ResourceObject {
    KB2_CLASS_RECORD(ResourceImage)

public:
    // The largest side of one image data; larger pictures are split by
    // their frame grid.
    static constexpr int32_t MAX_IMAGE_DATA_SIDE = 1024;

    // The resource keys, then "mask", "padding", "separateframes",
    // "columncount", "framecount", "rowcount" and "usealphachannel".
    explicit ResourceImage(AbstractProperty* description);
    // Images made by code (fonts, buttons, game code).
    ResourceImage(const std::string& fileName, const std::string& maskFileName, int32_t frameCount);
    ~ResourceImage() override;

    static BaseObject* create(AbstractProperty* description);

    // "<width>x<height>" of the first image's first frame when there is one,
    // then the base description.
    std::string describe() const override;
    // A picture file on disk that is there but cannot be read fails with
    // the status it would have anyway, and the failure says why (what
    // stands there instead of a file, told once for the file, or the
    // system's reason); a picture read from the archive says nothing of the
    // disk.
    void load() override;
    BaseObject* payload() override { return this; }
    void unload() override;
    // Also an image resource with the same mask file.
    bool sameFile(const ResourceObject* other) const override;
    // An "xml" file becomes the description. The loaders (PNG, then JPEG)
    // are made by the first load.
    virtual void chooseLoaders();

    // The image of the smallest name (the unnamed one when there is one);
    // empty when there is none.
    SmartPtr<Image> firstImage() const;
    SmartPtr<Image> getImage(const std::string& name) const;
    const std::unordered_map<std::string, SmartPtr<Image>>& getImages() const { return images; }

    int32_t getFrameCount() const { return frameCount; }
    int32_t getColumnCount() const { return columnCount; }
    int32_t getUseAlphaChannel() const { return useAlphaChannel; }

private:
    // The load's steps; load then makes the loaders forget the bytes.
    void loadPicture();
    // Puts the mask picture's bytes into the alpha of the first image's
    // frames. False when the mask did not load.
    bool copyMaskAlpha(int32_t flagsWord);
    void readKeys(AbstractProperty* description);
    // Fails the load with the detail when it is not empty.
    bool failWith(const std::string& detail);

    // What few images have, made when first needed: a game describes
    // hundreds of images at start.
    struct Rare {
        std::string descriptionFile;
        // A count of the description that is no number, or does not fit:
        // the load fails, naming it.
        std::string keyProblem;
    };
    Rare& rareFields();
    const std::string& descriptionFileName() const;

    std::string maskFile;
    std::unordered_map<std::string, SmartPtr<Image>> images;
    KbVector<SmartPtr<iImageLoader>> loaders;
    int32_t frameCount;
    int32_t columnCount;
    bool padding;
    bool separateFrames;
    int32_t useAlphaChannel;
    std::unique_ptr<Rare> rare;
};

// The first image of an image resource (the one of the smallest name), or
// null for no resource or one without images. The resource keeps it.
Image* frontImage(const ResourceImage* imageResource);

} // namespace Kb2
