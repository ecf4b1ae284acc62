/*
 * Answers the shell's per-user application-data folder query. The roaming kind and the local kind
 * give the same folder, taken from kb2layer::userFolder with XDG_DATA_HOME and .local/share. When
 * asked, it also makes the folder and each missing parent. The length check comes before anything
 * is made, so a path too long for the buffer fails without creating folders.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/kernel32/LayerSupport.h"
#include "platform/kernel32/kernel32.h"
#include "platform/shell32/shell32.h"

namespace {

bool makeFolders(const std::string& path)
{
    // Each prefix that ends before a slash is made in turn, and then the whole path; starting at 1
    // skips the root, so /a/b makes /a and then /a/b.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
                return false;
        }
    }
    // A file in the way also passes mkdir's EEXIST check, so this final stat confirms that the
    // path is a directory.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

BOOL WINAPI SHGetSpecialFolderPathA(HWND, LPSTR path, int folder, BOOL create)
{
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (folder != CSIDL_APPDATA && folder != CSIDL_LOCAL_APPDATA) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::string result = kb2layer::userFolder("XDG_DATA_HOME", ".local/share");
    if (result.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (result.size() >= KB2_SHELL_FOLDER_PATH_SIZE) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    if (create && !makeFolders(result)) {
        kb2layer::setLastErrorFromErrno(errno);
        return FALSE;
    }
    // The terminator is copied too; the size check above leaves room for it.
    std::memcpy(path, result.c_str(), result.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
