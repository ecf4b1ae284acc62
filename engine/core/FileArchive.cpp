/*
 * Reads members of a zip archive through the zip reader's unz calls. open() opens the archive
 * lazily from its name; locate(), or firstEntry() and nextEntry(), position on a member and fill
 * in its info and name; openEntry() starts decompression; read(), readAll() and eof() then work on
 * that open member. A failed member open, member close or read closes the whole archive, and the
 * next call that needs it opens it again. Every state-changing method takes one recursive mutex,
 * since several of them call others that lock it again.
 */
#include "engine/core/FileArchive.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/core/Paths.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/WideText.h"
#include "platform/kernel32/RegularFiles.h"
#include "platform/kernel32/kernel32.h"

namespace Kb2 {

namespace {

// Process-wide load flags, stored with release order and loaded with acquire order. createInstance
// sets them and the destructor resets them to 0.
std::atomic<int32_t> s_defaultFlags{0};

// Case rule for unzLocateFile: 2 compares names without regard to case.
const int CASE_INSENSITIVE = 2;

// The zip reader's open: only a regular file, so that a named pipe in the
// archive's place does not keep the start waiting (the reader's own
// calls read, seek and close the stream).
voidpf ZCALLBACK openArchiveFile(voidpf, const void* fileName, int mode)
{
    // Any mode whose read/write bits are not exactly read-only gets null, so the archive open
    // fails.
    if (!fileName || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    return kb2layer::openRegularStream(static_cast<const char*>(fileName), "rb");
}

} // namespace

const char* const FileArchive::DEFAULT_NAME = "data.dat";

FileArchive::FileArchive(const std::string& archiveName)
    : m_handle(nullptr), m_archiveName(archiveName), m_isOpen(false), m_entryOpen(false)
{
    std::memset(&m_entryInfo, 0, sizeof m_entryInfo);
    m_entryName[0] = '\0';
}

FileArchive::~FileArchive()
{
    close();
    setDefaultFlags(0);
}

FileArchive* FileArchive::createInstance(const std::string& name, int32_t flags)
{
    std::string archiveName = name;
    // The default name is taken, and the archive flag added to the caller's flags, only when no
    // name was given and a file of the default name exists; otherwise the empty name is kept.
    if (archiveName.empty() && fileExists(DEFAULT_NAME)) {
        archiveName = DEFAULT_NAME;
        flags |= LOAD_FROM_ARCHIVE;
    }
    FileArchive* archive = new FileArchive(archiveName);
    setInstance(archive);
    setDefaultFlags(flags);
    return archive;
}

int32_t FileArchive::getDefaultFlags()
{
    return s_defaultFlags.load(std::memory_order_acquire);
}

void FileArchive::setDefaultFlags(int32_t flags)
{
    s_defaultFlags.store(flags, std::memory_order_release);
}

void FileArchive::addFileName(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_fileNames.pushBack(name);
}

void FileArchive::setArchiveName(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Closed first so that a handle opened under the old name never outlives it; the next open
    // uses the new name.
    close();
    m_archiveName = name;
}

std::string FileArchive::getArchiveName() const
{
    return m_archiveName;
}

bool FileArchive::open()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_isOpen) {
        // A failed open leaves the archive closed, so the next lookup tries again.
        zlib_filefunc64_def files;
        fill_fopen64_filefunc(&files);
        // The standard table is filled first so that the other callbacks are set; only open is
        // replaced.
        files.zopen64_file = &openArchiveFile;
        m_handle = unzOpen2_64(m_archiveName.c_str(), &files);
        m_isOpen = m_handle != nullptr;
    }
    return m_isOpen;
}

bool FileArchive::checkReadable(std::string& problem)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    problem.clear();
    const bool wasOpen = m_isOpen;
    // Opens only to test. An archive that was closed before the check is closed again, so the
    // check leaves the state as it found it.
    if (open()) {
        if (!wasOpen)
            close();
        return true;
    }
    // Without a name it is the default one, which was not a file when the
    // archive was made: said for what stands there.
    const std::string name = m_archiveName.empty() ? std::string(DEFAULT_NAME) : m_archiveName;
    // A folder of its name is no archive at all; anything else that is not
    // a file is said as what it is.
    const DWORD attributes = GetFileAttributesW(utf8ToWide(name).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        problem = "it is not there (a folder has its name)";
        return false;
    }
    const std::string there = notAFile(name);
    if (!there.empty()) {
        problem = there;
        return false;
    }
    // Cleared so that a failed open which sets no error reads as absent rather than as a leftover
    // error text.
    errno = 0;
    FILE* file = openFile(name, "rb");
    if (!file) {
        problem = errno == ENOENT || errno == 0 ? std::string("it is not there") : std::strerror(errno);
        return false;
    }
    unsigned char head[4] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // A zip archive begins with a member's header (or, when it holds none,
    // with the end of its list of members), and its list of members is at
    // its end: one that begins so but does not open lost its end.
    const bool zipStart = got == sizeof head && head[0] == 'P' && head[1] == 'K' &&
                          ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6));
    // An empty file has no head, so this is checked first. A file of one to three bytes, or one
    // with other first bytes, is said not to be a zip archive.
    if (got == 0)
        problem = "it is empty";
    else if (zipStart)
        problem = "it is a zip archive that is cut short or damaged (its list of members cannot be read)";
    else
        problem = "it is not a zip archive";
    return false;
}

void FileArchive::close()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_isOpen) {
        if (m_entryOpen) {
            m_entryOpen = false;
            unzCloseCurrentFile(m_handle);
        }
        unzClose(m_handle);
        m_handle = nullptr;
        m_isOpen = false;
    }
}

bool FileArchive::firstEntry()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!open())
        return false;
    if (unzGoToFirstFile(m_handle) != UNZ_OK)
        return false;
    return readEntryInfo();
}

bool FileArchive::nextEntry()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Does not reopen, because a reopened archive has no current member to move on from.
    if (!m_isOpen)
        return false;
    if (unzGoToNextFile(m_handle) != UNZ_OK)
        return false;
    return readEntryInfo();
}

bool FileArchive::locate(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The path is normalised first and the match ignores letter case, so a name that differs only
    // in case still finds its member.
    std::string member = normalizePath(path);
    if (!open())
        return false;
    if (unzLocateFile(m_handle, member.c_str(), CASE_INSENSITIVE) != UNZ_OK)
        return false;
    return readEntryInfo();
}

bool FileArchive::locateAndOpen(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return locate(path) && openEntry();
}

bool FileArchive::openEntry()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Any member already open is closed first, so at most one member is open at a time.
    closeEntry();
    if (!m_isOpen)
        return false;
    if (unzOpenCurrentFile(m_handle) != UNZ_OK) {
        // A failed member open closes the whole archive; a later locate reopens it.
        close();
        return false;
    }
    m_entryOpen = true;
    return true;
}

bool FileArchive::readEntryInfo()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_isOpen)
        return false;
    if (unzGetCurrentFileInfo(m_handle, &m_entryInfo, m_entryName, sizeof m_entryName, nullptr, 0,
                              nullptr, 0) != UNZ_OK) {
        std::memset(&m_entryInfo, 0, sizeof m_entryInfo);
        m_entryName[0] = '\0';
        return false;
    }
    m_entryName[sizeof m_entryName - 1] = '\0';
    return true;
}

bool FileArchive::closeEntry()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_entryOpen)
        return true;
    m_entryOpen = false;
    if (unzCloseCurrentFile(m_handle) != UNZ_OK) {
        close();
        return false;
    }
    return true;
}

const unz_file_info& FileArchive::getEntryInfo() const
{
    return m_entryInfo;
}

std::string FileArchive::getEntryName() const
{
    return m_entryName;
}

uint8_t FileArchive::readByte()
{
    uint8_t byte = 0;
    // A failed read or the end of the data leaves the 0, so a 0 byte and no byte look the same.
    read(&byte, 1);
    return byte;
}

int32_t FileArchive::read(void* buffer, uint32_t length)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_entryOpen)
        return UNZ_PARAMERROR;
    // Clamped so the length fits the reader's int result; a larger request reads at most this much
    // in one call.
    if (length > 0x7FFFFFFFu)
        length = 0x7FFFFFFFu;
    int result = unzReadCurrentFile(m_handle, buffer, length);
    if (result < 0)
        close();
    return result;
}

bool FileArchive::readAll(MemoryBuffer_t<unsigned char>& buffer)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_entryOpen)
        return false;
    uLong size = m_entryInfo.uncompressed_size;
    // Members larger than MAX_MEMBER_SIZE are refused before anything is allocated.
    if (size > MAX_MEMBER_SIZE)
        return false;
    SmartPtr<MemoryBuffer_t<unsigned char>> bytes(new MemoryBuffer_t<unsigned char>());
    if (!bytes->allocate(static_cast<uint32_t>(size)))
        return false;
    uint32_t done = 0;
    // A read may return fewer bytes than asked: with size 10, reads of 6 and then 4 bring done to
    // 10. A read of 0 or less before that means the member ended early or failed, and false is
    // returned with the caller's buffer untouched.
    while (done < size) {
        int32_t got = read(bytes->data() + done, static_cast<uint32_t>(size) - done);
        if (got <= 0)
            return false;
        done += static_cast<uint32_t>(got);
    }
    // Swapped in only after every byte has arrived, so the caller's buffer changes only on
    // success.
    buffer.swap(*bytes);
    return true;
}

bool FileArchive::eof()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // False when no member is open; otherwise true only when the reader reports the end of the
    // member.
    return m_entryOpen && unzeof(m_handle) == 1;
}

bool FileArchive::isOpen() const
{
    return m_isOpen;
}

bool FileArchive::isEntryOpen() const
{
    return m_entryOpen;
}

} // namespace Kb2
