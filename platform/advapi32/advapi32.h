// The registry of the system layer. Keys of the current user live under
// $XDG_CONFIG_HOME (default ~/.config, as kb2layer::userFolder finds it; made
// with its missing parents, private to the user): each key is a folder named
// by its path ("Software\Maker\Game" becomes Software/Maker/Game), and its
// values are kept, with their types, in the file ".registry" inside it. Key
// names and value names are matched without regard to (ASCII) case. Values set
// or deleted through a key handle are seen by every handle at once, and they
// are written to the values file together when that handle is closed
// (RegCloseKey then reports a failed write): the file is replaced as one unit
// (a temporary file, then a rename; see kernel32/FileReplacing.h), so a crash
// leaves it either as it was before the handle's changes or with all of them,
// and a file that would not change is not written. Only HKEY_CURRENT_USER is
// offered for reading and writing, and HKEY_LOCAL_MACHINE for reading what the
// layer offers the whole machine (its ASIO drivers: platform/asio/asio.h); the
// other roots cannot be opened.
//
// A key that cannot be made (RegCreateKeyExA) or whose values cannot be
// written (RegCloseKey) leaves errno telling why: a file where one of the
// key's folders should be gives ENOTDIR.
//
// A values file that is a symbolic link is read and written through it: the
// file it names gets the new values, and the link stays.
//
// A values file that is there but cannot be read (a named pipe or a folder
// of that name, a link that names nothing, leads round in a loop or is a
// chain of links too long to follow, a file the user may not read) is read as no values and is never written over:
// writing the key's values fails (ERROR_CANTWRITE, errno EISDIR for a
// folder, EINVAL for the other things that are not files, else the read's
// own) until it is moved away. Kb2RegistryValuesProblem says why.
//
// The access-control functions are not offered: looking them up by name in
// "advapi32.dll" fails, and files keep the user's default permissions.
#pragma once

#include <string>

#include "platform/kernel32/WinTypes.h"

typedef void* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;
typedef LONG LSTATUS;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u)))

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_QWORD 11u

// Returned by RegEnumValueA past the last value.
#ifndef ERROR_NO_MORE_ITEMS
#define ERROR_NO_MORE_ITEMS 259L
#endif

#define REG_OPTION_NON_VOLATILE 0x0000u
#define REG_CREATED_NEW_KEY 0x0001u
#define REG_OPENED_EXISTING_KEY 0x0002u

LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options,
                               REGSAM desired, LPSECURITY_ATTRIBUTES attributes, PHKEY result,
                               LPDWORD disposition);
LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataSize);
LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                              DWORD dataSize);
LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName);
// Keys have no class: its text is empty. Lengths of names are in
// characters without the terminating NUL, lengths of data in bytes. Every
// output may be null. The last write time is that of the values file (or of
// the key's folder while it has no values).
LSTATUS WINAPI RegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classNameLength, LPDWORD reserved,
                                LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                                LPDWORD maxValueNameLength, LPDWORD maxValueLength, LPDWORD securityDescriptorSize,
                                LPFILETIME lastWriteTime);
// The value at the index, in the order the values were first set: its name
// (nameLength: the buffer's size in characters in, the name's length without
// the NUL out), type and data (dataSize: the buffer's size in bytes in, the
// data's size out; a null data buffer asks for the size only). Past the last
// value: ERROR_NO_MORE_ITEMS. A name buffer too small: ERROR_MORE_DATA with
// nothing stored. A data buffer too small: ERROR_MORE_DATA with the name, the
// type and the needed size stored, the data buffer's contents undefined.
LSTATUS WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD nameLength, LPDWORD reserved,
                             LPDWORD type, LPBYTE data, LPDWORD dataSize);
LSTATUS WINAPI RegCloseKey(HKEY key);
// The sub-key at the index (names as given; keys have no class). Past the
// last: ERROR_NO_MORE_ITEMS; a name buffer too small: ERROR_MORE_DATA.
LSTATUS WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD reserved,
                             LPSTR className, LPDWORD classLength, LPFILETIME lastWriteTime);

// Layer extension, for messages: the file that keeps the values of the
// current user's key (the sub-key below the key), as a native path; empty
// when the key is not one of the current user's or there is no per-user
// folder.
std::string Kb2RegistryValuesFile(HKEY key, LPCSTR subKey);

// Layer extension, for messages: why the values file of the current user's
// key (the sub-key below the key) could not be read ("it is a named pipe,
// not a file", "it is a link that names nothing ('<what it names>')", the
// system's error text); empty when it was read, or is not there.
std::string Kb2RegistryValuesProblem(HKEY key, LPCSTR subKey);

// Layer extension, for keeping damaged settings: how many lines of the
// values file of the current user's key (the sub-key below the key) hold
// no value that can be read (lines neither empty nor a comment, such as
// junk); 0 when it was read whole, could not be read, or is not there.
// Those lines are dropped when the key's values are next written.
int Kb2RegistryUnreadLines(HKEY key, LPCSTR subKey);

// "advapi32.dll" in the layer's module table (kernel32/Modules.cpp lists it).
struct Kb2BuiltInModule;
Kb2BuiltInModule advapi32Module();
