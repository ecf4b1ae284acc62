// Kernel services of the system layer: files and folders, the module's own
// path, the current folder, critical sections, events, named mutexes,
// threads, clocks, debug output, text conversion, loading modules by name
// and memory blocks. Each function keeps its usual name, signature and
// constants and is implemented on POSIX.
//
// Paths given to the file functions may use backslashes or "/" as
// separators. When a path does not exist with its exact case, each part of
// it is looked up again without regard to case, so data made on a
// case-insensitive file system still loads.
#pragma once

#include <pthread.h>

#include "platform/kernel32/WinTypes.h"

// ---------------------------------------------------------------------------
// Errors
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD error);

BOOL WINAPI CloseHandle(HANDLE handle);

// ---------------------------------------------------------------------------
// Files and folders
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

// Opening with access rights opens only a regular file (RegularFiles.h): a
// folder, named pipe, socket or device fails at once with
// ERROR_ACCESS_DENIED (ERROR_INVALID_PARAMETER for the ones that are not
// folders), never waiting as a named pipe's open would. With no access
// rights (an existence query) anything that is not a folder is found.
HANDLE WINAPI CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE templateFile);
HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE templateFile);
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                     LPOVERLAPPED overlapped);
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                      LPOVERLAPPED overlapped);
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, LPLONG distanceHigh, DWORD moveMethod);
DWORD WINAPI GetFileAttributesW(LPCWSTR fileName);
DWORD WINAPI GetFileAttributesA(LPCSTR fileName);

// OpenFile: only the existence test (OF_EXIST) is offered; it opens and
// closes the file and returns a value other than HFILE_ERROR when the path
// names a file (a folder is not one).
#define OFS_MAXPATHNAME 128
#define OF_READ 0x00000000u
#define OF_EXIST 0x00004000u
#define HFILE_ERROR (-1)
typedef struct _OFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    WORD nErrCode;
    WORD Reserved1;
    WORD Reserved2;
    CHAR szPathName[OFS_MAXPATHNAME];
} OFSTRUCT, *LPOFSTRUCT;
HFILE WINAPI OpenFile(LPCSTR fileName, LPOFSTRUCT reOpenBuff, UINT style);

// Folders are made with the user's default permissions.
BOOL WINAPI CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes);
BOOL WINAPI CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes);
BOOL WINAPI RemoveDirectoryA(LPCSTR pathName);
BOOL WINAPI RemoveDirectoryW(LPCWSTR pathName);
BOOL WINAPI DeleteFileW(LPCWSTR fileName);
BOOL WINAPI DeleteFileA(LPCSTR fileName);

// Listing a folder. The pattern is a folder followed by a name that may hold
// "*" and "?" (matched without regard to case, as the system does); "." and
// ".." are reported like any entry. A symbolic link is reported as itself:
// never with FILE_ATTRIBUTE_DIRECTORY, always with
// FILE_ATTRIBUTE_REPARSE_POINT, so a recursive walk never follows it.
typedef struct _WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;
HANDLE WINAPI FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData);
BOOL WINAPI FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findData);
BOOL WINAPI FindClose(HANDLE findFile);

DWORD WINAPI GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);
DWORD WINAPI GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
BOOL WINAPI SetCurrentDirectoryW(LPCWSTR pathName);
BOOL WINAPI SetCurrentDirectoryA(LPCSTR pathName);

// The program file's own path (from /proc/self/exe) for a null module.
// When the buffer is too small the path is cut, terminated, and the buffer
// size is returned with ERROR_INSUFFICIENT_BUFFER.
DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

// ---------------------------------------------------------------------------
// Critical sections: recursive, like the system's.
typedef struct _RTL_CRITICAL_SECTION {
    pthread_mutex_t mutex;
    LONG initialised;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;
void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section);
BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section);
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section);
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section);

// ---------------------------------------------------------------------------
// Waiting, events and mutexes
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

// Waits for an event to be signalled, a thread to end or a mutex to be free
// (then owns it). INFINITE waits without limit.
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Events are private to the process; the name is ignored.
HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                           LPCSTR name);
HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                           LPCWSTR name);
BOOL WINAPI SetEvent(HANDLE event);
BOOL WINAPI ResetEvent(HANDLE event);

// A named mutex is known to the whole user session: the first creator also
// holds a lock file (in $XDG_RUNTIME_DIR, else in a private folder of the
// user's cache), so a second process creating the same name gets a handle
// with GetLastError() == ERROR_ALREADY_EXISTS, as does a second creation in
// the same process. The lock is released when the last handle is closed.
HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
BOOL WINAPI ReleaseMutex(HANDLE mutex);

// ---------------------------------------------------------------------------
// Threads
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

#define CREATE_SUSPENDED 0x00000004u
#define STILL_ACTIVE 259u

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                           LPTHREAD_START_ROUTINE startAddress, LPVOID parameter,
                           DWORD creationFlags, LPDWORD threadId);
// A pseudo handle meaning the calling thread (not to be closed).
HANDLE WINAPI GetCurrentThread();
DWORD WINAPI GetCurrentThreadId();
// Priorities are recorded and reported back; the scheduler is only asked
// for a change where an ordinary user may make it (best effort).
BOOL WINAPI SetThreadPriority(HANDLE thread, int priority);
int WINAPI GetThreadPriority(HANDLE thread);
BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
void WINAPI Sleep(DWORD milliseconds);

// How many processors the calling thread may run on (its affinity, which the
// threads it starts inherit; as Windows counts the bits of
// GetProcessAffinityMask), else all the system has; at least 1. Asked of
// the system at each call, so that a change of affinity is seen.
DWORD Kb2UsableProcessorCount();

// Cooperative stand-ins. A thread cannot be killed or frozen from outside
// safely on POSIX (it may hold a lock, or be inside a library), so:
// - TerminateThread records a stop request for the thread (and the exit code
//   it is to report), wakes it if it is suspended, and returns at once; the
//   thread ends when its code next polls Kb2ThreadStopRequested() or
//   Kb2ThreadCheckpoint() and returns. Waiting for its handle tells when it
//   has ended. Calling it for the calling thread only records the request.
// - SuspendThread raises the thread's suspend count and ResumeThread lowers
//   it (both return the previous count); a suspended thread waits on a
//   condition variable at its next Kb2ThreadCheckpoint(). A thread made
//   with CREATE_SUSPENDED waits before its start routine runs.
BOOL WINAPI TerminateThread(HANDLE thread, DWORD exitCode);
DWORD WINAPI SuspendThread(HANDLE thread);
DWORD WINAPI ResumeThread(HANDLE thread);
// True when a stop has been requested for the calling thread.
BOOL Kb2ThreadStopRequested();
// Waits while the calling thread is suspended; then returns whether a stop
// has been requested for it.
BOOL Kb2ThreadCheckpoint();

// ---------------------------------------------------------------------------
// Clocks (monotonic)
DWORD WINAPI GetTickCount();
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// ---------------------------------------------------------------------------
// Debug output: written to standard error, or handed to the hook when one is
// set (tests read it there). Returns the hook that was set before.
void WINAPI OutputDebugStringA(LPCSTR text);
void WINAPI OutputDebugStringW(LPCWSTR text);
typedef void (*Kb2DebugOutputHook)(const char* text, void* context);
Kb2DebugOutputHook Kb2SetDebugOutputHook(Kb2DebugOutputHook hook, void* context);

// ---------------------------------------------------------------------------
// Text conversion between 8-bit text and wide text. Code page 65001 (UTF-8)
// and code page 0 (the system code page, which is UTF-8 here) are offered.
// A length of -1 means the text and its terminator. Bytes that are not valid
// UTF-8 become U+FFFD, as do wide units that are not Unicode scalar values.
#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_UTF8 65001u
#define MB_ERR_INVALID_CHARS 0x00000008u
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteLength,
                               LPWSTR wide, int wideLength);
// The UTF-8 bytes of a code point, written to out (room for 4 bytes); the
// count. 1 byte below 0x80, 2 below 0x800, 3 below 0x10000, 4 below
// 0x200000, each continuation byte 0x80 plus 6 bits; surrogates are encoded
// like any other code point, and from 0x200000 up nothing is written. The
// program's one UTF-8 encoder: the layer's conversions put U+FFFD in place
// of a code point that is not a Unicode scalar value before they call it.
int Kb2EncodeUtf8(DWORD codePoint, char* out);
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength,
                               LPSTR multiByte, int multiByteLength, LPCSTR defaultChar,
                               LPBOOL usedDefaultChar);

// ---------------------------------------------------------------------------
// Modules by name. They are answered from the table of modules built into
// the layer; a name is matched without regard to case, with ".dll" added
// when it has no extension. A name not in the table fails with
// ERROR_MOD_NOT_FOUND, like a missing library.
//
// Every part of the layer that stands in for a library looked up by name
// offers it one way: a function <part>Module() in its folder gives the
// module's name and entry points, and the list of built-in modules in
// kernel32/Modules.cpp names that function. The system libraries a program
// is linked against ("kernel32.dll", "user32.dll", ...) count as loaded from
// the start; the others ("d3d9.dll", ...) after LoadLibraryA until the
// matching FreeLibrary.
typedef struct Kb2ModuleExport {
    const char* name;
    FARPROC proc;
} Kb2ModuleExport;
typedef struct Kb2BuiltInModule {
    const char* name;
    const Kb2ModuleExport* exports;
    SIZE_T count;
    BOOL loadedAtStart;
} Kb2BuiltInModule;
Kb2BuiltInModule kernel32Module();
// Adds a module, or replaces the entry points of one of that name (tests
// stand in their own libraries this way; Kb2RestoreModule puts a built-in
// module's own entry points back).
BOOL Kb2RegisterModule(LPCSTR name, const Kb2ModuleExport* exports, SIZE_T count);
BOOL Kb2RestoreModule(LPCSTR name);
HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
HMODULE WINAPI LoadLibraryW(LPCWSTR fileName);
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
BOOL WINAPI FreeLibrary(HMODULE module);

// A function pointer of any type as a module export.
template <typename F>
inline FARPROC Kb2ExportProc(F* function)
{
    return reinterpret_cast<FARPROC>(function);
}

// ---------------------------------------------------------------------------
// Memory blocks
#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define LMEM_FIXED 0x0000u
#define LMEM_MOVEABLE 0x0002u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID WINAPI GlobalLock(HGLOBAL memory);
BOOL WINAPI GlobalUnlock(HGLOBAL memory);
SIZE_T WINAPI GlobalSize(HGLOBAL memory);
HGLOBAL WINAPI GlobalFree(HGLOBAL memory);
HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes);
LPVOID WINAPI LocalLock(HLOCAL memory);
BOOL WINAPI LocalUnlock(HLOCAL memory);
HLOCAL WINAPI LocalFree(HLOCAL memory);

// Drive types: a letter the CD layer maps is a CD drive (DRIVE_CDROM);
// every other root is unknown here (DRIVE_NO_ROOT_DIR).
#define DRIVE_UNKNOWN 0u
#define DRIVE_NO_ROOT_DIR 1u
#define DRIVE_CDROM 5u
UINT WINAPI GetDriveTypeA(LPCSTR rootPath);

// SCSI pass-through to a CD drive opened as "\\.\X:" (CreateFileA). The
// command's data is read into DataBuffer; ScsiStatus is 0 (good) or 2
// (check condition).
typedef unsigned char UCHAR;
#define IOCTL_SCSI_PASS_THROUGH_DIRECT 0x0004D014u
#define SCSI_IOCTL_DATA_OUT 0
#define SCSI_IOCTL_DATA_IN 1
#define SCSI_IOCTL_DATA_UNSPECIFIED 2
typedef struct _SCSI_PASS_THROUGH_DIRECT {
    USHORT Length;
    UCHAR ScsiStatus;
    UCHAR PathId;
    UCHAR TargetId;
    UCHAR Lun;
    UCHAR CdbLength;
    UCHAR SenseInfoLength;
    UCHAR DataIn;
    ULONG DataTransferLength;
    ULONG TimeOutValue;
    PVOID DataBuffer;
    ULONG SenseInfoOffset;
    UCHAR Cdb[16];
} SCSI_PASS_THROUGH_DIRECT;
BOOL WINAPI DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                            LPDWORD returned, LPOVERLAPPED overlapped);
