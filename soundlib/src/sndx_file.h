// One file abstraction for every reader of the library: a disk file, a
// memory block, user callbacks, or a disk file read through a 2048-byte
// buffer, optionally limited to a window of the data.
#pragma once

#include <cstdio>

enum {
    SNDX_FILE_DISK = 0,
    SNDX_FILE_MEMORY = 1,
    SNDX_FILE_USER = 2,
    SNDX_FILE_BUFFERED = 3,
    SNDX_FILE_KINDMASK = 0xF,
    SNDX_FILE_SWAP = 0x10  // reverse the bytes of 2- and 4-byte items (big-endian data)
};

constexpr int SNDX_FILE_BUFFERSIZE = 2048;

typedef void* (*SNDX_FILE_OPENCALLBACK)(const char* name);
typedef void (*SNDX_FILE_CLOSECALLBACK)(void* handle);
typedef int (*SNDX_FILE_READCALLBACK)(void* buffer, int size, void* handle);
typedef int (*SNDX_FILE_SEEKCALLBACK)(void* handle, int offset, int origin);
typedef int (*SNDX_FILE_TELLCALLBACK)(void* handle);

struct SNDX_FILE {
    unsigned int kind;        // kind in the low 4 bits, SNDX_FILE_SWAP
    FILE* stream;             // kinds 0 and 3
    unsigned char* memory;    // kind 1: the block; kind 3: the read buffer
    int position;             // kinds 1 and 3
    void* userhandle;         // kind 2
    int length;
    int bufferoffset;         // kind 3: file offset of the buffer's first byte
    int bufferfill;           // kind 3: bytes valid in the buffer
    int refill;               // kind 3: the buffer must be read again
    int synchronous;          // always 1
    int logicalposition;      // absolute position, advanced by every read
    int pending;              // requests still running (none are ever queued)
    int error;                // the last raw read failed
    int start;                // data begins here; seeks from the start and tells are relative to it
    int last;                 // last readable byte, -1 = no limit
};

SNDX_FILE* SNDX_File_Open(const void* nameormemory, int kind, int length);
void SNDX_File_Close(SNDX_FILE* file);
int SNDX_File_Read(void* buffer, int itemsize, int count, SNDX_FILE* file);
unsigned char SNDX_File_ReadByte(SNDX_FILE* file);
unsigned short SNDX_File_ReadWord(SNDX_FILE* file);
int SNDX_File_Seek(SNDX_FILE* file, int offset, int origin);
int SNDX_File_Tell(SNDX_FILE* file);
void SNDX_File_SetStart(SNDX_FILE* file, int offset);
void SNDX_File_SetEnd(SNDX_FILE* file, int lastbyte);

bool SNDX_File_UserCallbacksSet();
void SNDX_File_SetUserCallbacks(SNDX_FILE_OPENCALLBACK open, SNDX_FILE_CLOSECALLBACK close,
                                SNDX_FILE_READCALLBACK read, SNDX_FILE_SEEKCALLBACK seek,
                                SNDX_FILE_TELLCALLBACK tell);

// Byte readers shared by the format readers.
// The bytes from the file's current position to its end (or window end).
int SNDX_File_BytesLeft(SNDX_FILE* file);
// Reads exactly `bytes` bytes; false on a short read.
bool SNDX_File_ReadExact(SNDX_FILE* file, void* buffer, int bytes);
// Unsigned little- and big-endian numbers at a byte address.
unsigned SNDX_File_U32LE(const unsigned char* at);
unsigned SNDX_File_U16LE(const unsigned char* at);
unsigned SNDX_File_U32BE(const unsigned char* at);
unsigned SNDX_File_U16BE(const unsigned char* at);
