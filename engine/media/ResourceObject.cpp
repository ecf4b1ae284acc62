/*
 * Implements what every resource kind shares: the file name and archive flags taken from a
 * description or a file name, the loaded flag and status kept in atomics so other threads can read
 * them without the lock, and the locked load and unload. ensureLoaded holds the object's recursive
 * load lock, runs the kind's load, then reports a failure in one debug line built from the status
 * text, the kind's detail and the resource's name and description file. unload wakes the manager's
 * loader, which parks when it finds nothing to load.
 */
#include "engine/media/ResourceObject.h"

#include <set>

#include "engine/core/FileArchive.h"
#include "engine/core/Paths.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/StringConversion.h"
#include "engine/core/SystemServices.h"
#include "engine/media/PictureDecoding.h"
#include "engine/media/ResourceManager.h"

namespace Kb2 {

namespace {

// True the first time for each file: what stands in a file's place is said
// once, however many resources name the file.
bool firstToTellNotAFile(const std::string& file)
{
    // Shared by every resource and thread, so it is locked. insert's second is true only when the
    // file was not in the set yet: two resources naming one pipe "a" get true, then false.
    static std::mutex lock;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> guard(lock);
    return told.insert(file).second;
}

} // namespace

ResourceObject::ResourceObject(AbstractProperty* description)
    : loadWeight(1), loadFlags(LOAD_USE_DEFAULTS), m_loaded(false), m_status(STATUS_NONE), m_notAFile(false)
{
    // A description that is not a node falls back to DUMMY_NODE, so the lookups below need no null
    // check.
    PropertyNode* node = dynamic_cast<PropertyNode*>(description);
    if (!node)
        node = DUMMY_NODE;
    if (node->getProperty("file"))
        setFile(asString(node->getProperty("file")));
    if (node->getProperty("archive"))
        loadFlags = flagsForArchiveText(asString(node->getProperty("archive")));
}

ResourceObject::ResourceObject(const std::string& fileName)
    : loadWeight(1), loadFlags(LOAD_USE_DEFAULTS), m_loaded(false), m_status(STATUS_NONE), m_notAFile(false)
{
    setFile(fileName);
}

void ResourceObject::setFile(const std::string& name)
{
    // An empty name stays empty and is not collapsed; sameFile and the failure report treat empty
    // as "no file".
    file = name.empty() ? std::string() : collapsePath(name);
}

int32_t ResourceObject::flagsForArchiveText(const std::string& text)
{
    if (text == "file")
        return LOAD_FROM_DISK;
    if (text == "zip")
        return LOAD_FROM_ARCHIVE;
    if (text == "encryptfile")
        return LOAD_SCRAMBLED;
    if (text == "encryptzip")
        return LOAD_FROM_ARCHIVE | LOAD_SCRAMBLED;
    return LOAD_USE_DEFAULTS;
}

std::string ResourceObject::describe() const
{
    return BaseObject::describe() + statusLine();
}

void ResourceObject::unload()
{
    // Wakes the loader so that it looks for work again after this object is unloaded.
    if (ResourceManager* manager = ResourceManager::getInstance())
        manager->resumeLoader();
    m_status.store(STATUS_NONE);
    m_failureDetail.reset();
    m_notAFile = false;
    m_loaded.store(false);
}

bool ResourceObject::sameFile(const ResourceObject* other) const
{
    // An empty file never matches, not even another empty one.
    return other && !file.empty() && file == other->file;
}

std::string ResourceObject::statusLine() const
{
    std::string line = "\"" + file + "\"";
    if (isLoaded())
        line += " Loaded.";
    // A failed load still ends loaded, so one line can read " Loaded. Error: File not found. [2]".
    int32_t code = getStatus();
    if (code != STATUS_NONE)
        line += " Error: " + statusText(code) + " [" + intToString(code) + "]";
    return line;
}

void ResourceObject::markLoaded()
{
    m_loaded.store(true);
}

void ResourceObject::setStatus(int32_t code)
{
    m_status.store(code);
}

std::string ResourceObject::statusText(int32_t code)
{
    switch (code) {
    case STATUS_NONE:
        return "None.";
    case STATUS_UNSPECIFIED:
        return "Unspecified.";
    case STATUS_PREREQUISITES:
        return "Prerequisites not fulfilled.";
    case STATUS_FILE_NOT_FOUND:
        return "File not found.";
    case STATUS_FILENAME_EMPTY:
        return "Filename is empty.";
    case STATUS_INVALID_FORMAT:
        return "Invalid format.";
    case STATUS_SUB_RESOURCE:
        return "A sub-resource didn't load.";
    case STATUS_TOO_BIG:
        return "The file or the dimensions is too big.";
    default:
        return "Unknown.";
    }
}

void ResourceObject::ensureLoaded()
{
    // A second thread waits here, then finds the object loaded and returns without loading it
    // again.
    std::lock_guard<std::recursive_mutex> lock(m_loadLock);
    if (isLoaded())
        return;
    load();
    // A failed load is said once, when it happens: the object stays loaded
    // (and unreachable) until it is unloaded. Not while the program ends and
    // its picture decodes are given up: that is no fault of the resource.
    const int32_t code = getStatus();
    // The short-circuit calls firstToTellNotAFile only for not-a-file failures, so ordinary
    // failures never enter its set.
    if (code != STATUS_NONE && !pictureDecodesAbandoned() && (!m_notAFile || firstToTellNotAFile(file))) {
        std::string reason = statusText(code) + " [" + intToString(code) + "]";
        if (m_failureDetail && !m_failureDetail->empty())
            reason += " " + *m_failureDetail;
        std::string origin;
        if (!m_name.empty())
            origin = "\"" + m_name + "\"" +
                     (!m_describedIn || m_describedIn->empty() ? std::string() : " of " + *m_describedIn);
        // Without a file, the origin names the resource. Otherwise the file comes first and the
        // origin follows in parentheses: Resource "a.png" could not be loaded: File not found. [2]
        // (resource "hero" of sprites.xml).
        if (file.empty() && !origin.empty())
            debugPrintf("Resource %s could not be loaded: %s\n", origin.c_str(), reason.c_str());
        else
            debugPrintf("Resource \"%s\" could not be loaded: %s%s\n", file.c_str(), reason.c_str(),
                        origin.empty() ? "" : (" (resource " + origin + ")").c_str());
    }
}

void ResourceObject::setOrigin(const std::string& name, const std::shared_ptr<const std::string>& describedIn)
{
    m_name = name;
    m_describedIn = describedIn;
}

void ResourceObject::setFailureDetail(const std::string& detail)
{
    // An empty detail stores null so the report adds nothing. This also clears m_notAFile, so
    // setNotAFile sets its flag only afterwards.
    m_failureDetail.reset(detail.empty() ? nullptr : new std::string(detail));
    m_notAFile = false;
}

void ResourceObject::setNotAFile(const std::string& reason)
{
    if (reason.empty())
        return;
    setFailureDetail("(" + reason + ")");
    m_notAFile = true;
}

void ResourceObject::ensureUnloaded()
{
    std::lock_guard<std::recursive_mutex> lock(m_loadLock);
    // Nothing happens when the object is not loaded.
    if (isLoaded())
        unload();
}

} // namespace Kb2
