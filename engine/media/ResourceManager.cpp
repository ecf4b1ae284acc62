/*
 * Reads the section files, builds the named resource sections they describe and loads those
 * sections' objects, either one at a time through loaderPass, on helper threads or on demand. The
 * files can be read ahead on a thread: loadSectionFiles reuses those stores only when the list
 * matches sectionFiles exactly, and otherwise reads the files again. m_Mutex guards the sections
 * and the requested and auto lists, and m_helpMutex guards the helpers' queue, their threads and
 * the objects they have taken. Requested sections count toward loadProgress, while auto-load
 * sections load without being counted.
 */
#include "engine/media/ResourceManager.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "engine/core/ApplicationGlobals.h"
#include "engine/core/MutexLock.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/SharedWork.h"
#include "engine/media/PictureDecoding.h"
#include "engine/media/ResourceFont.h"
#include "engine/media/ResourceImage.h"
#include "engine/media/ResourceObject.h"
#include "engine/media/ResourceSection.h"
#include "platform/kernel32/kernel32.h"
#include "platform/user32/user32.h"

namespace Kb2 {

namespace {

// The section files read ahead: the thread, the list it reads and its
// stores, in list order, and whether they are read (the thread goes on with
// font descriptions).
std::thread g_readAhead;
// The file names in the order they were read ahead; loadSectionFiles compares them with
// sectionFiles to decide whether the stores below can be reused.
KbVector<std::string> g_readAheadFiles;
// One store per name in g_readAheadFiles, at the same index; the thread only holds raw pointers to
// them, so these references keep them alive.
std::vector<SmartPtr<PropertyStore>> g_readAheadStores;
std::mutex g_readAheadMutex;
std::condition_variable g_sectionsReadAhead;
// Raised by the thread under g_readAheadMutex once the sections are read, before it turns to the
// font descriptions.
bool g_sectionsRead = false;

// Lets section documents go on a thread of its own once their sections are
// built, so that freeing their trees stays off the start-up's path; the
// thread is joined before the next one starts and at exit.
class DocumentRelease
{
public:
    // Joining here means the global is never destroyed while its thread is still joinable, which
    // would end the program.
    ~DocumentRelease() { join(); }
    // Joins the previous release first, so at most one release thread runs; the moved vector's
    // references are dropped when the thread clears its own copy.
    void start(std::vector<SmartPtr<AbstractProperty>>&& documents)
    {
        join();
        m_thread = std::thread([kept = std::move(documents)]() mutable { kept.clear(); });
    }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};
// A global, so its destructor joins the last release at program exit.
DocumentRelease g_documentRelease;

// Helper threads never outnumber this, nor the objects there are to take.
const unsigned MOST_HELPERS = 8;

// Every section store, whether read ahead or not, is made here, so both paths read with the same
// settings.
SmartPtr<PropertyStore> sectionFileStore(const std::string& fileName)
{
    SmartPtr<PropertyStore> store(new PropertyStore(fileName));
    store->condenseWhiteSpace = false;
    return store;
}

// The description files of the fonts in these sections of the stores, each
// once. Fonts read from elsewhere than the default place are left out.
std::vector<std::string> fontFilesIn(const KbVector<PropertyStore*>& stores, const KbVector<std::string>& sections)
{
    std::vector<std::string> files;
    for (const PropertyStore* store : stores) {
        const PropertyVector* list = store->getVector("Sections");
        for (int32_t i = 0; list && i < list->size(); ++i) {
            // Sections are expected as nodes; any other element of "Sections" is skipped.
            const PropertyNode* section = dynamic_cast<const PropertyNode*>(list->at(i).get());
            if (!section || !sections.contains(asString(section->getProperty("name"))))
                continue;
            for (const SmartPtr<AbstractProperty>& child : section->getChildren()) {
                const PropertyNode* font = dynamic_cast<const PropertyNode*>(child.get());
                // Skips children that are not Font nodes, Fonts without a "file", and Fonts that
                // have an "archive" key.
                if (!font || font->getTypeName() != "Font" || !font->getProperty("file") || font->getProperty("archive"))
                    continue;
                const std::string file = asString(font->getProperty("file"));
                // The linear search keeps each file once, in the order it is first met.
                if (std::find(files.begin(), files.end(), file) == files.end())
                    files.push_back(file);
            }
        }
    }
    return files;
}

// Waits until the section files read ahead are read.
void waitForSectionsReadAhead()
{
    // With no thread to wait for (none started, or already joined by dropReadAhead) this returns
    // at once.
    if (!g_readAhead.joinable())
        return;
    std::unique_lock<std::mutex> lock(g_readAheadMutex);
    // The predicate covers a notify that came before this wait, as well as spurious wakeups.
    g_sectionsReadAhead.wait(lock, [] { return g_sectionsRead; });
}

} // namespace

void ResourceManager::readSectionFilesAhead(const KbVector<std::string>& files,
                                            const KbVector<std::string>& preloadSections)
{
    // Joins any earlier read-ahead and drops its stores and font descriptions before the new one
    // starts.
    dropReadAhead();
    g_readAheadFiles = files;
    KbVector<PropertyStore*> reading;
    for (const std::string& fileName : files) {
        g_readAheadStores.push_back(sectionFileStore(fileName));
        reading.pushBack(g_readAheadStores.back().get());
    }
    // Cleared before the thread exists, so a waiter cannot see the flag left over from an earlier
    // run.
    g_sectionsRead = false;
    // The lambda captures copies of both lists, so the caller's vectors may go away while it runs.
    g_readAhead = std::thread([reading, preloadSections] {
        PropertyStore::loadSideBySide(reading);
        // The stores are not looked at after this: the manager takes them.
        const std::vector<std::string> fonts = fontFilesIn(reading, preloadSections);
        // Called before the flag is raised, so it has run by the time any waiter goes on.
        ResourceFont::expectDescriptions(fonts);
        {
            std::lock_guard<std::mutex> lock(g_readAheadMutex);
            g_sectionsRead = true;
        }
        g_sectionsReadAhead.notify_all();
        // Read after the signal, so loadSectionFiles waits only for the sections and not for the
        // fonts.
        for (const std::string& font : fonts)
            ResourceFont::readDescriptionAhead(font);
    });
}

// The thread is joined before its stores are freed; the document-release thread is joined too.
void ResourceManager::dropReadAhead()
{
    if (g_readAhead.joinable())
        g_readAhead.join();
    g_documentRelease.join();
    g_readAheadFiles.clear();
    g_readAheadStores.clear();
    ResourceFont::dropDescriptionsAhead();
}

ResourceManager::ResourceManager()
    : running(true),
      sectionDocuments(new PropertyVector("")),
      active(false),
      totalObjects(0),
      loadedObjects(0),
      m_Mutex(Mutex::create(("Kb2::ResourceManager::m_Mutex" + getApplicationName()).c_str())),
      m_helpersTaking(0)
{
}

// Helpers are stopped first, so none of them is still loading when the sections and the mutex go.
ResourceManager::~ResourceManager()
{
    stopHelpers();
    // No thread of the manager's outlives it.
    g_documentRelease.join();
    // Calls abandonPictureDecodes again, with false, only when abandonLoads has set the flag.
    if (m_abandoning.load())
        abandonPictureDecodes(false);
    sections.clear();
    delete m_Mutex;
}

// Returns null for an unknown section or object, or for an object whose status is not STATUS_NONE;
// otherwise it loads the object synchronously if it is not yet loaded. The nested calls lock
// m_Mutex again on the same thread.
ResourceObject* ResourceManager::getResource(const std::string& objectName, const std::string& sectionName)
{
    MutexLock lock(m_Mutex);
    ResourceSection* section = getSection(sectionName);
    if (!section)
        return nullptr;
    ResourceObject* object = section->findObject(objectName);
    if (!object || object->getStatus() != ResourceObject::STATUS_NONE)
        return nullptr;
    if (!object->isLoaded())
        loadObjectNow(objectName, sectionName);
    return object;
}

// A missing resource or a non-image resource gives a null from dynamic_cast, then from frontImage,
// and so an empty SmartPtr.
SmartPtr<Image> ResourceManager::getImage(const std::string& objectName, const std::string& sectionName)
{
    ResourceImage* image = dynamic_cast<ResourceImage*>(getResource(objectName, sectionName));
    return SmartPtr<Image>(frontImage(image));
}

ResourceSection* ResourceManager::getSection(const std::string& sectionName)
{
    MutexLock lock(m_Mutex);
    auto found = sections.find(sectionName);
    return found == sections.end() ? nullptr : found->second.get();
}

// Unlike loaderPass, this holds m_Mutex for the whole load.
BaseObject* ResourceManager::loadObjectNow(const std::string& objectName, const std::string& sectionName)
{
    MutexLock lock(m_Mutex);
    ResourceSection* section = getSection(sectionName);
    ResourceObject* object = section ? section->findObject(objectName) : nullptr;
    if (!object)
        return nullptr;
    object->ensureLoaded();
    return object->payload();
}

// False for an unknown section or one already loaded. A section that is already requested returns
// true without being counted again, so totalObjects is never inflated.
bool ResourceManager::loadSection(const std::string& sectionName)
{
    MutexLock lock(m_Mutex);
    ResourceSection* section = getSection(sectionName);
    if (!section || section->isLoaded())
        return false;
    if (requestedSections.contains(sectionName))
        return true;
    section->setStarted(true);
    requestedSections.pushBack(sectionName);
    totalObjects += section->objectCount();
    resumeLoader();
    return true;
}

// With a fixed frame clock this blocks until the requested sections are done; otherwise it checks
// once. It is false while the manager is inactive.
bool ResourceManager::sectionsLoaded()
{
    waitUnderFrameClock();
    resumeLoader();
    MutexLock lock(m_Mutex);
    if (!active.load())
        return false;
    // Passing true moves the object counts of finished sections into loadedObjects.
    return updatePendingSections(requestedSections, true) == nullptr;
}

bool ResourceManager::waitUnderFrameClock()
{
    if (!Kb2FrameClockFixed() || !running.load())
        return false;
    waitForSections(1);
    return true;
}

// Polls every sleepMilliseconds until the manager is inactive or no requested section is pending;
// the lock is released before Sleep so the loading can move on.
void ResourceManager::waitForSections(uint32_t sleepMilliseconds)
{
    for (;;) {
        resumeLoader();
        if (!active.load())
            return;
        {
            MutexLock lock(m_Mutex);
            if (updatePendingSections(requestedSections, true) == nullptr)
                return;
        }
        Sleep(sleepMilliseconds);
    }
}

// Collects the objects not yet loaded from requested sections that have started, in each section's
// map order, reversed.
std::vector<SmartPtr<ResourceObject>> ResourceManager::objectsLeft()
{
    std::vector<SmartPtr<ResourceObject>> pending;
    MutexLock lock(m_Mutex);
    for (const std::string& sectionName : requestedSections) {
        ResourceSection* section = getSection(sectionName);
        if (!section || !section->hasStarted())
            continue;
        for (const auto& entry : section->getObjects()) {
            if (!entry.second->isLoaded())
                pending.push_back(entry.second);
        }
    }
    // The loader takes the first object not loaded; these go from the back.
    std::reverse(pending.begin(), pending.end());
    return pending;
}

void ResourceManager::helpLoadRequested(unsigned helpers)
{
    std::vector<SmartPtr<ResourceObject>> pending = objectsLeft();
    // Caps the helpers at one less than the pending count: with 5 pending and 8 asked, 4 are used;
    // with 0 or 1 pending, none are.
    helpers = std::min<unsigned>(helpers, pending.size() > 1 ? static_cast<unsigned>(pending.size() - 1) : 0);
    shareWork(pending.size(), helpers, [&pending](std::size_t taken) { pending[taken]->ensureLoaded(); });
    resumeLoader();
}

// Appends the objects to the back of the queue and starts helpers without waiting for them.
void ResourceManager::startHelpers(unsigned helpers)
{
    std::vector<SmartPtr<ResourceObject>> pending = objectsLeft();
    // The loader takes one of them itself: a lone object needs no helper.
    helpers = std::min<unsigned>(helpers, pending.size() > 1 ? static_cast<unsigned>(pending.size() - 1) : 0);
    {
        // addHelpers reads m_helpQueue and m_helpersTaking, so it is called with m_helpMutex held.
        std::lock_guard<std::mutex> lock(m_helpMutex);
        m_helpQueue.insert(m_helpQueue.end(), pending.begin(), pending.end());
        addHelpers(helpers, helpers);
    }
    resumeLoader();
}

// An unknown name gives a null object, which the overload skips, so the result is false.
bool ResourceManager::loadInBackground(const std::string& objectName, const std::string& sectionName)
{
    SmartPtr<ResourceObject> object;
    {
        MutexLock lock(m_Mutex);
        ResourceSection* section = getSection(sectionName);
        object = section ? section->findObject(objectName) : nullptr;
    }
    return loadInBackground(std::vector<SmartPtr<ResourceObject>>{object}, 1) > 0;
}

// Skips null objects, loaded ones, and any already queued, being loaded by a helper, or repeated
// in the argument. Returns how many were queued.
std::size_t ResourceManager::loadInBackground(const std::vector<SmartPtr<ResourceObject>>& objects, unsigned threads)
{
    std::lock_guard<std::mutex> lock(m_helpMutex);
    std::vector<SmartPtr<ResourceObject>> queued;
    for (const SmartPtr<ResourceObject>& object : objects) {
        if (!object || object->isLoaded() ||
            std::find(m_helpQueue.begin(), m_helpQueue.end(), object) != m_helpQueue.end() ||
            std::find(m_helpTaken.begin(), m_helpTaken.end(), object.get()) != m_helpTaken.end() ||
            std::find(queued.begin(), queued.end(), object) != queued.end())
            continue;
        queued.push_back(object);
    }
    if (queued.empty())
        return 0;
    // Inserted at the front, in the given order, so they are taken before the work already
    // waiting.
    m_helpQueue.insert(m_helpQueue.begin(), queued.begin(), queued.end());
    // Threads of their own: the helpers under way may all be busy.
    const unsigned count = std::max(1u, threads);
    // Raising the cap by count lets new threads start even if every running helper is busy. For
    // example, with 3 taking, count 1 and 2 queued, most is min(4, 8, 5) = 4, so one thread
    // starts; with 8 taking, none starts.
    addHelpers(count, m_helpersTaking + count);
    return queued.size();
}

// Walks the description tree. In every node whose "section" value names a known section, each
// other value child is looked up as an object name there. The result holds each object once, in
// the order it was first found; seen keeps a shared or cyclic node from being visited twice.
std::vector<SmartPtr<ResourceObject>> ResourceManager::objectsNamedBy(const AbstractProperty* description)
{
    std::vector<SmartPtr<ResourceObject>> named;
    std::vector<const AbstractProperty*> open;
    std::unordered_set<const AbstractProperty*> seen;
    if (description)
        open.push_back(description);
    MutexLock lock(m_Mutex);
    // Depth first, each node's children in their order.
    while (!open.empty()) {
        const AbstractProperty* property = open.back();
        open.pop_back();
        if (!seen.insert(property).second)
            continue;
        const KbVector<SmartPtr<AbstractProperty>>* children = nullptr;
        if (const PropertyNode* node = dynamic_cast<const PropertyNode*>(property)) {
            children = &node->getChildren();
            const AbstractProperty* sectionName = node->getProperty("section");
            ResourceSection* section = sectionName && sectionName->getKind() == AbstractProperty::KIND_VALUE
                                           ? getSection(asString(sectionName))
                                           : nullptr;
            for (int32_t i = 0; section && i < children->size(); ++i) {
                const AbstractProperty* child = (*children)[i].get();
                // The "section" value itself is not an object name.
                if (child->getKind() != AbstractProperty::KIND_VALUE || child == sectionName)
                    continue;
                SmartPtr<ResourceObject> object(section->findObject(asString(child)));
                if (object && std::find(named.begin(), named.end(), object) == named.end())
                    named.push_back(object);
            }
        } else if (const PropertyVector* vector = dynamic_cast<const PropertyVector*>(property)) {
            children = &vector->getElements();
        }
        if (!children)
            continue;
        // Children are pushed in reverse, so popping from the back visits them in their own order.
        for (int32_t i = children->size(); i-- > 0;) {
            const AbstractProperty* child = (*children)[i].get();
            if (child->getKind() == AbstractProperty::KIND_NODE || child->getKind() == AbstractProperty::KIND_VECTOR)
                open.push_back(child);
        }
    }
    return named;
}

// Starts up to count threads while the running total stays under most, which is capped at
// MOST_HELPERS and at the queued objects plus those being taken. With 2 queued, 0 taking and count
// 4, only 2 start. The caller holds m_helpMutex.
void ResourceManager::addHelpers(unsigned count, unsigned most)
{
    most = std::min({most, MOST_HELPERS, static_cast<unsigned>(m_helpQueue.size()) + m_helpersTaking});
    for (unsigned i = 0; i < count && m_helpersTaking < most; ++i) {
        ++m_helpersTaking;
        // Each thread decrements m_helpersTaking itself, under the lock, when it finds the queue
        // empty; the threads stay in m_helpers until stopHelpers or finishBackgroundLoads joins
        // them.
        m_helpers.emplace_back([this] { runHelper(); });
    }
}

// Takes objects from the front until the queue is empty. m_helpTaken lists the objects in
// progress, so loadInBackground does not queue them again.
void ResourceManager::runHelper()
{
    for (;;) {
        SmartPtr<ResourceObject> object;
        {
            std::lock_guard<std::mutex> lock(m_helpMutex);
            if (m_helpQueue.empty()) {
                --m_helpersTaking;
                return;
            }
            object = m_helpQueue.front();
            m_helpQueue.pop_front();
            m_helpTaken.push_back(object.get());
        }
        // Loaded outside m_helpMutex, so other helpers and new queueing are not blocked.
        object->ensureLoaded();
        forgetIfAbandoned(object.get());
        std::lock_guard<std::mutex> lock(m_helpMutex);
        // Each take pushed one entry for the object, so find always finds one to erase.
        m_helpTaken.erase(std::find(m_helpTaken.begin(), m_helpTaken.end(), object.get()));
    }
}

// The flag is never cleared here, so every load that finishes afterwards passes through
// forgetIfAbandoned.
void ResourceManager::abandonLoads()
{
    m_abandoning.store(true);
    abandonPictureDecodes(true);
}

void ResourceManager::forgetIfAbandoned(ResourceObject* object)
{
    if (m_abandoning.load() && object->getStatus() != ResourceObject::STATUS_NONE)
        object->ensureUnloaded();
}

// The queue is cleared first, so each helper stops after its current object. The joins happen
// outside the lock, because helpers need m_helpMutex to finish.
void ResourceManager::stopHelpers()
{
    std::vector<std::thread> helpers;
    {
        std::lock_guard<std::mutex> lock(m_helpMutex);
        m_helpQueue.clear();
        helpers.swap(m_helpers);
    }
    for (std::thread& helper : helpers)
        helper.join();
}

// The queue is left as it is: each helper runs until it finds it empty.
void ResourceManager::finishBackgroundLoads()
{
    // The helpers end by themselves once nothing is left for them; those
    // that a load starts meanwhile are waited for too.
    for (;;) {
        std::vector<std::thread> helpers;
        {
            std::lock_guard<std::mutex> lock(m_helpMutex);
            helpers.swap(m_helpers);
        }
        if (helpers.empty())
            return;
        for (std::thread& helper : helpers)
            helper.join();
    }
}

// Leaves autoSections and the sections' started flags as they are.
void ResourceManager::resetProgress()
{
    MutexLock lock(m_Mutex);
    totalObjects = 0;
    loadedObjects = 0;
    requestedSections.clear();
}

// Adds the counts of finished sections, already moved into loadedObjects, to the partial counts of
// sections still requested. For example, with a total of 10, 4 finished and 3 of 6 done, the
// result is 0.7. It is 1 when nothing has been counted, and always kept within 0 to 1.
float ResourceManager::loadProgress()
{
    MutexLock lock(m_Mutex);
    if (totalObjects <= 0)
        return 1.0f;
    int32_t done = loadedObjects;
    for (const std::string& sectionName : requestedSections) {
        if (ResourceSection* section = getSection(sectionName))
            done += section->loadedObjectCount();
    }
    float progress = static_cast<float>(done) / static_cast<float>(totalObjects);
    if (progress < 0.0f)
        return 0.0f;
    return progress > 1.0f ? 1.0f : progress;
}

// The section stays registered; only its objects are unloaded.
void ResourceManager::unloadSection(const std::string& sectionName)
{
    MutexLock lock(m_Mutex);
    ResourceSection* section = getSection(sectionName);
    if (!section)
        return;
    for (const auto& entry : section->getObjects())
        entry.second->ensureUnloaded();
}

void ResourceManager::removeSection(const std::string& sectionName, bool unloadFirst)
{
    MutexLock lock(m_Mutex);
    // Loops in case the name is in the list more than once.
    while (requestedSections.contains(sectionName))
        requestedSections.remove(sectionName);
    while (autoSections.contains(sectionName))
        autoSections.remove(sectionName);
    auto found = sections.find(sectionName);
    if (found == sections.end())
        return;
    if (unloadFirst)
        unloadSection(sectionName);
    sections.erase(found);
}

// Holds m_Mutex throughout, including the wait for the read-ahead thread.
void ResourceManager::loadSectionFiles()
{
    MutexLock lock(m_Mutex);
    sectionDocuments->clear();
    waitForSectionsReadAhead();
    // Reuse needs the same files in the same order, with stores present: the same files in another
    // order are read again.
    bool same = g_readAheadFiles.size() == sectionFiles.size() && !g_readAheadStores.empty();
    for (int32_t i = 0; same && i < sectionFiles.size(); ++i)
        same = g_readAheadFiles[i] == sectionFiles[i];
    if (same) {
        for (const SmartPtr<PropertyStore>& store : g_readAheadStores)
            sectionDocuments->add(store.get());
    } else {
        KbVector<PropertyStore*> reading;
        for (const std::string& fileName : sectionFiles) {
            SmartPtr<PropertyStore> store = sectionFileStore(fileName);
            sectionDocuments->add(store.get());
            reading.pushBack(store.get());
        }
        PropertyStore::loadSideBySide(reading);
    }
    // The font descriptions the thread may still be reading stay for the
    // fonts' loads.
    g_readAheadFiles.clear();
    g_readAheadStores.clear();
    m_unreadSectionFiles.clear();
    // Records the file and the reason for each store that reported a read problem.
    for (int32_t i = 0; i < sectionDocuments->size(); ++i) {
        const PropertyStore* store = dynamic_cast<const PropertyStore*>(sectionDocuments->at(i).get());
        if (store && !store->readProblem().empty())
            m_unreadSectionFiles.push_back(PropertyStore::UnreadFile{store->unreadFile(), store->readProblem()});
    }
    m_sectionlessFiles.clear();
    for (int32_t i = 0; i < sectionDocuments->size(); ++i) {
        PropertyNode* node = dynamic_cast<PropertyNode*>(sectionDocuments->at(i).get());
        PropertyVector* list = node ? node->getVector("Sections") : nullptr;
        // A file that is there and well-formed but has no section in it
        // (a missing one has been named by its reader).
        PropertyStore* store = dynamic_cast<PropertyStore*>(node);
        // sectionDocuments was filled in sectionFiles order on both paths, so index i names the
        // same file in both.
        if ((!list || list->size() == 0) && store && store->readProblem().empty() &&
            PropertyStore::canLoad(sectionFiles[i], store))
            m_sectionlessFiles.push_back(sectionFiles[i]);
        if (!list)
            continue;
        const std::string& describedIn = sectionFiles[i];
        for (const SmartPtr<AbstractProperty>& element : list->getElements()) {
            // Each element becomes a section that remembers the file it came from; a later section
            // with the same name replaces the earlier one in the map.
            SmartPtr<ResourceSection> section(new ResourceSection(element.get(), describedIn));
            addSection(section.get());
        }
    }
    // The manager gives up every reference to the documents, and their trees are freed on the
    // release thread.
    std::vector<SmartPtr<AbstractProperty>> documents;
    documents.reserve(static_cast<std::size_t>(sectionDocuments->size()));
    for (int32_t i = 0; i < sectionDocuments->size(); ++i)
        documents.push_back(sectionDocuments->at(i));
    sectionDocuments->clear();
    g_documentRelease.start(std::move(documents));
}

// Registers the section under its name. A section that auto-loads and is not yet loaded is marked
// started and queued in autoSections.
void ResourceManager::addSection(ResourceSection* section)
{
    if (!section)
        return;
    MutexLock lock(m_Mutex);
    sections[section->getName()] = section;
    if (section->isAutoLoad() && !section->isLoaded()) {
        autoSections.pushBack(section->getName());
        section->setStarted(true);
        resumeLoader();
    }
}

// Drops unknown and loaded sections from the list, optionally counting the loaded ones' objects,
// and returns the first one still loading. For example, with [A loaded with 5 objects, B unknown,
// C pending] the list becomes [C], loadedObjects grows by 5, and C is returned.
ResourceSection* ResourceManager::updatePendingSections(KbVector<std::string>& list, bool countObjects)
{
    MutexLock lock(m_Mutex);
    ResourceSection* first = nullptr;
    // i moves on only when nothing was erased at that index.
    for (int32_t i = 0; i < list.size();) {
        ResourceSection* section = getSection(list[i]);
        if (!section) {
            list.erase(list.begin() + i);
            continue;
        }
        if (section->isLoaded()) {
            if (countObjects)
                loadedObjects += section->objectCount();
            list.erase(list.begin() + i);
            continue;
        }
        if (!first)
            first = section;
        ++i;
    }
    return first;
}

void ResourceManager::addSectionFile(const std::string& fileName)
{
    MutexLock lock(m_Mutex);
    sectionFiles.pushBack(fileName);
}

void ResourceManager::setActive(bool value)
{
    active.store(value);
    resumeLoader();
}

int32_t ResourceManager::getTotalObjects()
{
    MutexLock lock(m_Mutex);
    return totalObjects;
}

int32_t ResourceManager::getLoadedObjects()
{
    MutexLock lock(m_Mutex);
    return loadedObjects;
}

// Loads one object, from a requested section first and otherwise from an auto section. Returns
// false when there is nothing to load and true after a load.
bool ResourceManager::loaderPass()
{
    SmartPtr<ResourceObject> object;
    {
        MutexLock lock(m_Mutex);
        ResourceSection* section = nullptr;
        if (!requestedSections.empty())
            section = updatePendingSections(requestedSections, true);
        if (!section && !autoSections.empty())
            section = updatePendingSections(autoSections, false);
        if (!section)
            return false;
        object = section->nextObjectToLoad();
        if (!object)
            return false;
    }
    // m_Mutex is free while the object loads: the main thread can take other
    // resources meanwhile. The reference keeps the object alive should its
    // section be removed during the load.
    object->ensureLoaded();
    forgetIfAbandoned(object.get());
    return true;
}

} // namespace Kb2
