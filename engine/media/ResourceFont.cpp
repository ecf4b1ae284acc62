/*
 * Loads font resources from a property-store description: glyph metrics under "font", and a list
 * of layers that each become a FontLayer whose picture is a ResourceImage. The layer pictures load
 * in parallel. Descriptions can also be read ahead on another thread. expectDescriptions marks
 * files as coming, readDescriptionAhead parses one and parks it in a shared mutex-guarded table,
 * and load takes a parked description, waiting while its file is still coming. withoutPictures
 * builds the same font without loading any picture.
 */
#include "engine/media/ResourceFont.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/FileArchive.h"
#include "engine/core/Paths.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/StringConversion.h"
#include "engine/media/ResourceFiles.h"
#include "engine/media/ResourceImage.h"

namespace Kb2 {

namespace {

// The descriptions read ahead and not taken yet, by file, and the files
// still to come.
struct DescriptionsAhead {
    std::mutex mutex;
    std::condition_variable arrived;
    // Parsed descriptions keyed by collapsed path; each one is handed out once, then erased.
    std::unordered_map<std::string, SmartPtr<PropertyStore>> files;
    // Files announced by expectDescriptions whose read has not finished; a load of one of them
    // blocks until the name leaves this set.
    std::unordered_set<std::string> coming;
};

DescriptionsAhead& descriptionsAhead()
{
    // A function-local static, built on first use and shared by every thread.
    static DescriptionsAhead ahead;
    return ahead;
}

// A layer as its description node gives it, without its picture.
SmartPtr<FontLayer> layerOf(const PropertyNode* node)
{
    SmartPtr<FontLayer> layer(new FontLayer());
    layer->padding = asFloat(node->getProperty("padding"));
    // The colour text goes through stringToInt and is taken as a 32-bit colour value.
    layer->color = Color(static_cast<uint32_t>(stringToInt(asString(node->getProperty("color")))));
    return layer;
}

bool readFromDisk(int32_t flags)
{
    // Only effective flags of 0, plain files on disk, qualify; a value equal to LOAD_USE_DEFAULTS
    // stands for the archive's defaults.
    return (flags == LOAD_USE_DEFAULTS ? FileArchive::getDefaultFlags() : flags) == 0;
}

// The description read ahead for the file, waiting for it while it is still
// to come; null when none was read (or another load took it).
SmartPtr<PropertyStore> takeDescriptionAhead(const std::string& file, int32_t flags)
{
    if (!readFromDisk(flags))
        return nullptr;
    DescriptionsAhead& ahead = descriptionsAhead();
    std::unique_lock<std::mutex> lock(ahead.mutex);
    // Blocks while the file is still announced. readDescriptionAhead and dropDescriptionsAhead
    // both notify after removing names, so the wait ends once the file is read or everything is
    // dropped.
    ahead.arrived.wait(lock, [&ahead, &file] { return ahead.coming.count(file) == 0; });
    auto found = ahead.files.find(file);
    if (found == ahead.files.end())
        return nullptr;
    SmartPtr<PropertyStore> description = found->second;
    // Erased on taking, so a second load of the same file reads the description itself.
    ahead.files.erase(found);
    return description;
}

} // namespace

void ResourceFont::expectDescriptions(const std::vector<std::string>& files)
{
    // Under flags that do not read from disk nothing is announced, so no load ever waits.
    if (!readFromDisk(LOAD_USE_DEFAULTS))
        return;
    DescriptionsAhead& ahead = descriptionsAhead();
    std::lock_guard<std::mutex> lock(ahead.mutex);
    for (const std::string& file : files) {
        if (!file.empty())
            ahead.coming.insert(collapsePath(file));
    }
}

void ResourceFont::readDescriptionAhead(const std::string& file)
{
    const std::string name = collapsePath(file);
    SmartPtr<PropertyStore> description;
    // A file that is missing or fails to parse leaves the description null. Nothing is parked, and
    // the load reads the file itself and sets its own status.
    if (!name.empty() && readFromDisk(LOAD_USE_DEFAULTS) && dataFileExists(name, LOAD_USE_DEFAULTS)) {
        description = new PropertyStore(name);
        if (!description->load())
            description = nullptr;
    }
    DescriptionsAhead& ahead = descriptionsAhead();
    std::lock_guard<std::mutex> lock(ahead.mutex);
    // A description already parked for the name is kept, and the new one is discarded.
    if (description && ahead.files.find(name) == ahead.files.end())
        ahead.files[name] = description;
    // The name leaves the coming set even when reading failed, so waiting loads are released in
    // every case.
    ahead.coming.erase(name);
    ahead.arrived.notify_all();
}

void ResourceFont::dropDescriptionsAhead()
{
    DescriptionsAhead& ahead = descriptionsAhead();
    std::lock_guard<std::mutex> lock(ahead.mutex);
    ahead.files.clear();
    ahead.coming.clear();
    // Wakes any load still waiting; with the coming set now empty it finds nothing parked and
    // reads its file itself.
    ahead.arrived.notify_all();
}

ResourceFont::ResourceFont(AbstractProperty* description) : ResourceObject(description)
{
}

ResourceFont::~ResourceFont() = default;

BaseObject* ResourceFont::create(AbstractProperty* description)
{
    return new ResourceFont(description);
}

std::string ResourceFont::describe() const
{
    return std::string("Object: ") + (isLoaded() && font ? "not 0" : "NULL") + "; " + ResourceObject::describe();
}

bool ResourceFont::sameFile(const ResourceObject* other) const
{
    // Besides the base comparison, the other resource must be a font; an image of the same file
    // does not count.
    return dynamic_cast<const ResourceFont*>(other) && ResourceObject::sameFile(other);
}

void ResourceFont::unload()
{
    ResourceObject::unload();
    // The base unload runs first, then the font payload is released.
    font = nullptr;
}

void ResourceFont::load()
{
    // A description read ahead is used as it is; only without one is the file read here with this
    // resource's load flags.
    SmartPtr<PropertyStore> description = takeDescriptionAhead(file, loadFlags);
    if (!description) {
        description = new PropertyStore(file);
        description->sourceFlags = static_cast<uint32_t>(loadFlags);
        if (file.empty() || !dataFileExists(file, loadFlags) || !description->load()) {
            // A missing or unreadable description marks the font loaded with STATUS_SUB_RESOURCE
            // and no payload.
            setStatus(STATUS_SUB_RESOURCE);
            markLoaded();
            return;
        }
    }

    SmartPtr<FontBitmap> made(new FontBitmap(description->getNode("font")));
    std::string folder = directoryOf(file);
    // Layer picture names are relative to the description's folder: "fonts/a.xml" with image
    // "a.png" gives "fonts/a.png".
    std::string prefix = folder.empty() ? std::string() : folder + "/";
    if (const PropertyVector* layers = description->getVector("layers")) {
        std::vector<const PropertyNode*> nodes;
        std::vector<SmartPtr<ResourceImage>> images;
        for (const SmartPtr<AbstractProperty>& element : layers->getElements()) {
            const PropertyNode* node = dynamic_cast<const PropertyNode*>(element.get());
            // Elements that are not nodes read as DUMMY_NODE, so they still yield a layer entry,
            // with empty picture names.
            if (!node)
                node = DUMMY_NODE;
            std::string picture, mask;
            if (node->getProperty("image"))
                picture = prefix + asString(node->getProperty("image"));
            if (node->getProperty("mask"))
                mask = prefix + asString(node->getProperty("mask"));
            // A layer with neither image nor mask gets an empty-named ResourceImage, which fails
            // on load and leaves that layer out.
            SmartPtr<ResourceImage> image(new ResourceImage(picture, mask, 1));
            image->setLoadFlags(loadFlags);
            nodes.push_back(node);
            images.push_back(image);
        }
        // The layers' pictures load side by side: every one but the first on
        // a thread of its own while this thread loads the first.
        std::vector<std::thread> others;
        for (std::size_t i = 1; i < images.size(); ++i)
            others.emplace_back([&images, i] { images[i]->ensureLoaded(); });
        if (!images.empty())
            images.front()->ensureLoaded();
        for (std::thread& other : others)
            other.join();
        for (std::size_t i = 0; i < images.size(); ++i) {
            const PropertyNode* node = nodes[i];
            ResourceImage* image = images[i].get();
            // A failed picture drops its layer and passes its status to the font, so the last
            // failure wins, while the remaining layers still make the font.
            if (image->getStatus() != STATUS_NONE) {
                setStatus(image->getStatus());
                continue;
            }
            SmartPtr<FontLayer> layer = layerOf(node);
            layer->image = frontImage(image);
            made->addLayer(layer.get());
        }
    }
    // The font is stored even when some layers failed; only the status tells of them.
    font = made;
    markLoaded();
}

SmartPtr<FontBitmap> ResourceFont::withoutPictures(const PropertyStore* description)
{
    // Nodes are handled as in load, but only layerOf is applied, so every layer's image stays
    // unset.
    SmartPtr<FontBitmap> made(new FontBitmap(description->getNode("font")));
    if (const PropertyVector* layers = description->getVector("layers")) {
        for (const SmartPtr<AbstractProperty>& element : layers->getElements()) {
            const PropertyNode* node = dynamic_cast<const PropertyNode*>(element.get());
            made->addLayer(layerOf(node ? node : DUMMY_NODE).get());
        }
    }
    return made;
}

} // namespace Kb2
