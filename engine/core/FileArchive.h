// The mounted data archive ("data.dat" by default): a zip file read through
// minizip, with one current member. Loads from the loader thread and the main
// thread take the archive's lock around locate-open-read-close.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include <minizip/unzip.h>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/KbVector.h"
#include "engine/core/MemoryBuffer_t.h"
#include "engine/core/iInstance.h"

namespace Kb2 {

// Load flags of the whole-file loader and the property store.
enum LoadFlags : int32_t {
    LOAD_FROM_DISK = 0,
    LOAD_USE_DEFAULTS = 1,  // replaced by FileArchive::getDefaultFlags()
    LOAD_FROM_ARCHIVE = 2,  // read the member from the mounted archive only
    LOAD_SCRAMBLED = 4,     // the name gets ".!" and the bytes are descrambled
};

class FileArchive : public BaseObject, public iInstance<FileArchive> {
    KB2_CLASS_RECORD(FileArchive)

public:
    // The largest member readAll accepts; a larger declared size fails the
    // read instead of asking for the memory.
    static const uint32_t MAX_MEMBER_SIZE = 256u * 1024u * 1024u;
    // The archive the "filearchive" command takes when it names none.
    static const char* const DEFAULT_NAME;

    explicit FileArchive(const std::string& archiveName);
    ~FileArchive() override;

    // Run by the "filearchive" command: with an empty name and a "data.dat" in
    // the working folder that archive is taken and flag 2 added. Stores the
    // archive as the instance and the flags as the default flags.
    static FileArchive* createInstance(const std::string& name, int32_t flags);

    // The load flags that flag 1 stands for; 0 until an archive sets them and
    // again after it is destroyed.
    static int32_t getDefaultFlags();
    static void setDefaultFlags(int32_t flags);

    virtual void addFileName(const std::string& name);
    virtual void setArchiveName(const std::string& name);
    virtual std::string getArchiveName() const;
    // Opens the archive when it is not open yet; true when it is open.
    virtual bool open();
    // Whether the archive opens as a zip archive (it is left as it was,
    // open or not). When it does not, `problem` says why: it is not there
    // (nor is a folder of its name an archive), the system's error text, it
    // is empty, it is a zip archive cut short or damaged, or it is not a zip
    // archive. An archive without a name is checked as DEFAULT_NAME (the one
    // the reads would have used had it been a file when it was made).
    bool checkReadable(std::string& problem);
    virtual void close();
    virtual bool firstEntry();
    virtual bool nextEntry();
    // Finds a member by path (separators normalised, letter case ignored).
    virtual bool locate(const std::string& path);
    virtual bool locateAndOpen(const std::string& path);
    virtual bool openEntry();
    virtual bool readEntryInfo();
    // False when the member fails its CRC check or cannot be closed.
    virtual bool closeEntry();
    virtual const unz_file_info& getEntryInfo() const;
    virtual std::string getEntryName() const;
    virtual uint8_t readByte();
    // Bytes read, 0 at the end, negative on an error (the archive is closed).
    virtual int32_t read(void* buffer, uint32_t length);
    // Sizes the buffer to the member's uncompressed size and reads it whole.
    // False (buffer untouched) when the member is too large or not read whole.
    virtual bool readAll(MemoryBuffer_t<unsigned char>& buffer);
    virtual bool eof();
    virtual bool isOpen() const;
    virtual bool isEntryOpen() const;

    // The lock of the current member; loaders hold it for a whole read.
    std::recursive_mutex& getMutex() { return m_mutex; }

    const KbVector<std::string>& getFileNames() const { return m_fileNames; }

private:
    KbVector<std::string> m_fileNames;
    unzFile m_handle;
    std::string m_archiveName;
    bool m_isOpen;
    bool m_entryOpen;
    unz_file_info m_entryInfo;
    char m_entryName[256];
    std::recursive_mutex m_mutex;
};

} // namespace Kb2
