// The resource manager: builds the resource sections from the section
// description files named in the manifest, hands out resource objects by
// object and section name (loading them on the caller's thread when needed),
// and loads queued sections on a background loader thread, one object per
// pass, while the main thread keeps drawing.
//
// Locks: the loader takes the loader mutex, then m_Mutex, and drops m_Mutex
// while it loads one object; an object's own load lock (ResourceObject)
// keeps two threads from loading it at once.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>
#include <thread>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/KbVector.h"
#include "engine/core/Mutex.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/iInstance.h"
#include "engine/media/Image.h"
#include "engine/media/ResourceSection.h"

namespace Kb2 {

class AbstractProperty;
class Image;
class PropertyVector;
class ResourceObject;

class ResourceManager : public BaseObject, public iInstance<ResourceManager> {
    KB2_CLASS_RECORD(ResourceManager)

public:
    ResourceManager();
    ~ResourceManager() override;
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // The loader thread's controls (the Win32 form implements them).
    virtual void stopLoader() = 0;
    // Parks the calling loader thread until it is resumed or stopped.
    virtual void suspendLoader() = 0;
    // Wakes the loader; a wake that comes before the loader parks is kept.
    virtual void resumeLoader() = 0;
    // Builds the sections from sectionFiles. Files read ahead (below) in
    // the same list are taken as they were read.
    virtual void loadSectionFiles();
    // The section files the last loadSectionFiles could not read as XML,
    // with what was wrong (with the line), in list order; the manager says
    // nothing of them itself.
    const std::vector<PropertyStore::UnreadFile>& unreadSectionFiles() const { return m_unreadSectionFiles; }
    // The section files of the last loadSectionFiles that are there and
    // read as XML but describe no section, in list order.
    const std::vector<std::string>& sectionlessFiles() const { return m_sectionlessFiles; }
    // Starts reading these section files on a thread of its own, before
    // any manager exists, so that the start can go on meanwhile; then that
    // thread reads the descriptions of the fonts of the named preload
    // sections, for their loads (ResourceFont::readDescriptionAhead).
    // loadSectionFiles takes the section files; dropReadAhead waits for the
    // thread and forgets what it read and no one took (a start that ends
    // before the manager comes, and the tear-down).
    static void readSectionFilesAhead(const KbVector<std::string>& files,
                                      const KbVector<std::string>& preloadSections = KbVector<std::string>());
    static void dropReadAhead();

    // The object, loaded on this thread first when it is not loaded; null
    // for unknown names and for an object whose last load failed.
    ResourceObject* getResource(const std::string& objectName, const std::string& sectionName);
    // The first image of an image resource; empty when there is none.
    SmartPtr<Image> getImage(const std::string& objectName, const std::string& sectionName);
    // The section, or null (unknown names are not entered).
    ResourceSection* getSection(const std::string& sectionName);
    // Loads the object on this thread when it is not loaded; its payload, or
    // null for unknown names.
    BaseObject* loadObjectNow(const std::string& objectName, const std::string& sectionName);
    // Queues a section for the loader: false for a loaded section or an
    // unknown name, true when queued now or before.
    bool loadSection(const std::string& sectionName);
    // Resumes the loader; while active, drops finished sections from the
    // requested list and returns true when none is left. False while inactive.
    // While the game's clock counts a fixed step a frame (KB2_FRAME_MS, the
    // runs that play an input file), the requested sections are waited for
    // first (waitUnderFrameClock): a game that waits for them frame by frame
    // then takes the same frames on any machine, however fast it loads.
    bool sectionsLoaded();
    // While the game's clock counts a fixed step a frame, waits until no
    // requested section is left unfinished and returns true; otherwise
    // returns false at once and changes nothing. Whatever asks frame by frame
    // whether a section it queued is in calls it at that point, so that it
    // gets the same answer at the same frame however fast the loader is.
    bool waitUnderFrameClock();
    // Resumes the loader and sleeps until no requested section is left
    // unfinished. Returns at once while the manager is not active (nothing
    // could ever finish then).
    void waitForSections(uint32_t sleepMilliseconds);
    // Loads what is left of the requested sections on the calling thread and
    // on up to `helpers` threads more, alongside the loader (from the other
    // end of its order, so that they rarely meet); returns when every such
    // object is loaded or being loaded by the loader.
    void helpLoadRequested(unsigned helpers);
    // The same on `helpers` threads of their own, returning at once: what
    // is left of the requested sections loads beside the loader while the
    // caller goes on. stopHelpers has them take nothing more and waits for
    // the loads under way (the destructor does so too).
    void startHelpers(unsigned helpers);
    void stopHelpers();
    // Waits until the helper threads have loaded everything queued for them
    // (loadInBackground, startHelpers) and have ended.
    void finishBackgroundLoads();
    // For a program that ends, before the helpers and the loader are
    // stopped: the pictures being decoded are given up between their rows
    // (abandonPictureDecodes) rather than waited for, and an object whose
    // load failed meanwhile is left unloaded, never taken for loaded. Until
    // the manager is destroyed.
    void abandonLoads();
    // Starts loading one object on a helper thread ahead of everything the
    // helpers have still to take, returning at once; whoever asks for it
    // meanwhile waits for that load instead of loading it again. False for
    // unknown names and for an object already loaded, waiting in the queue
    // or being loaded by a helper.
    bool loadInBackground(const std::string& objectName, const std::string& sectionName);
    // The same for several objects, taken in this order ahead of everything
    // else, on up to `threads` threads of their own (one at the least).
    // Objects loaded, waiting in the queue or being loaded by a helper
    // already are left out; returns how many were queued.
    std::size_t loadInBackground(const std::vector<SmartPtr<ResourceObject>>& objects, unsigned threads);
    // Every object that a description names, each once, in the order its
    // tree holds them: in each node of the tree that has a "section" naming
    // a known section, each text value naming an object of that section
    // (a sprite's "image", a scene's "background", ...).
    std::vector<SmartPtr<ResourceObject>> objectsNamedBy(const AbstractProperty* description);
    void resetProgress();
    // 0.0 to 1.0; 1.0 while nothing is queued.
    float loadProgress();
    void unloadSection(const std::string& sectionName);
    void removeSection(const std::string& sectionName, bool unloadFirst);
    // Stores the section under its name; an auto section that is not loaded
    // is queued behind the requested ones.
    void addSection(ResourceSection* section);
    // Erases from the list every name whose section is loaded (counting its
    // objects when asked) or unknown; the first section still listed, or null.
    ResourceSection* updatePendingSections(KbVector<std::string>& list, bool countObjects);

    void addSectionFile(const std::string& fileName);
    // Set by the "resourcemanager" command once the sections exist; wakes
    // the loader.
    void setActive(bool value);
    bool isActive() const { return active.load(); }
    bool isRunning() const { return running.load(); }

    int32_t getTotalObjects();
    int32_t getLoadedObjects();

    // One pass of the loader: loads at most one object of the first unfinished
    // requested section, else of the first unfinished auto section. False when
    // there was nothing to load.
    bool loaderPass();

    Mutex* getMutex() const { return m_Mutex; }

protected:
    std::unordered_map<std::string, SmartPtr<ResourceSection>> sections;
    KbVector<std::string> sectionFiles;
    KbVector<std::string> requestedSections;
    KbVector<std::string> autoSections;
    std::atomic<bool> running;
    SmartPtr<PropertyVector> sectionDocuments;
    std::atomic<bool> active;
    int32_t totalObjects;
    int32_t loadedObjects;
    Mutex* m_Mutex;

private:
    // The objects of the requested sections not loaded yet, last first.
    std::vector<SmartPtr<ResourceObject>> objectsLeft();
    // Starts helper threads while there are fewer than `most` (under
    // m_helpMutex); each takes objects from the front of m_helpQueue until
    // none is left, then ends.
    void addHelpers(unsigned count, unsigned most);
    void runHelper();
    // After a load on a helper or the loader: unloads the object again when
    // its load failed while loads were given up.
    void forgetIfAbandoned(ResourceObject* object);
    std::atomic<bool> m_abandoning{false};
    std::mutex m_helpMutex;
    std::deque<SmartPtr<ResourceObject>> m_helpQueue;
    // The objects the helpers are loading now.
    std::vector<ResourceObject*> m_helpTaken;
    std::vector<std::thread> m_helpers;
    unsigned m_helpersTaking;
    std::vector<PropertyStore::UnreadFile> m_unreadSectionFiles;
    std::vector<std::string> m_sectionlessFiles;
};

} // namespace Kb2
