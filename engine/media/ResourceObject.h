// The base of every loadable resource kind (images, fonts, sounds, streams,
// particle effects, masks): the file to load and how to read it, whether it
// is loaded and the status of its last load.
//
// Loading and unloading go through ensureLoaded and ensureUnloaded, which
// hold the object's own load lock: the loader thread and the main thread may
// both reach for one object, and only one of them runs its load.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"

namespace Kb2 {

class AbstractProperty;

class ResourceObject : public BaseObject {
    KB2_CLASS_RECORD(ResourceObject)

public:
    enum Status : int32_t {
        STATUS_NONE = -1,
        STATUS_UNSPECIFIED = 0,
        STATUS_PREREQUISITES = 1,
        STATUS_FILE_NOT_FOUND = 2,
        STATUS_FILENAME_EMPTY = 3,
        STATUS_INVALID_FORMAT = 4,
        STATUS_SUB_RESOURCE = 5,
        STATUS_TOO_BIG = 6,
    };

    // Defaults, then the keys "file" (collapsed path) and "archive" ("file"
    // 0, "zip" 2, "encryptfile" 4, "encryptzip" 6, anything else keeps 1).
    // A description that is not a node reads as the empty node.
    explicit ResourceObject(AbstractProperty* description);
    // Defaults, then the collapsed file name when it is not empty.
    explicit ResourceObject(const std::string& fileName);
    ~ResourceObject() override = default;

    // The base description followed by the status line.
    std::string describe() const override;

    // Loads the file and builds the payload; ends with markLoaded, failed or
    // not (the status tells).
    virtual void load() = 0;
    // The loaded thing (a font, a sound, ...; images and masks return themselves).
    virtual BaseObject* payload() = 0;
    // Resumes the resource manager's loader, clears the status and the
    // loaded flag. Kinds also drop their payload.
    virtual void unload();
    // This file is not empty and equals the other's.
    virtual bool sameFile(const ResourceObject* other) const;
    // "\"<file>\"", " Loaded." when loaded, and " Error: <text> [<code>]"
    // when the status is not -1.
    virtual std::string statusLine() const;
    virtual void markLoaded();
    virtual void setStatus(int32_t code);

    // The text of a status code; "Unknown." for codes outside -1 to 6.
    static std::string statusText(int32_t code);

    // Runs load unless the object is loaded; waits while another thread
    // loads or unloads it. A load that fails writes one debug line naming
    // the file and the reason: Resource "<file>" could not be loaded:
    // <status text> [<code>], then the kind's detail when it gave one, then
    // the resource's name and description file when they are known. A
    // resource without a file is named by its name and description file.
    // Something other than a file in the file's place is told once for that
    // file, however many resources name it.
    void ensureLoaded();
    // Runs unload when the object is loaded, under the same lock.
    void ensureUnloaded();

    bool isLoaded() const { return m_loaded.load(); }
    int32_t getStatus() const { return m_status.load(); }
    const std::string& getFile() const { return file; }
    // The resource's name and the file of its description, for reports
    // (the file's name is shared by every resource it describes).
    void setOrigin(const std::string& name, const std::shared_ptr<const std::string>& describedIn);
    void setFile(const std::string& name);
    int32_t getLoadWeight() const { return loadWeight; }
    int32_t getLoadFlags() const { return loadFlags; }
    void setLoadFlags(int32_t flags) { loadFlags = flags; }

    // The archive flags of an "archive" text.
    static int32_t flagsForArchiveText(const std::string& text);

protected:
    // Clears the loaded flag (kinds' unload).
    void clearLoaded() { m_loaded.store(false); }
    // More about a failed load than its status says, for the debug line;
    // cleared by unload.
    void setFailureDetail(const std::string& detail);
    // The failed load found something other than a file in the file's
    // place: the reason ("it is a named pipe, not a file", as the whole-file
    // loader says it) becomes the detail, and the failure is told once for
    // the file. Nothing for an empty reason.
    void setNotAFile(const std::string& reason);

    std::string file;
    int32_t loadWeight;
    int32_t loadFlags;

private:
    std::atomic<bool> m_loaded;
    std::atomic<int32_t> m_status;
    // Written and read under the load lock; made only when a load fails.
    std::unique_ptr<std::string> m_failureDetail;
    // The detail says what stands in the file's place (under the load lock).
    bool m_notAFile;
    std::string m_name;
    std::shared_ptr<const std::string> m_describedIn;
    // Loads and unloads one at a time; recursive, as the engine's mutexes
    // are. A member rather than an engine mutex of its own: a game
    // describes hundreds of resources at start.
    std::recursive_mutex m_loadLock;
};

} // namespace Kb2
