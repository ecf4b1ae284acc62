// Basic types, calling conventions and common constants of the system
// interfaces, as the engine's and the sound library's code uses them.
// "Wide" text is wchar_t, which is 32 bits here: wide strings hold UTF-32.
#pragma once

#include <cstdint>
#include <cstddef>

#define WINAPI
#define CALLBACK
#define APIENTRY

// BOOL is an int, so any nonzero value is true; testing against FALSE is reliable, while testing
// against TRUE is not.
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
// DWORD is fixed at 32 bits, so static_cast<DWORD>(-1) is 0xFFFFFFFF, the value returned as an
// error by SuspendThread and ResumeThread.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int INT;
typedef uint32_t UINT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORD64;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef char CHAR;
// wchar_t is 32 bits here, so one WCHAR holds any code point with no surrogate pairs.
typedef wchar_t WCHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef wchar_t* LPWSTR;
typedef const wchar_t* LPCWSTR;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BOOL* LPBOOL;
typedef BYTE* LPBYTE;
typedef const BYTE* LPCBYTE;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
// Handles are opaque pointers; the kernel layer maps them to its objects or compares them with
// fixed values such as the pseudo handle.
typedef void* HANDLE;
typedef HANDLE* LPHANDLE;
typedef void* HINSTANCE;
typedef void* HMODULE;
typedef void* HWND;
typedef void* HGLOBAL;
typedef void* HLOCAL;
typedef int HFILE;
// LPARAM, WPARAM and LRESULT are pointer-sized, so a pointer can travel in them.
typedef intptr_t LPARAM;
typedef uintptr_t WPARAM;
typedef intptr_t LRESULT;
// Any exported function; cast to its real type before calling (a cast from
// this type to any function pointer type is warning-free).
typedef void (*FARPROC)();

// Both structs overlay the same 8 bytes as QuadPart; LowPart comes first, so on a little-endian
// machine it is QuadPart's low 32 bits.
typedef union _LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER;
typedef LARGE_INTEGER* PLARGE_INTEGER;

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// The full 64-bit value is (dwHighDateTime << 32) | dwLowDateTime.
typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *LPFILETIME;

#ifndef TRUE
// The #ifndef guard keeps these definitions from clashing with another header that already defines
// TRUE or FALSE.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// This sets the length of cFileName in WIN32_FIND_DATAW.
#define MAX_PATH 260
// All bits are set, the same value as static_cast<DWORD>(-1).
#define INFINITE 0xFFFFFFFFu
// This value is distinct from a null handle and from the thread pseudo handle (-2).
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// Error codes (GetLastError).
#define ERROR_SUCCESS 0L
// NO_ERROR has the same value as ERROR_SUCCESS.
#define NO_ERROR 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_HANDLE_EOF 38L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_CALL_NOT_IMPLEMENTED 120L
// The text conversions set this when the output buffer is too small, and they write nothing in
// that case.
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_MORE_DATA 234L
// MultiByteToWideChar sets this when MB_ERR_INVALID_CHARS is given and the input is ill-formed.
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_NOT_OWNER 288L
#define ERROR_DIRECTORY 267L
#define ERROR_CLIPBOARD_NOT_OPEN 1418L
#define ERROR_BADKEY 1010L
#define ERROR_CANTOPEN 1011L
#define ERROR_CANTREAD 1012L
#define ERROR_CANTWRITE 1013L
