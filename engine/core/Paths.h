// Paths, file names and save folders. Paths inside the engine are UTF-8;
// "/" and the backslash are both separators on input, and the engine's
// normal form uses "/" only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace Kb2 {

// Files and folders -----------------------------------------------------------

// True when the path names an existing file (a folder is not one).
bool fileExists(const std::string& path);
// Opens a file with a standard I/O mode ("rb", "wt", ...); null on failure.
// Only a regular file is opened, without waiting: a named pipe, a folder or
// a device fails at once (errno EISDIR for a folder, EINVAL for the
// others), and *notAFile (when given) then says what is there ("it is a
// named pipe, not a file"); it is empty after any other outcome.
FILE* openFile(const std::string& path, const char* mode);
FILE* openFile(const std::string& path, const char* mode, std::string* notAFile);
// What the path names when that is not a regular file, said as the reason
// it is not read ("it is a folder, not a file"); empty for a file or when
// nothing is there.
std::string notAFile(const std::string& path);
// Makes the folder and any missing folders above it; failures are ignored.
void createDirectories(const std::string& path);
// Deletes a folder with everything in it. Links inside are removed, never
// followed. True when every deletion succeeded; false for a path shorter
// than 2 characters or one that matches nothing.
bool deleteDirectory(const std::string& path);
// Empty text when the system call fails.
std::string getCurrentDirectory();
std::string getModuleFileName();
// The program file's folder, without the separator.
std::string getModuleDirectory();
// The path in the form the file system takes ("/" separators).
std::string toNativePath(const std::string& path);

// Path shapes -------------------------------------------------------------------

// Backslashes become "/", runs of separators become one, and every "./"
// segment (at the start or after a "/") is removed: "a/./b" gives "a/b",
// "./a" gives "a", while "../x" and "a../b" keep their dots.
std::string normalizePath(const std::string& path);
// The name of an archive member: normalised, one leading "/" removed, ASCII
// capitals made small.
std::string collapsePath(const std::string& path);
// The normalised path up to (not including) its last "/"; empty without one.
std::string directoryOf(const std::string& path);
// The lower-cased text after the last "."; the whole path when it has no
// ".", empty when the "." is last.
std::string fileExtension(const std::string& path);
// The name a data file is stored under. Flag 1 first replaces the flags by
// the archive's default load flags; flag 4 (scrambled) appends ".!".
std::string resolveFileName(uint32_t& flags, const std::string& name);

// Safe file names -------------------------------------------------------------

// Writes as "#XX" every byte below 0x20, from 0x7F to 0xBF, and each of
// * + # : ? [ ] | < > / \ and the double quote, and the first byte when it is
// "." or a space or when the text is a reserved device name (CON, PRN, AUX,
// CLOCK$, NUL, COM0-9, LPT0-9; alone or followed by "."). The result never
// names a parent folder, never holds a separator, and can be undone.
std::string escapeFileName(const std::string& text);

// Save folders ----------------------------------------------------------------

// The folder "Brackwater/Games" under the user's application-data folder,
// made when missing and cached; empty (and tried again next time) when no
// application-data folder can be had or the folder cannot be made there.
std::string getSaveRoot();
// The game's own folder in the save root, named by the escaped application
// name; made when missing and cached. Empty when it cannot be had, and then
// for the rest of the run (it is not looked for again): callers then read
// and write no saved data at all, and the player is told once a run, by a
// message box, that no player or score is kept.
std::string getSaveFolder();
// Files keep the user's default permissions: this never widens access. It
// reports false when the access-control library is missing and true
// otherwise, changing nothing.
bool grantEveryoneAccess(const std::string& path);

// Forgets the cached save root and save folder, that the run found none,
// and that the player was told so (tests only).
void resetSaveFolderCache();

} // namespace Kb2
