// The registry over per-user files (see advapi32.h).
//
// Values file format, one value a line:
//   <name>=dword:<8 hex digits>
//   <name>=sz:<text>
//   <name>=hex(<type>):<hex bytes>
// Names and texts write the bytes below 0x20, "%", "=" and 0x7F as "%XX".
// The values keep the order of this file, which is the order in which they
// were first set; enumeration goes by it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/advapi32/MachineKeys.h"
#include "platform/advapi32/advapi32.h"
#include "platform/kernel32/FileReplacing.h"
#include "platform/kernel32/LayerSupport.h"
#include "platform/kernel32/RegularFiles.h"
#include "platform/kernel32/kernel32.h"

namespace {

std::mutex g_registryMutex;

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

class KeyObject : public kb2layer::KernelObject {
public:
    explicit KeyObject(std::vector<std::string> parts, bool machine = false)
        : parts(std::move(parts)), machine(machine)
    {
    }
    std::vector<std::string> parts; // escaped folder names below the root
    bool machine = false;           // a key of the machine registry (MachineKeys.h)
    bool changed = false;           // values were changed through this handle
};

// The values of key folders changed through open handles and not yet
// written: the file is written once, when a handle that changed it closes.
std::map<std::string, std::vector<Value>>& unsavedValues()
{
    static std::map<std::string, std::vector<Value>> unsaved;
    return unsaved;
}

const char kValuesFile[] = ".registry";

std::string configRoot()
{
    return kb2layer::userFolder("XDG_CONFIG_HOME", ".config");
}

std::string escape(const std::string& text, bool folderName)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool special = c < 0x20 || c == 0x7F || c == '%' || c == '=' ||
                       (folderName && (c == '/' || (i == 0 && c == '.')));
        if (special) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits a key path at backslashes, dropping empty parts. Each part becomes
// a folder name, so a "/" inside it is escaped and never leaves its key.
std::vector<std::string> splitKeyPath(const char* path)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = path ? path : ""; ; ++p) {
        if (*p == '\\' || *p == 0) {
            if (!part.empty())
                parts.push_back(escape(part, true));
            part.clear();
            if (*p == 0)
                break;
        } else {
            part += *p;
        }
    }
    return parts;
}

// Resolves a key handle and a sub-key path into folder parts. Keys of the
// machine registry resolve only for callers that read it (`machine` given).
bool resolveKey(HKEY key, const char* subKey, std::vector<std::string>& parts, LSTATUS& status,
                bool* machine = nullptr)
{
    bool onMachine = false;
    if (key == HKEY_CURRENT_USER) {
        parts.clear();
    } else if (key == HKEY_LOCAL_MACHINE && machine) {
        parts.clear();
        onMachine = true;
    } else if (key == HKEY_CLASSES_ROOT || key == HKEY_LOCAL_MACHINE || key == HKEY_USERS) {
        status = ERROR_ACCESS_DENIED;
        return false;
    } else {
        auto object = kb2layer::lookup<KeyObject>(key);
        if (!object) {
            status = ERROR_INVALID_HANDLE;
            return false;
        }
        if (object->machine && !machine) {
            status = ERROR_ACCESS_DENIED;
            return false;
        }
        parts = object->parts;
        onMachine = object->machine;
    }
    if (machine)
        *machine = onMachine;
    for (std::string& part : splitKeyPath(subKey))
        parts.push_back(std::move(part));
    return true;
}

std::string folderOf(const std::vector<std::string>& parts)
{
    std::string root = configRoot();
    if (root.empty())
        return std::string();
    std::string path = root;
    for (const std::string& part : parts)
        path += "/" + part;
    return kb2layer::nativePath(path);
}

// The folder of the current user's key below the key; empty when the key
// names none.
std::string folderOfKey(HKEY key, LPCSTR subKey)
{
    std::vector<std::string> parts;
    LSTATUS status = ERROR_SUCCESS;
    return resolveKey(key, subKey, parts, status) ? folderOf(parts) : std::string();
}

bool isFolder(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string formatValue(const Value& value)
{
    static const char hex[] = "0123456789abcdef";
    std::string line = escape(value.name, false) + "=";
    if (value.type == REG_DWORD && value.data.size() == 4) {
        DWORD v = static_cast<DWORD>(value.data[0]) | (static_cast<DWORD>(value.data[1]) << 8) |
                  (static_cast<DWORD>(value.data[2]) << 16) | (static_cast<DWORD>(value.data[3]) << 24);
        char buffer[16];
        std::snprintf(buffer, sizeof(buffer), "%08x", v);
        return line + "dword:" + buffer;
    }
    if (value.type == REG_SZ && !value.data.empty() && value.data.back() == 0 &&
        std::memchr(value.data.data(), 0, value.data.size() - 1) == nullptr) {
        std::string text(value.data.begin(), value.data.end() - 1);
        return line + "sz:" + escape(text, false);
    }
    line += "hex(" + std::to_string(value.type) + "):";
    for (BYTE b : value.data) {
        line += hex[b >> 4];
        line += hex[b & 15];
    }
    return line;
}

bool parseValue(const std::string& line, Value& value)
{
    size_t eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    value.name = unescape(line.substr(0, eq));
    std::string rest = line.substr(eq + 1);
    value.data.clear();
    if (rest.compare(0, 6, "dword:") == 0) {
        DWORD v = static_cast<DWORD>(std::strtoul(rest.c_str() + 6, nullptr, 16));
        value.type = REG_DWORD;
        for (int i = 0; i < 4; ++i)
            value.data.push_back(static_cast<BYTE>(v >> (8 * i)));
        return true;
    }
    if (rest.compare(0, 3, "sz:") == 0) {
        std::string text = unescape(rest.substr(3));
        value.type = REG_SZ;
        value.data.assign(text.begin(), text.end());
        value.data.push_back(0);
        return true;
    }
    if (rest.compare(0, 4, "hex(") == 0) {
        size_t close = rest.find("):");
        if (close == std::string::npos)
            return false;
        value.type = static_cast<DWORD>(std::strtoul(rest.c_str() + 4, nullptr, 10));
        for (size_t i = close + 2; i + 1 < rest.size(); i += 2) {
            int hi = hexValue(rest[i]);
            int lo = hexValue(rest[i + 1]);
            if (hi < 0 || lo < 0)
                return false;
            value.data.push_back(static_cast<BYTE>(hi * 16 + lo));
        }
        return true;
    }
    return false;
}

// The values a values file's text holds; `unread` (when given) counts the
// lines that are neither empty, nor a comment, nor a value.
std::vector<Value> parseValues(const std::string& text, int* unread = nullptr)
{
    std::vector<Value> values;
    std::string line;
    auto flush = [&] {
        Value value;
        if (!line.empty() && line[0] != '#') {
            if (parseValue(line, value))
                values.push_back(std::move(value));
            else if (unread)
                ++*unread;
        }
        line.clear();
    };
    for (char c : text) {
        if (c == '\n')
            flush();
        else if (c != '\r')
            line += c;
    }
    flush();
    return values;
}

// The values of the key folder's file; `text` gets the file's bytes. A file
// that is there but cannot be read gives no values, with `problem` saying
// why (and `error` the errno); a missing one leaves both empty.
std::vector<Value> readValues(const std::string& folder, std::string& text, std::string& problem, int& error,
                              int& unread)
{
    text.clear();
    problem.clear();
    error = 0;
    unread = 0;
    std::string notAFile;
    FILE* file = kb2layer::openRegularStream(folder + "/" + kValuesFile, "rb", &notAFile);
    if (!file) {
        // A link that leads to nothing is not a missing file: it is told of
        // and never written over.
        if (errno != ENOENT || !notAFile.empty()) {
            error = errno;
            problem = notAFile.empty() ? std::strerror(error) : notAFile;
        }
        return std::vector<Value>();
    }
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    if (failed)
        error = errno != 0 ? errno : EIO;
    std::fclose(file);
    if (failed) {
        text.clear();
        problem = std::strerror(error);
        return std::vector<Value>();
    }
    return parseValues(text, &unread);
}

// A values file as last read: parsed once, and read again only when the
// file on disk is another one (written since, by us or by another program).
struct ParsedFile {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    std::vector<Value> values;
    // The file's bytes.
    std::string text;
    // Why the file could not be read (it is a named pipe, a folder, ...),
    // with the errno; empty when it was read. Such a file is never written
    // over.
    std::string problem;
    int error = 0;
    // The lines of a file that was read that hold no value (damaged ones).
    int unreadLines = 0;
};

std::map<std::string, ParsedFile>& parsedFiles()
{
    static std::map<std::string, ParsedFile> parsed;
    return parsed;
}

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Makes the record name the version of the file that `st` describes.
void takeVersion(ParsedFile& parsed, const struct stat& st)
{
    parsed.exists = true;
    parsed.device = st.st_dev;
    parsed.inode = st.st_ino;
    parsed.size = st.st_size;
    parsed.modified = st.st_mtim;
    parsed.changed = st.st_ctim;
}

// The key's file as last read or written, read again first when the file
// on disk is another version: parsed at most once per version of the file.
const ParsedFile& parsedFile(const std::string& folder)
{
    struct stat st;
    const std::string path = folder + "/" + kValuesFile;
    // A link that leads to nothing is there too (as the link itself), to be
    // read and refused like what is not a file.
    const bool exists = ::stat(path.c_str(), &st) == 0 || (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    ParsedFile& parsed = parsedFiles()[folder];
    const bool same = exists ? parsed.exists && parsed.device == st.st_dev && parsed.inode == st.st_ino &&
                                   parsed.size == st.st_size && sameTime(parsed.modified, st.st_mtim) &&
                                   sameTime(parsed.changed, st.st_ctim)
                             : !parsed.exists;
    if (same)
        return parsed;
    parsed = ParsedFile();
    if (exists) {
        takeVersion(parsed, st);
        parsed.values = readValues(folder, parsed.text, parsed.problem, parsed.error, parsed.unreadLines);
    }
    return parsed;
}

const std::vector<Value>& fileValues(const std::string& folder)
{
    return parsedFile(folder).values;
}

// Writes the values file as one unit; a file that already holds these
// values in this form is left alone, without writing or flushing anything.
bool writeValues(const std::string& folder, const std::vector<Value>& values)
{
    std::string text = "# registry values\n";
    for (const Value& value : values)
        text += formatValue(value) + "\n";
    const ParsedFile& current = parsedFile(folder);
    if (!current.problem.empty()) {
        // What is there could not be read: it stays as it is.
        errno = current.error != 0 ? current.error : EIO;
        return false;
    }
    if (current.exists && current.text == text)
        return true;
    const std::string path = folder + "/" + kValuesFile;
    const bool written = kb2layer::replaceFile(path, text);
    // The file written is the version known now: the next read need not
    // read it back. When that cannot be told, the next read looks anew.
    ParsedFile& parsed = parsedFiles()[folder];
    parsed = ParsedFile();
    struct stat st;
    if (written && ::stat(path.c_str(), &st) == 0 && st.st_size == static_cast<off_t>(text.size())) {
        takeVersion(parsed, st);
        parsed.values = parseValues(text);
        parsed.text = std::move(text);
    } else {
        parsedFiles().erase(folder);
    }
    return written;
}

// The key's values as they are now: those not yet written, else the file's.
const std::vector<Value>& currentValues(const std::string& folder)
{
    auto found = unsavedValues().find(folder);
    return found != unsavedValues().end() ? found->second : fileValues(folder);
}

// Keeps changed values: until the handle closes when it is an opened key,
// else (the root itself) written at once.
bool storeValues(HKEY key, const std::string& folder, const std::vector<Value>& values)
{
    if (auto object = kb2layer::lookup<KeyObject>(key)) {
        unsavedValues()[folder] = values;
        object->changed = true;
        return true;
    }
    // Written at once, with what open handles changed.
    unsavedValues().erase(folder);
    return writeValues(folder, values);
}

// Makes the key's folders; on failure errno tells why (a file where a
// folder should be is ENOTDIR).
bool makeFolders(const std::vector<std::string>& parts, bool& created)
{
    std::string root = configRoot();
    if (root.empty()) {
        errno = ENOENT;
        return false;
    }
    created = false;
    // The root and any missing folder above it are made private (0700);
    // the first that cannot be made gives the reason.
    for (size_t end = root.find('/', 1);; end = root.find('/', end + 1)) {
        const std::string part = root.substr(0, end);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (end == std::string::npos)
            break;
    }
    if (!isFolder(root)) {
        errno = ENOTDIR;
        return false;
    }
    std::string path = root;
    for (const std::string& part : parts) {
        path = kb2layer::nativePath(path + "/" + part);
        if (::mkdir(path.c_str(), 0777) == 0)
            created = true;
        else if (errno != EEXIST)
            return false;
        if (!isFolder(path)) {
            errno = ENOTDIR;
            return false;
        }
    }
    return true;
}

bool keyFolder(HKEY key, std::string& folder, LSTATUS& status)
{
    std::vector<std::string> parts;
    if (!resolveKey(key, nullptr, parts, status))
        return false;
    folder = folderOf(parts);
    if (!isFolder(folder)) {
        status = ERROR_FILE_NOT_FOUND;
        return false;
    }
    return true;
}

// Names of the sub-keys of a key folder, as they were given.
std::vector<std::string> subKeyNames(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (struct dirent* entry = ::readdir(dir)) {
        // Folder names never start with "." (it is escaped), so this skips
        // ".", ".." and the values file.
        if (entry->d_name[0] == '.')
            continue;
        if (isFolder(folder + "/" + entry->d_name))
            names.push_back(unescape(entry->d_name));
    }
    ::closedir(dir);
    return names;
}

// The key names of machine registry parts.
std::vector<std::string> machineNames(const std::vector<std::string>& parts)
{
    std::vector<std::string> names;
    for (const std::string& part : parts)
        names.push_back(unescape(part));
    return names;
}

} // namespace

LSTATUS WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD, LPSTR className,
                             LPDWORD classLength, LPFILETIME)
{
    if (!name || !nameLength)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    std::vector<std::string> parts;
    LSTATUS status = ERROR_SUCCESS;
    bool machine = false;
    if (!resolveKey(key, nullptr, parts, status, &machine))
        return status;
    std::vector<std::string> names;
    if (machine) {
        names = Kb2MachineSubKeys(machineNames(parts));
    } else {
        std::string folder;
        if (!keyFolder(key, folder, status))
            return status;
        names = subKeyNames(folder);
    }
    if (index >= names.size())
        return ERROR_NO_MORE_ITEMS;
    const std::string& found = names[index];
    if (found.size() + 1 > *nameLength)
        return ERROR_MORE_DATA;
    std::memcpy(name, found.c_str(), found.size() + 1);
    *nameLength = static_cast<DWORD>(found.size());
    if (className && classLength && *classLength > 0)
        className[0] = 0;
    if (classLength)
        *classLength = 0;
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                               PHKEY result, LPDWORD disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    std::vector<std::string> parts;
    LSTATUS status = ERROR_SUCCESS;
    if (!resolveKey(key, subKey, parts, status))
        return status;
    bool created = false;
    if (!makeFolders(parts, created))
        return ERROR_ACCESS_DENIED;
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = kb2layer::registerHandle(std::make_shared<KeyObject>(parts));
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    std::vector<std::string> parts;
    LSTATUS status = ERROR_SUCCESS;
    bool machine = false;
    if (!resolveKey(key, subKey, parts, status, &machine))
        return status == ERROR_ACCESS_DENIED ? ERROR_FILE_NOT_FOUND : status;
    if (machine) {
        if (!Kb2MachineKeyExists(machineNames(parts)))
            return ERROR_FILE_NOT_FOUND;
        *result = kb2layer::registerHandle(std::make_shared<KeyObject>(parts, true));
        return ERROR_SUCCESS;
    }
    if (!isFolder(folderOf(parts)))
        return ERROR_FILE_NOT_FOUND;
    *result = kb2layer::registerHandle(std::make_shared<KeyObject>(parts));
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    std::string folder;
    LSTATUS status = ERROR_SUCCESS;
    std::vector<std::string> parts;
    bool machine = false;
    if (!resolveKey(key, nullptr, parts, status, &machine))
        return status;
    std::vector<Value> machineValues;
    const std::vector<Value>* values = &machineValues;
    std::string name = valueName ? valueName : "";
    if (machine) {
        std::string text;
        if (!Kb2MachineValue(machineNames(parts), name, text))
            return ERROR_FILE_NOT_FOUND;
        Value value;
        value.name = name;
        value.type = REG_SZ;
        value.data.assign(text.begin(), text.end());
        value.data.push_back(0);
        machineValues.push_back(value);
    } else {
        if (!keyFolder(key, folder, status))
            return status;
        values = &currentValues(folder);
    }
    for (const Value& value : *values) {
        if (!kb2layer::equalsIgnoringAsciiCase(value.name, name))
            continue;
        if (type)
            *type = value.type;
        DWORD size = static_cast<DWORD>(value.data.size());
        if (!dataSize)
            return ERROR_SUCCESS;
        if (!data) {
            *dataSize = size;
            return ERROR_SUCCESS;
        }
        if (*dataSize < size) {
            *dataSize = size;
            return ERROR_MORE_DATA;
        }
        if (size)
            std::memcpy(data, value.data.data(), size);
        *dataSize = size;
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
}

LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    if (dataSize && !data)
        return ERROR_INVALID_PARAMETER;
    if (type == REG_DWORD && dataSize != 4)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    std::string folder;
    LSTATUS status = ERROR_SUCCESS;
    if (!keyFolder(key, folder, status))
        return status;
    std::vector<Value> values = currentValues(folder);
    std::string name = valueName ? valueName : "";
    Value* target = nullptr;
    for (Value& value : values) {
        if (kb2layer::equalsIgnoringAsciiCase(value.name, name))
            target = &value;
    }
    if (!target) {
        values.push_back(Value());
        target = &values.back();
        target->name = name;
    }
    target->type = type;
    target->data.assign(data, data + dataSize);
    return storeValues(key, folder, values) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    std::string folder;
    LSTATUS status = ERROR_SUCCESS;
    if (!keyFolder(key, folder, status))
        return status;
    std::vector<Value> values = currentValues(folder);
    std::string name = valueName ? valueName : "";
    size_t before = values.size();
    std::vector<Value> kept;
    for (Value& value : values) {
        if (!kb2layer::equalsIgnoringAsciiCase(value.name, name))
            kept.push_back(std::move(value));
    }
    if (kept.size() == before)
        return ERROR_FILE_NOT_FOUND;
    return storeValues(key, folder, kept) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

LSTATUS WINAPI RegCloseKey(HKEY key)
{
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT || key == HKEY_USERS)
        return ERROR_SUCCESS;
    auto object = kb2layer::lookup<KeyObject>(key);
    if (!object)
        return ERROR_INVALID_HANDLE;
    LSTATUS status = ERROR_SUCCESS;
    int error = 0;
    if (object->changed) {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        const std::string folder = folderOf(object->parts);
        auto found = unsavedValues().find(folder);
        if (found != unsavedValues().end()) {
            if (!writeValues(folder, found->second)) {
                status = ERROR_CANTWRITE;
                error = errno;
            }
            unsavedValues().erase(found);
        }
    }
    CloseHandle(key);
    if (status != ERROR_SUCCESS)
        errno = error;
    return status;
}

std::string Kb2RegistryValuesProblem(HKEY key, LPCSTR subKey)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    const std::string folder = folderOfKey(key, subKey);
    if (folder.empty() || !isFolder(folder))
        return std::string();
    return parsedFile(folder).problem;
}

std::string Kb2RegistryValuesFile(HKEY key, LPCSTR subKey)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    const std::string folder = folderOfKey(key, subKey);
    return folder.empty() ? folder : folder + "/" + kValuesFile;
}

int Kb2RegistryUnreadLines(HKEY key, LPCSTR subKey)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    const std::string folder = folderOfKey(key, subKey);
    if (folder.empty() || !isFolder(folder))
        return 0;
    return parsedFile(folder).unreadLines;
}

LSTATUS WINAPI RegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classNameLength, LPDWORD, LPDWORD subKeys,
                                LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                                LPDWORD maxValueNameLength, LPDWORD maxValueLength, LPDWORD securityDescriptorSize,
                                LPFILETIME lastWriteTime)
{
    if (className && !classNameLength)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    std::string folder;
    LSTATUS status = ERROR_SUCCESS;
    if (!keyFolder(key, folder, status))
        return status;
    if (classNameLength) {
        if (className && *classNameLength == 0)
            return ERROR_MORE_DATA;
        if (className)
            className[0] = '\0';
        *classNameLength = 0;
    }
    if (subKeys || maxSubKeyLength) {
        std::vector<std::string> names = subKeyNames(folder);
        size_t longest = 0;
        for (const std::string& name : names)
            longest = std::max(longest, name.size());
        if (subKeys)
            *subKeys = static_cast<DWORD>(names.size());
        if (maxSubKeyLength)
            *maxSubKeyLength = static_cast<DWORD>(longest);
    }
    if (maxClassLength)
        *maxClassLength = 0;
    const std::vector<Value>& all = currentValues(folder);
    size_t longestName = 0;
    size_t longestData = 0;
    for (const Value& value : all) {
        longestName = std::max(longestName, value.name.size());
        longestData = std::max(longestData, value.data.size());
    }
    if (values)
        *values = static_cast<DWORD>(all.size());
    if (maxValueNameLength)
        *maxValueNameLength = static_cast<DWORD>(longestName);
    if (maxValueLength)
        *maxValueLength = static_cast<DWORD>(longestData);
    if (securityDescriptorSize)
        *securityDescriptorSize = 0;
    if (lastWriteTime) {
        struct stat st;
        if (::stat((folder + "/" + kValuesFile).c_str(), &st) == 0 || ::stat(folder.c_str(), &st) == 0)
            kb2layer::toFileTime(st.st_mtim, *lastWriteTime);
        else
            *lastWriteTime = FILETIME();
    }
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD nameLength, LPDWORD, LPDWORD type,
                             LPBYTE data, LPDWORD dataSize)
{
    if (!valueName || !nameLength || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    std::string folder;
    LSTATUS status = ERROR_SUCCESS;
    if (!keyFolder(key, folder, status))
        return status;
    const std::vector<Value>& all = currentValues(folder);
    if (index >= all.size())
        return ERROR_NO_MORE_ITEMS;
    const Value& value = all[index];
    if (value.name.size() >= *nameLength)
        return ERROR_MORE_DATA;
    if (!value.name.empty())
        std::memcpy(valueName, value.name.data(), value.name.size());
    valueName[value.name.size()] = '\0';
    *nameLength = static_cast<DWORD>(value.name.size());
    if (type)
        *type = value.type;
    if (!dataSize)
        return ERROR_SUCCESS;
    DWORD size = static_cast<DWORD>(value.data.size());
    DWORD room = *dataSize;
    *dataSize = size;
    if (!data)
        return ERROR_SUCCESS;
    if (room < size)
        return ERROR_MORE_DATA;
    if (size)
        std::memcpy(data, value.data.data(), size);
    return ERROR_SUCCESS;
}
