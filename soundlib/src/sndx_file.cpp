/*
 * Gives the library's readers one byte source over four backends: a disk file read directly, a
 * caller's memory block, five caller-supplied callbacks, or a disk file read through a
 * SNDX_FILE_BUFFERSIZE-byte buffer. Open picks the backend from the low bits of the kind and
 * records the length, and Read, Seek and Tell switch on the same bits. Reads and seeks keep
 * logicalposition as an absolute offset. The start and last fields narrow the readable data to a
 * window, and seeks and tells are measured against it. The SNDX_FILE_SWAP bit reverses the bytes
 * of 2- and 4-byte items after each read.
 */
#include "soundlib/src/sndx_file.h"

#include "platform/kernel32/kernel32.h"
#include "platform/msvcrt/msvcrt.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sndx_time.h"

#include <cstring>
#include <string>

namespace {

// Set together by SNDX_File_SetUserCallbacks; the user kind opens only when all five are non-null.
SNDX_FILE_OPENCALLBACK g_userOpen = nullptr;
SNDX_FILE_CLOSECALLBACK g_userClose = nullptr;
SNDX_FILE_READCALLBACK g_userRead = nullptr;
SNDX_FILE_SEEKCALLBACK g_userSeek = nullptr;
SNDX_FILE_TELLCALLBACK g_userTell = nullptr;

int KindOf(const SNDX_FILE* file)
{
    return (int)(file->kind & SNDX_FILE_KINDMASK);
}

// Names come as the system's file calls take them: UTF-8, "\" or "/" as
// separators, and in any case. The C runtime's wide open follows those
// rules (a name whose exact case does not exist is matched without regard
// to case), so data made on another system opens as it is named.
FILE* OpenDisk(const char* name)
{
    // With -1 as the length the count includes the terminating null, so the wide buffer below
    // holds the whole name and its terminator; zero means the conversion failed.
    const int length = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
    if (length <= 0)
        return nullptr;
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, name, -1, &wide[0], length) != length)
        return nullptr;
    // Binary mode for reading only, so no newline translation alters the data.
    return _wfopen(wide.c_str(), L"rb");
}

long DiskLength(FILE* stream)
{
    // On success the stream is left rewound to byte 0, so the first read after Open starts there;
    // -1 makes Open refuse the file.
    if (fseek(stream, 0, SEEK_END) != 0)
        return -1;
    const long length = ftell(stream);
    fseek(stream, 0, SEEK_SET);
    return length;
}

void WaitForPending(SNDX_FILE* file)
{
    // Holds the calling thread until the pending counter reaches zero, polling with
    // SNDX_Time_Sleep(10).
    while (file->pending > 0)
        SNDX_Time_Sleep(10);
}

// Copies from file->position onward and returns the bytes copied, fewer at end of file, or -1 with
// file->error set on a stream error.
int ReadBuffered(SNDX_FILE* file, unsigned char* dest, int bytes)
{
    int done = 0;
    while (done < bytes) {
        const int remaining = bytes - done;
        // Example with 2048-byte buffers: at position 0 a request for 5000 bytes reads 4096
        // straight into dest, then the next pass loads the slice at 4096 and copies the remaining
        // 904.
        if (file->position % SNDX_FILE_BUFFERSIZE == 0 && remaining >= SNDX_FILE_BUFFERSIZE) {
            // Whole buffers on a boundary go straight to the caller.
            const int direct = remaining - remaining % SNDX_FILE_BUFFERSIZE;
            if (fseek(file->stream, file->position, SEEK_SET) != 0) {
                file->error = 1;
                return -1;
            }
            const size_t got = fread(dest + done, 1, (size_t)direct, file->stream);
            if (ferror(file->stream)) {
                file->error = 1;
                return -1;
            }
            done += (int)got;
            file->position += (int)got;
            // The direct read bypassed the buffer and moved the stream, so the next buffered pass
            // must reload instead of trusting bufferoffset.
            file->refill = 1;
            // A short direct read means end of file; stop with what was read.
            if ((int)got < direct)
                break;
            continue;
        }
        // The buffer always holds one aligned slice; base is the slice containing position, e.g.
        // position 5000 gives base 4096.
        const int base = file->position - file->position % SNDX_FILE_BUFFERSIZE;
        if (file->refill || file->bufferoffset != base) {
            if (fseek(file->stream, base, SEEK_SET) != 0) {
                file->error = 1;
                return -1;
            }
            const size_t got = fread(file->memory, 1, SNDX_FILE_BUFFERSIZE, file->stream);
            if (ferror(file->stream)) {
                file->error = 1;
                return -1;
            }
            file->bufferoffset = base;
            file->bufferfill = (int)got;
            file->refill = 0;
        }
        const int offset = file->position - file->bufferoffset;
        // Zero or less at end of file, when the slice held fewer bytes than the offset reaches.
        const int available = file->bufferfill - offset;
        if (available <= 0)
            break;
        const int n = available < remaining ? available : remaining;
        memcpy(dest + done, file->memory + offset, (size_t)n);
        done += n;
        file->position += n;
    }
    return done;
}

// Reverses each whole item in place, e.g. 01 02 03 04 as a 4-byte item becomes 04 03 02 01; a
// trailing partial item and other item sizes are left as they are.
void SwapItems(unsigned char* data, int bytes, int itemsize)
{
    if (itemsize == 2) {
        for (int i = 0; i + 1 < bytes; i += 2) {
            const unsigned char t = data[i];
            data[i] = data[i + 1];
            data[i + 1] = t;
        }
    } else if (itemsize == 4) {
        for (int i = 0; i + 3 < bytes; i += 4) {
            unsigned char t = data[i];
            data[i] = data[i + 3];
            data[i + 3] = t;
            t = data[i + 1];
            data[i + 1] = data[i + 2];
            data[i + 2] = t;
        }
    }
}

}  // namespace

bool SNDX_File_UserCallbacksSet()
{
    // Open uses the open, seek and tell callbacks, and Read, Seek and Close use the others.
    return g_userOpen && g_userClose && g_userRead && g_userSeek && g_userTell;
}

void SNDX_File_SetUserCallbacks(SNDX_FILE_OPENCALLBACK open, SNDX_FILE_CLOSECALLBACK close,
                                SNDX_FILE_READCALLBACK read, SNDX_FILE_SEEKCALLBACK seek,
                                SNDX_FILE_TELLCALLBACK tell)
{
    g_userOpen = open;
    g_userClose = close;
    g_userRead = read;
    g_userSeek = seek;
    g_userTell = tell;
}

// The kind decides what nameormemory is: a UTF-8 name for the disk, buffered and user kinds, or
// the data itself for the memory kind, with length as its byte count. On failure it frees what it
// acquired and returns null.
SNDX_FILE* SNDX_File_Open(const void* nameormemory, int kind, int length)
{
    if (!nameormemory)
        return nullptr;
    SNDX_FILE* file = (SNDX_FILE*)SNDX_CALLOC(sizeof(SNDX_FILE));
    if (!file) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return nullptr;
    }
    file->kind = (unsigned)kind;
    file->synchronous = 1;
    // -1 means no window end; refill makes the first buffered read load the buffer.
    file->last = -1;
    file->refill = 1;
    switch (kind & SNDX_FILE_KINDMASK) {
    case SNDX_FILE_DISK:
    case SNDX_FILE_BUFFERED: {
        file->stream = OpenDisk((const char*)nameormemory);
        if (!file->stream)
            break;
        const long len = DiskLength(file->stream);
        // Positions and lengths are kept in int, so a file longer than 0x7FFFFFFF bytes is
        // refused.
        if (len < 0 || len > 0x7FFFFFFF) {
            fclose(file->stream);
            file->stream = nullptr;
            break;
        }
        file->length = (int)len;
        if ((kind & SNDX_FILE_KINDMASK) == SNDX_FILE_BUFFERED) {
            file->memory = (unsigned char*)SNDX_CALLOC(SNDX_FILE_BUFFERSIZE);
            if (!file->memory) {
                fclose(file->stream);
                file->stream = nullptr;
                break;
            }
        }
        return file;
    }
    case SNDX_FILE_MEMORY:
        if (length <= 0)
            break;
        // The block is borrowed, not copied: Close does not free it, so it must outlive the file.
        file->memory = (unsigned char*)nameormemory;
        file->length = length;
        return file;
    case SNDX_FILE_USER:
        if (!SNDX_File_UserCallbacksSet())
            break;
        file->userhandle = g_userOpen((const char*)nameormemory);
        if (!file->userhandle)
            break;
        // The length comes from seeking to the end and asking the position, then rewinding so
        // reading starts at byte 0.
        g_userSeek(file->userhandle, 0, SEEK_END);
        file->length = g_userTell(file->userhandle);
        g_userSeek(file->userhandle, 0, SEEK_SET);
        return file;
    default:
        break;
    }
    SNDX_MEMFREE(file);
    return nullptr;
}

void SNDX_File_Close(SNDX_FILE* file)
{
    if (!file)
        return;
    // Waits first so no request is still using the stream or handle when it closes.
    WaitForPending(file);
    switch (KindOf(file)) {
    case SNDX_FILE_DISK:
        fclose(file->stream);
        break;
    case SNDX_FILE_USER:
        if (g_userClose)
            g_userClose(file->userhandle);
        break;
    case SNDX_FILE_BUFFERED:
        fclose(file->stream);
        SNDX_MEMFREE(file->memory);
        break;
    default:
        break;
    }
    SNDX_MEMFREE(file);
}

int SNDX_File_Read(void* buffer, int itemsize, int count, SNDX_FILE* file)
{
    if (!buffer || !file)
        return -1;
    if (itemsize <= 0 || count <= 0)
        return 0;
    // Computed in 64 bits so itemsize times count cannot wrap; a product past 0x7FFFFFFF reads
    // nothing.
    const long long requested = (long long)itemsize * count;
    if (requested > 0x7FFFFFFF)
        return 0;
    WaitForPending(file);
    int current = file->logicalposition;
    // Only whole items are read inside the window. Example: last 99, position 90, 4-byte items,
    // count 5: 20 bytes would pass byte 99, so 10 are allowed, count becomes 2 and 8 bytes are
    // read.
    if (file->last >= 0 && current + requested > (long long)file->last + 1) {
        // A position already past the window reads nothing.
        const int allowed = file->last - current + 1;
        count = allowed > 0 ? allowed / itemsize : 0;
    }
    int bytes = itemsize * count;
    if (bytes <= 0)
        return 0;
    unsigned char* dest = (unsigned char*)buffer;
    int got = 0;
    switch (KindOf(file)) {
    case SNDX_FILE_DISK: {
        // The disk kind reads at the stream's own position, which Seek sets to the same target as
        // logicalposition.
        const size_t n = fread(dest, 1, (size_t)bytes, file->stream);
        if (ferror(file->stream)) {
            file->error = 1;
            return -1;
        }
        got = (int)n;
        break;
    }
    case SNDX_FILE_MEMORY: {
        // Clamped so a position at or past the end copies nothing.
        int available = file->length - file->position;
        if (available < 0)
            available = 0;
        got = bytes < available ? bytes : available;
        memcpy(dest, file->memory + file->position, (size_t)got);
        file->position += got;
        break;
    }
    case SNDX_FILE_USER:
        got = g_userRead ? g_userRead(dest, bytes, file->userhandle) : -1;
        if (got < 0) {
            file->error = 1;
            return -1;
        }
        break;
    case SNDX_FILE_BUFFERED:
        got = ReadBuffered(file, dest, bytes);
        if (got < 0)
            return -1;
        break;
    default:
        return -1;
    }
    // got may be fewer than requested; only the whole items in it are swapped.
    if (file->kind & SNDX_FILE_SWAP)
        SwapItems(dest, got, itemsize);
    // Advances by the bytes actually read, so a short read leaves the position at the true end.
    file->logicalposition += got;
    return got;
}

unsigned char SNDX_File_ReadByte(SNDX_FILE* file)
{
    unsigned char value = 0;
    // A failed or empty read leaves the value at 0, so callers cannot tell it from a 0 byte.
    SNDX_File_Read(&value, 1, 1, file);
    return value;
}

unsigned short SNDX_File_ReadWord(SNDX_FILE* file)
{
    unsigned char bytes[2] = {0, 0};
    // Read as two single bytes, which Read never swaps; the order is chosen here instead:
    // big-endian with SNDX_FILE_SWAP, little-endian without.
    SNDX_File_Read(bytes, 1, 2, file);
    if (file && (file->kind & SNDX_FILE_SWAP))
        return (unsigned short)((bytes[0] << 8) | bytes[1]);
    return (unsigned short)(bytes[0] | (bytes[1] << 8));
}

int SNDX_File_Seek(SNDX_FILE* file, int offset, int origin)
{
    if (!file)
        return -1;
    long long target;
    // Origin 0 counts from the window start, 1 from the current absolute position, 2 from the
    // window end, or from the length when no end is set.
    switch (origin) {
    case 0:
        target = (long long)file->start + offset;
        break;
    case 1:
        target = (long long)file->logicalposition + offset;
        break;
    case 2:
        target = (long long)(file->last >= 0 ? file->last + 1 : file->length) + offset;
        break;
    default:
        return -1;
    }
    // The window ends one past its last byte, where a read returns nothing.
    if (file->last >= 0 && target > (long long)file->last + 1)
        target = (long long)file->last + 1;
    // A target before byte 0 becomes 0.
    if (target < 0)
        target = 0;
    switch (KindOf(file)) {
    case SNDX_FILE_DISK:
        if (fseek(file->stream, (long)target, SEEK_SET) != 0)
            return -1;
        break;
    case SNDX_FILE_USER:
        g_userSeek(file->userhandle, (int)target, SEEK_SET);
        break;
    case SNDX_FILE_MEMORY:
    case SNDX_FILE_BUFFERED:
        // Memory and buffered kinds never move past the data's end; a buffered target outside the
        // loaded slice marks the buffer for reload.
        if (target > file->length)
            target = file->length;
        file->position = (int)target;
        if (KindOf(file) == SNDX_FILE_BUFFERED
            && !(target >= file->bufferoffset && target < file->bufferoffset + SNDX_FILE_BUFFERSIZE))
            file->refill = 1;
        break;
    default:
        return -1;
    }
    file->logicalposition = (int)target;
    // Returns the position relative to start: with start 100, Seek(file, 20, 0) reaches absolute
    // 120 and returns 20.
    return file->logicalposition - file->start;
}

int SNDX_File_Tell(SNDX_FILE* file)
{
    if (!file)
        return 0;
    // Relative to start, so it is the offset a Seek with origin 0 takes back.
    return file->logicalposition - file->start;
}

void SNDX_File_SetStart(SNDX_FILE* file, int offset)
{
    // Only records the offset; the position does not move until the next seek.
    if (file)
        file->start = offset;
}

void SNDX_File_SetEnd(SNDX_FILE* file, int lastbyte)
{
    // lastbyte is absolute and inclusive; -1 lifts the limit.
    if (file)
        file->last = lastbyte;
}

// ---------------------------------------------------------------------------
// Byte readers of the format readers

int SNDX_File_BytesLeft(SNDX_FILE* file)
{
    // Seeking to the end returns it relative to start, like the tell, and seeking back with origin
    // 0 adds start again, restoring the position.
    const int here = SNDX_File_Tell(file);
    const int end = SNDX_File_Seek(file, 0, 2);
    SNDX_File_Seek(file, here, 0);
    return end > here ? end - here : 0;
}

bool SNDX_File_ReadExact(SNDX_FILE* file, void* buffer, int bytes)
{
    // A zero or negative count succeeds without reading.
    return bytes <= 0 || SNDX_File_Read(buffer, 1, bytes, file) == bytes;
}

unsigned SNDX_File_U32LE(const unsigned char* at)
{
    // The top byte is made unsigned before shifting so a byte of 0x80 or more does not shift into
    // int's sign bit.
    return at[0] | (at[1] << 8) | (at[2] << 16) | ((unsigned)at[3] << 24);
}

unsigned SNDX_File_U16LE(const unsigned char* at)
{
    return (unsigned)(at[0] | (at[1] << 8));
}

unsigned SNDX_File_U32BE(const unsigned char* at)
{
    return ((unsigned)at[0] << 24) | (at[1] << 16) | (at[2] << 8) | at[3];
}

unsigned SNDX_File_U16BE(const unsigned char* at)
{
    return (unsigned)((at[0] << 8) | at[1]);
}
