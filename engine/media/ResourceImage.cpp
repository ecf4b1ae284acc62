/*
 * Loads image resources. Section keys or an XML description file give the picture file, an
 * optional mask, the frame grid and the alpha handling. The load then checks that the file exists
 * and reads its bytes when the flags need the whole-file loader. The first PNG or JPG loader that
 * reads the header decodes the picture into image data, split into frames when needed. The results
 * are Image objects keyed by name, and a separate mask picture can then overwrite their alpha.
 * Problems found in the keys are kept aside and fail the load before any file is touched.
 */
#include "engine/media/ResourceImage.h"

#include <cstdint>
#include <cstdio>

#include "engine/core/MemoryBuffer_t.h"
#include "engine/core/Paths.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/StringConversion.h"
#include "engine/media/ImageData.h"
#include "engine/media/ImageLoaderJPG.h"
#include "engine/media/ImageLoaderPNG.h"
#include "engine/media/Mask.h"
#include "engine/media/ResourceFiles.h"

namespace Kb2 {

namespace {

// The grid keys countProblem checks, in this order.
const char* const COUNT_KEYS[] = {"columncount", "rowcount", "framecount"};

// The count under the key, when the node has it: false (with the problem)
// for a text that is no whole number or does not fit 32 bits.
bool readCount(const PropertyNode* node, const char* key, int32_t& out, bool& present, std::string& problem)
{
    const AbstractProperty* value = node->getProperty(key);
    // An absent key is no problem and leaves out untouched.
    present = value != nullptr;
    if (!present)
        return true;
    const std::string text = asString(value);
    if (stringToIntChecked(text, out))
        return true;
    // Only the first problem text is kept; later bad keys still return false.
    if (problem.empty())
        problem = std::string("the attribute ") + key + "=\"" + text + "\" is not a number that fits";
    return false;
}

// The first count of the node (or of the nodes of a list) that does not fit.
std::string countProblem(const AbstractProperty* description, const std::string& where)
{
    std::string problem;
    // A list is checked element by element, stopping at the first element that has a problem.
    if (const PropertyVector* list = dynamic_cast<const PropertyVector*>(description)) {
        for (const SmartPtr<AbstractProperty>& element : list->getElements()) {
            problem = countProblem(element.get(), where);
            if (!problem.empty())
                return problem;
        }
        return problem;
    }
    const PropertyNode* node = dynamic_cast<const PropertyNode*>(description);
    // Anything that is neither a list nor a node, null included, has no problem.
    if (!node)
        return problem;
    for (const char* key : COUNT_KEYS) {
        int32_t value = 0;
        bool present = false;
        // The description file's name is appended once, to the first problem found.
        if (!readCount(node, key, value, present, problem))
            return problem + " in " + where;
    }
    return problem;
}

} // namespace

ResourceImage::ResourceImage(AbstractProperty* description)
    : ResourceObject(description),
      frameCount(1),
      columnCount(1),
      padding(false),
      separateFrames(false),
      useAlphaChannel(2)
{
    // The keys are read before chooseLoaders, which may move an xml file name into the description
    // file.
    readKeys(description);
    chooseLoaders();
}

// A frame count below 1 becomes 1; no keys are read, so the grid stays one column.
ResourceImage::ResourceImage(const std::string& fileName, const std::string& maskFileName, int32_t frames)
    : ResourceObject(fileName),
      maskFile(maskFileName),
      frameCount(frames < 1 ? 1 : frames),
      columnCount(1),
      padding(false),
      separateFrames(false),
      useAlphaChannel(2)
{
    chooseLoaders();
}

ResourceImage::~ResourceImage()
{
    images.clear();
    loaders.clear();
}

BaseObject* ResourceImage::create(AbstractProperty* description)
{
    return new ResourceImage(description);
}

void ResourceImage::readKeys(AbstractProperty* description)
{
    const PropertyNode* node = dynamic_cast<const PropertyNode*>(description);
    if (!node)
        return;
    if (node->getProperty("mask"))
        maskFile = collapsePath(asString(node->getProperty("mask")));
    if (node->getProperty("padding"))
        padding = asBool(node->getProperty("padding"));
    if (node->getProperty("separateframes"))
        separateFrames = asBool(node->getProperty("separateframes"));
    // Counts that are no numbers or do not fit fail the load; they are
    // read as 1 meanwhile.
    std::string keyProblem;
    bool present = false;
    int32_t value = 1;
    // columncount alone sets both the columns and the frame count: columncount=4 gives 4 frames in
    // one row.
    if (readCount(node, "columncount", value, present, keyProblem) && present) {
        columnCount = value < 1 ? 1 : value;
        frameCount = columnCount;
    }
    int32_t rows = 0;
    value = 1;
    if (readCount(node, "rowcount", value, present, keyProblem) && present)
        rows = value < 1 ? 1 : value;
    value = 1;
    if (readCount(node, "framecount", value, present, keyProblem) && present) {
        frameCount = value < 1 ? 1 : value;
        // With rows known, the columns follow by ceiling division: framecount=10 and rowcount=3
        // give (10+2)/3 = 4 columns.
        if (rows > 0)
            columnCount = static_cast<int32_t>((static_cast<int64_t>(frameCount) + rows - 1) / rows);
    } else if (rows > 0) {
        // Without framecount, frames fill the grid: columncount=4 and rowcount=3 give 12. The
        // product is taken in 64 bits; past INT32_MAX it is reported and the frames fall back to
        // 1.
        const int64_t cells = static_cast<int64_t>(columnCount) * rows;
        if (cells > INT32_MAX && keyProblem.empty())
            keyProblem = "the columncount and rowcount give more frames than fit";
        frameCount = cells > INT32_MAX ? 1 : static_cast<int32_t>(cells);
    }
    if (node->getProperty("usealphachannel"))
        useAlphaChannel = asBool(node->getProperty("usealphachannel")) ? 1 : 0;
    if (!keyProblem.empty())
        rareFields().keyProblem = keyProblem;
}

ResourceImage::Rare& ResourceImage::rareFields()
{
    // Allocated only when a description file or a key problem must be stored.
    if (!rare)
        rare.reset(new Rare());
    return *rare;
}

const std::string& ResourceImage::descriptionFileName() const
{
    static const std::string none;
    // A static empty string lets callers get a reference even when no rare fields exist.
    return rare ? rare->descriptionFile : none;
}

void ResourceImage::chooseLoaders()
{
    // The loaders themselves are made by the first load: a game describes
    // hundreds of pictures at start and loads most of them later, if at all.
    loaders.clear();
    // An xml file is not the picture itself: its name moves to the description file, and file
    // stays empty until loadPicture reads the real name.
    if (fileExtension(file) == "xml") {
        rareFields().descriptionFile = file;
        file.clear();
    }
}

std::string ResourceImage::describe() const
{
    std::string text;
    // The size shows only when loaded, from the first frame of the first image: "64x32" followed
    // by the base description.
    SmartPtr<Image> first = isLoaded() ? firstImage() : SmartPtr<Image>();
    if (first && !first->frames.empty()) {
        char size[32];
        std::snprintf(size, sizeof size, "%dx%d", first->frames[0]->width, first->frames[0]->height);
        text = size;
    }
    return text + ResourceObject::describe();
}

bool ResourceImage::sameFile(const ResourceObject* other) const
{
    const ResourceImage* image = dynamic_cast<const ResourceImage*>(other);
    // Both file and mask must match, and an empty file never matches, so images whose file is
    // still empty are not taken as the same.
    return image && image->maskFile == maskFile && !file.empty() && file == image->file;
}

Image* frontImage(const ResourceImage* imageResource)
{
    // A null resource gives null.
    return imageResource ? imageResource->firstImage().get() : nullptr;
}

SmartPtr<Image> ResourceImage::firstImage() const
{
    const std::string* smallest = nullptr;
    SmartPtr<Image> found;
    for (const auto& entry : images) {
        // The entry with the smallest name wins, so the empty name comes first when present.
        if (!smallest || entry.first < *smallest) {
            smallest = &entry.first;
            found = entry.second;
        }
    }
    return found;
}

SmartPtr<Image> ResourceImage::getImage(const std::string& name) const
{
    auto found = images.find(name);
    return found == images.end() ? SmartPtr<Image>() : found->second;
}

void ResourceImage::unload()
{
    ResourceObject::unload();
    images.clear();
    // The loaders are kept for the next load; only their image data goes.
    for (const SmartPtr<iImageLoader>& loader : loaders)
        loader->dropImageData();
}

void ResourceImage::load()
{
    loadPicture();
    // The bytes were the load's own: the loaders must not keep pointing there.
    for (const SmartPtr<iImageLoader>& loader : loaders)
        loader->releaseSource();
}

bool ResourceImage::failWith(const std::string& detail)
{
    if (detail.empty())
        return false;
    setStatus(STATUS_INVALID_FORMAT);
    setFailureDetail(detail);
    markLoaded();
    return true;
}

void ResourceImage::loadPicture()
{
    // Key problems noted at construction fail the load first, as STATUS_INVALID_FORMAT with their
    // text.
    if (rare && failWith(rare->keyProblem))
        return;
    const std::string& descriptionFile = descriptionFileName();
    SmartPtr<PropertyStore> description;
    SmartPtr<AbstractProperty> imageNode;
    SmartPtr<PropertyVector> namedImages;
    // 1. An XML description names the picture (and its mask) relative to its
    // own folder.
    if (!descriptionFile.empty()) {
        description = new PropertyStore(descriptionFile);
        description->sourceFlags = static_cast<uint32_t>(loadFlags);
        // A missing or unparsable description gives DUMMY_NODE, just like one without an image
        // node, and ends in STATUS_SUB_RESOURCE.
        bool read = dataFileExists(descriptionFile, loadFlags) && description->load();
        PropertyNode* node = read ? description->getNode("image") : DUMMY_NODE;
        if (node != DUMMY_NODE) {
            std::string folder = directoryOf(descriptionFile);
            std::string prefix = folder.empty() ? std::string() : folder + "/";
            // The picture is relative to the description's folder: "gfx/hero.xml" with
            // file="hero.png" gives "gfx/hero.png".
            file = collapsePath(prefix + asString(node->getProperty("file")));
            if (node->getProperty("mask"))
                maskFile = collapsePath(prefix + asString(node->getProperty("mask")));
            imageNode = node;
            // Only a real images list is kept; DUMMY_VECTOR means there is none.
            if (description->getVector("images") != DUMMY_VECTOR)
                namedImages = description->getVector("images");
            // Grid counts in the image node and in each named image must fit as well; the first
            // bad one fails the load and names the description file.
            if (failWith(countProblem(node, descriptionFile)) ||
                failWith(countProblem(namedImages.get(), descriptionFile)))
                return;
        } else {
            setStatus(STATUS_SUB_RESOURCE);
        }
    }

    // 2. The picture must be there.
    const std::string& name = file.empty() ? maskFile : file;
    // A status set earlier, such as the sub-resource case, skips these checks and ends the load
    // just below.
    if (getStatus() == STATUS_NONE) {
        if (name.empty())
            setStatus(STATUS_FILENAME_EMPTY);
        else if (!dataFileExists(name, loadFlags)) {
            setStatus(STATUS_FILE_NOT_FOUND);
            // A folder of its name on disk, say (nothing for the archive).
            setNotAFile(dataFileNotAFile(name, loadFlags));
        }
    }
    if (getStatus() != STATUS_NONE) {
        markLoaded();
        return;
    }

    // 3. Read through the whole-file loader whenever the flags say more than
    // "plain file on disk" (archive or scrambled); else the loader reads it.
    SmartPtr<MemoryBuffer_t<unsigned char>> bytes(new MemoryBuffer_t<unsigned char>());
    // With effective flags 0 the buffer stays empty and the loader opens the file by name;
    // otherwise the whole file is read here first.
    if (effectiveLoadFlags(loadFlags) != 0 && !readDataFile(name, loadFlags, *bytes)) {
        setStatus(STATUS_FILE_NOT_FOUND);
        markLoaded();
        return;
    }

    // 4. The first loader that takes the name and reads its header.
    int32_t flagsWord = (file.empty() ? iImageLoader::FLAG_MASK : 0) | (padding ? iImageLoader::FLAG_PADDING : 0);
    iImageLoader* loader = nullptr;
    // The last loader asked that read the file by name and could not.
    iImageLoader* unread = nullptr;
    int32_t width = 0, height = 0;
    // Loaders are made on the first load and reused afterwards, PNG tried before JPG.
    if (loaders.empty()) {
        loaders.pushBack(SmartPtr<iImageLoader>(new ImageLoaderPNG()));
        loaders.pushBack(SmartPtr<iImageLoader>(new ImageLoaderJPG()));
    }
    for (const SmartPtr<iImageLoader>& candidate : loaders) {
        if (!candidate->canLoad(name))
            continue;
        candidate->setSource(bytes->data(), bytes->size(), flagsWord, name);
        // Success resets the status to STATUS_NONE, clearing an invalid format left by an earlier
        // candidate.
        if (candidate->readHeader(&width, &height)) {
            setStatus(STATUS_NONE);
            loader = candidate.get();
            break;
        }
        // A failing candidate leaves STATUS_INVALID_FORMAT. One that gives a reason for not
        // reading is remembered, and the last such one wins.
        setStatus(STATUS_INVALID_FORMAT);
        if (!candidate->unreadReason().empty())
            unread = candidate.get();
    }
    if (!loader) {
        // If no loader took the name at all, the status is still STATUS_NONE and becomes invalid
        // format.
        if (getStatus() == STATUS_NONE)
            setStatus(STATUS_INVALID_FORMAT);
        // The file on disk is there but could not be read: that is why,
        // not its format.
        if (unread && unread->unreadNotAFile())
            setNotAFile(unread->unreadReason());
        else if (unread)
            setFailureDetail("(it cannot be read: " + unread->unreadReason() + ")");
        markLoaded();
        return;
    }

    // 5. Separate frames, or frames that keep every image data within the
    // largest side. Every frame holds a pixel at least: a grid finer than
    // the picture asks for more frames than it can hold.
    int32_t rows = static_cast<int32_t>((static_cast<int64_t>(frameCount) + columnCount - 1) / columnCount);
    // Each cell needs at least one pixel: 8 columns on a 6-pixel-wide picture fail with the text
    // below.
    if (columnCount > width || rows > height) {
        loader->dropImageData();
        failWith("framecount " + intToString(frameCount) + " in " + intToString(columnCount) +
                 " columns: more frames than the " + intToString(width) + "x" + intToString(height) +
                 " picture can hold");
        return;
    }
    // Past MAX_PICTURE_SIDE nothing is loaded. A picture too big for one image data is accepted
    // only when split into frames, and only if each cell (side divided by columns or rows) stays
    // within MAX_IMAGE_DATA_SIDE.
    if (width > MAX_PICTURE_SIDE || height > MAX_PICTURE_SIDE) {
        setStatus(STATUS_TOO_BIG);
    } else if (width > MAX_IMAGE_DATA_SIDE || height > MAX_IMAGE_DATA_SIDE) {
        if (width / columnCount > MAX_IMAGE_DATA_SIDE || height / rows > MAX_IMAGE_DATA_SIDE)
            setStatus(STATUS_TOO_BIG);
        else
            loader->setFrames(frameCount, columnCount);
    } else if (separateFrames) {
        loader->setFrames(frameCount, columnCount);
    }
    if (getStatus() != STATUS_NONE) {
        loader->dropImageData();
        markLoaded();
        return;
    }

    // 6. The image data.
    if (!loader->load()) {
        setStatus(STATUS_INVALID_FORMAT);
        loader->dropImageData();
        markLoaded();
        return;
    }
    const KbVector<ImageData*>& made = loader->getImageData();
    // A forced alpha choice overrides what the loader set on each image data.
    if (useAlphaChannel != 2) {
        for (ImageData* data : made)
            data->hasAlpha = useAlphaChannel == 1;
    }

    // 7. The images.
    if (!made.empty()) {
        // Each named image gets an Image from its entry and the first image data, keyed by its
        // name attribute. The name is empty when missing, and a repeated name replaces the earlier
        // entry.
        if (namedImages) {
            for (const SmartPtr<AbstractProperty>& entry : namedImages->getElements()) {
                const PropertyNode* node = dynamic_cast<const PropertyNode*>(entry.get());
                std::string imageName = node ? asString(node->getProperty("name")) : std::string();
                images[imageName] = new Image(entry.get(), made[0]);
            }
        } else if (imageNode) {
            // An XML image node without named images makes the one Image from that node.
            images[""] = new Image(imageNode.get(), made[0]);
        } else if (made.size() == 1) {
            // One image data holds the whole grid; several image data are the separate frames.
            images[""] = new Image(made[0], columnCount, frameCount);
        } else {
            images[""] = new Image(columnCount, made);
        }
    }

    // 8. Nothing made.
    if (images.empty()) {
        // No Image made at all gives STATUS_UNSPECIFIED.
        if (getStatus() == STATUS_NONE)
            setStatus(STATUS_UNSPECIFIED);
        loader->dropImageData();
        markLoaded();
        return;
    }

    // 9. A separate mask picture gives the alpha.
    if (!file.empty() && !maskFile.empty() && !copyMaskAlpha(flagsWord))
        setStatus(STATUS_SUB_RESOURCE);
    // The loader's image data are dropped on every exit, success included.
    loader->dropImageData();
    markLoaded();
}

bool ResourceImage::copyMaskAlpha(int32_t flagsWord)
{
    SmartPtr<Mask> mask(new Mask(maskFile, Mask::KIND_ALPHA, 0.5f));
    mask->setLoadFlags(loadFlags);
    mask->ensureLoaded();
    const MaskData* data = mask->getData();
    // Only a loaded 8-bit mask with a nonempty size is used; anything else counts as failure.
    if (mask->getStatus() != STATUS_NONE || !data || data->bitsPerPixel != 8 || data->width < 1 || data->height < 1)
        return false;
    SmartPtr<Image> image = firstImage();
    // Having no frames to fill is not a failure.
    if (!image || image->frames.empty())
        return true;

    // When all frames share one image data, the whole mask goes onto it once, from its top-left
    // corner.
    bool shared = true;
    for (const SmartPtr<ImageFrame>& frame : image->frames)
        shared = shared && frame->imageData == image->frames[0]->imageData;
    int32_t rows = (frameCount + columnCount - 1) / columnCount;
    // Mask cells are the mask's size divided by the grid, remainders dropped: a 128x64 mask with 4
    // columns and 2 rows gives 32x32 cells.
    int32_t cellWidth = data->width / columnCount;
    int32_t cellHeight = data->height / rows;
    bool pad = (flagsWord & iImageLoader::FLAG_PADDING) != 0;

    // Writes the mask block starting at (maskX, maskY) into the alpha of the
    // image data's rectangle; with padding the border repeats the last byte.
    auto copyBlock = [&](ImageData* target, int32_t x0, int32_t y0, int32_t width, int32_t height, int32_t maskX,
                         int32_t maskY) {
        // A failed lock, or a lock without pixels, leaves the target untouched; a lock once taken
        // is always released.
        if (!target || !target->lock(false))
            return;
        if (!target->bits()) {
            target->unlock();
            return;
        }
        int32_t fillWidth = width, fillHeight = height;
        // With padding, one extra column and one extra row, when still inside the texture, repeat
        // the block's last mask bytes.
        if (pad && x0 + width < target->textureWidth)
            ++fillWidth;
        if (pad && y0 + height < target->textureHeight)
            ++fillHeight;
        uint8_t* base = static_cast<uint8_t*>(target->bits());
        for (int32_t y = 0; y < fillHeight && y0 + y < target->textureHeight; ++y) {
            // Rows past the block's height reuse its last row, and mask coordinates are clamped to
            // the mask's edge.
            int32_t my = maskY + (y < height ? y : height - 1);
            if (my >= data->height)
                my = data->height - 1;
            uint32_t* row = reinterpret_cast<uint32_t*>(base + static_cast<std::size_t>(y0 + y) * target->pitch);
            for (int32_t x = 0; x < fillWidth && x0 + x < target->textureWidth; ++x) {
                int32_t mx = maskX + (x < width ? x : width - 1);
                if (mx >= data->width)
                    mx = data->width - 1;
                uint32_t alpha = data->pixels[static_cast<std::size_t>(my) * data->width + mx];
                // Only the top byte of each 32-bit pixel changes: 0x00336699 with mask byte 0x80
                // becomes 0x80336699.
                row[x0 + x] = (row[x0 + x] & 0x00FFFFFFu) | (alpha << 24);
            }
        }
        target->unlock();
    };

    if (shared) {
        ImageData* target = image->frames[0]->imageData.get();
        // The image data's own width and height are used, not a frame's.
        if (target)
            copyBlock(target, 0, 0, target->width, target->height, 0, 0);
        return true;
    }
    for (int32_t i = 0; i < image->frames.size(); ++i) {
        const ImageFrame* frame = image->frames[i].get();
        // Frame i takes the mask cell at column i % columnCount and row i / columnCount: with 4
        // columns, frame 5 uses cell (1, 1).
        copyBlock(frame->imageData.get(), frame->x, frame->y, frame->width, frame->height,
                  (i % columnCount) * cellWidth, (i / columnCount) * cellHeight);
    }
    return true;
}

} // namespace Kb2
