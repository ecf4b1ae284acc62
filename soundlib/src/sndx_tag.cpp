/*
 * Builds lists of tags and reads them from audio files. Each tag is one allocation made by NewTag.
 * The first node of a list keeps the list's last node and its byte total, and Append,
 * SNDX_Tag_Remove and the rollback in SNDX_Tag_AddVorbisComments keep both up to date. The readers
 * for ID3v1, ID3v2 (from its header or its footer), Windows Media content and extended content
 * descriptions, and Vorbis comments all add through AddFromFile or Fits, which drop any tag that
 * would take the list past SNDX_TAG_MOSTFILEBYTES. SNDX_Tag_ReadAllEx scans the file's end, then
 * its start, then a Windows Media header, and the UTF-16 conversion serves both the Windows Media
 * readers and SNDX_Tag_Text.
 */
#include "soundlib/src/sndx_tag.h"

#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_format.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_string.h"
#include "soundlib/src/sndx_system.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Frames larger than this are skipped, not read.
constexpr int ID3V2_MAXFRAME = 1048575;
// Byte size of the UTF-8 buffers Windows Media texts are converted into; longer text is cut at a
// whole code point.
constexpr int ASF_MAXTEXT = 4096;

// 16-byte object identifiers compared with memcmp: the one that must open the file and the two
// objects whose texts become tags.
const unsigned char ASF_HEADER[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                      0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const unsigned char ASF_CONTENT[16] = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                       0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const unsigned char ASF_EXTENDED[16] = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                        0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};

unsigned long long U64LE(const unsigned char* at)
{
    return SNDX_File_U32LE(at) | ((unsigned long long)SNDX_File_U32LE(at + 4) << 32);
}

// Each byte gives its low 7 bits, most significant first; for example 00 00 02 01 gives (2 << 7) |
// 1 = 257, and the largest result is 0x0FFFFFFF.
int SyncSafe(const unsigned char* b)
{
    return ((b[0] & 0x7F) << 21) | ((b[1] & 0x7F) << 14) | ((b[2] & 0x7F) << 7) | (b[3] & 0x7F);
}

// The position returned by seeking to the end (origin 2) serves as the file's size, and the
// earlier position is restored afterwards.
int FileEnd(SNDX_FILE* file)
{
    const int here = SNDX_File_Tell(file);
    const int end = SNDX_File_Seek(file, 0, 2);
    SNDX_File_Seek(file, here, 0);
    return end;
}

// Appends one code point as UTF-8; false when it does not fit.
bool PutUtf8(unsigned cp, char* out, int size, int& at)
{
    char bytes[4];
    int n;
    if (cp < 0x80) {
        bytes[0] = (char)cp;
        n = 1;
    } else if (cp < 0x800) {
        bytes[0] = (char)(0xC0 | (cp >> 6));
        bytes[1] = (char)(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        bytes[0] = (char)(0xE0 | (cp >> 12));
        bytes[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
        bytes[2] = (char)(0x80 | (cp & 0x3F));
        n = 3;
    } else {
        bytes[0] = (char)(0xF0 | (cp >> 18));
        bytes[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
        bytes[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
        bytes[3] = (char)(0x80 | (cp & 0x3F));
        n = 4;
    }
    // One byte is always kept free for the terminator, and a character is written whole or not at
    // all: with size 8 and at 6, a 2-byte character needs 8 > 7 and is refused.
    if (at + n > size - 1)
        return false;
    memcpy(out + at, bytes, (size_t)n);
    at += n;
    return true;
}

// UTF-16 text (little- or big-endian) to UTF-8; stops at a zero unit.
int Utf16ToUtf8(const unsigned char* in, int bytes, bool bigendian, char* out, int size)
{
    int at = 0;
    for (int i = 0; i + 1 < bytes; i += 2) {
        unsigned unit = bigendian ? (unsigned)((in[i] << 8) | in[i + 1]) : (unsigned)(in[i] | (in[i + 1] << 8));
        if (unit == 0)
            break;
        unsigned cp = unit;
        // A high surrogate followed by a low one forms one code point, for example D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate, including a high
        // surrogate in the last unit, becomes U+FFFD, and an odd trailing byte is ignored.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes) {
            const unsigned low = bigendian ? (unsigned)((in[i + 2] << 8) | in[i + 3])
                                           : (unsigned)(in[i + 2] | (in[i + 3] << 8));
            if (low >= 0xDC00 && low < 0xE000) {
                cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                cp = 0xFFFD;
            }
        } else if (unit >= 0xD800 && unit < 0xE000) {
            cp = 0xFFFD;
        }
        if (!PutUtf8(cp, out, size, at))
            break;
    }
    out[at] = 0;
    return at;
}

// What a node of a name and a value of these lengths holds of the process:
// its allocation, the library allocator's header in front of it and the C
// library's size word, rounded up to the C library's steps of 16 bytes, or
// for a large block, which the C library may map apart, to whole pages.
size_t NodeBytes(size_t namelength, size_t valuelength)
{
    // The 21 extra bytes match NewTag's allocation. Worked sizes: asked 100 gives (100 + 8 + 15) /
    // 16 * 16 = 112; asked 10 gives the 32-byte minimum; asked 131072 gives 33 pages, 135168.
    const size_t asked = sizeof(SNDX_TAG) + namelength + valuelength + 21 + sizeof(SNDX_MEMHEADER);
    if (asked >= 128 * 1024)
        return (asked + 16 + 4095) / 4096 * 4096;
    const size_t held = (asked + 8 + 15) / 16 * 16;
    return held < 32 ? 32 : held;
}

size_t NodeBytes(const SNDX_TAG* tag)
{
    // The name's length comes from the layout: the value starts one byte past the name's
    // terminator.
    return NodeBytes((size_t)((const char*)tag->value - tag->name - 1), tag->valuelength);
}

// A node of the name's first `namelength` bytes and the value; null
// without the memory (error 12).
SNDX_TAG* NewTag(int type, const char* name, size_t namelength, const void* value, unsigned length)
{
    // The bound keeps the whole allocation within int range; the refusal reports the same memory
    // error as a failed allocation.
    if (namelength + length > (size_t)INT_MAX - sizeof(SNDX_TAG) - 21) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return nullptr;
    }
    SNDX_TAG* tag = (SNDX_TAG*)SNDX_CALLOC(sizeof(SNDX_TAG) + namelength + length + 21);
    if (!tag) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return nullptr;
    }
    tag->type = type;
    tag->name = (char*)(tag + 1);
    memcpy(tag->name, name, namelength);
    tag->name[namelength] = 0;
    tag->value = tag->name + namelength + 1;
    if (length)
        memcpy(tag->value, value, length);
    tag->valuelength = length;
    return tag;
}

// Saturates at UINT_MAX, so listbytes never wraps.
unsigned SumBytes(size_t bytes, size_t more)
{
    return bytes + more < UINT_MAX ? (unsigned)(bytes + more) : UINT_MAX;
}

// Only the first node's last and listbytes are kept current, so appending costs the same however
// long the list is; these two fields of later nodes are never read.
void Append(SNDX_TAG** list, SNDX_TAG* tag)
{
    SNDX_TAG* first = *list;
    if (!first) {
        tag->last = tag;
        tag->listbytes = SumBytes(0, NodeBytes(tag));
        *list = tag;
        return;
    }
    first->last->next = tag;
    first->last = tag;
    first->listbytes = SumBytes(first->listbytes, NodeBytes(tag));
}

// Whether a tag read from a file fits in the list (a missing list is the
// adding's error).
bool Fits(SNDX_TAG* const* list, size_t namelength, size_t valuelength)
{
    // Compares the list's counted bytes plus the new node's against SNDX_TAG_MOSTFILEBYTES.
    return !list || SNDX_Tag_Bytes(*list) + NodeBytes(namelength, valuelength) <= SNDX_TAG_MOSTFILEBYTES;
}

// A tag read from a file, appended while the list stays within
// SNDX_TAG_MOSTFILEBYTES and otherwise left out (which is no failure).
bool AddFromFile(int type, const char* name, const void* value, unsigned length, SNDX_TAG** list)
{
    const size_t namelength = strlen(name);
    if (!Fits(list, namelength, length))
        return true;
    return SNDX_Tag_Add(type, name, value, length, list);
}

// Reads a fixed-width field that stops at its first zero or at maxlength; an empty field adds
// nothing. The stored length counts the terminator, and callers pass at most 30, which fits
// value[64].
bool AddText(int type, const char* name, const char* text, int maxlength, SNDX_TAG** list)
{
    int n = 0;
    while (n < maxlength && text[n])
        n++;
    if (n == 0)
        return true;
    char value[64];
    memcpy(value, text, (size_t)n);
    value[n] = 0;
    return AddFromFile(type, name, value, (unsigned)n + 1, list);
}

// out must hold ASF_MAXTEXT bytes; exactly `bytes` bytes are read and converted as little-endian
// UTF-16, and zero bytes leave out empty.
bool ReadUtf16Text(SNDX_FILE* file, int bytes, char* out)
{
    out[0] = 0;
    if (bytes <= 0)
        return true;
    unsigned char* raw = (unsigned char*)SNDX_CALLOC(bytes);
    if (!raw) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    const bool ok = SNDX_File_ReadExact(file, raw, bytes);
    if (ok)
        Utf16ToUtf8(raw, bytes, false, out, ASF_MAXTEXT);
    SNDX_MEMFREE(raw);
    if (!ok)
        SNDX_SetError(SNDX_ERR_FILE_BAD);
    return ok;
}

// Five 16-bit byte lengths come first, then the five strings in the order of names[]. Each string
// is checked against the object's end before it is read, and empty strings add no tag.
bool ReadAsfContent(SNDX_FILE* file, long long end, SNDX_TAG** list)
{
    static const char* const names[5] = {"TITLE", "AUTHOR", "COPYRIGHT", "DESCRIPTION", "RATING"};
    unsigned char lengths[10];
    if (!SNDX_File_ReadExact(file, lengths, 10)) {
        SNDX_SetError(SNDX_ERR_FILE_BAD);
        return false;
    }
    char text[ASF_MAXTEXT];
    for (int i = 0; i < 5; i++) {
        const int length = (int)SNDX_File_U16LE(lengths + i * 2);
        if (SNDX_File_Tell(file) + (long long)length > end) {
            SNDX_SetError(SNDX_ERR_FILE_BAD);
            return false;
        }
        if (!ReadUtf16Text(file, length, text))
            return false;
        if (length != 0 && !AddFromFile(SNDX_TAGTYPE_ASF, names[i], text, (unsigned)strlen(text) + 1, list))
            return false;
    }
    return true;
}

// A 16-bit descriptor count, then for each descriptor a name length, the name, a value type, a
// value length and the value. Type 0 values are converted to UTF-8 text and other types are kept
// as raw bytes. A short read of a descriptor's first word ends the loop with true.
bool ReadAsfExtended(SNDX_FILE* file, long long end, SNDX_TAG** list)
{
    const int count = SNDX_File_ReadWord(file);
    char name[ASF_MAXTEXT];
    for (int i = 0; i < count; i++) {
        unsigned char head[2];
        if (!SNDX_File_ReadExact(file, head, 2))
            break;
        const int namelength = (int)SNDX_File_U16LE(head);
        // The 4 added bytes reserve room for the type and length words that follow the name.
        if (SNDX_File_Tell(file) + (long long)namelength + 4 > end || !ReadUtf16Text(file, namelength, name)) {
            SNDX_SetError(SNDX_ERR_FILE_BAD);
            return false;
        }
        unsigned char typelength[4];
        if (!SNDX_File_ReadExact(file, typelength, 4)) {
            SNDX_SetError(SNDX_ERR_FILE_BAD);
            return false;
        }
        const int type = (int)SNDX_File_U16LE(typelength);
        const int length = (int)SNDX_File_U16LE(typelength + 2);
        if (SNDX_File_Tell(file) + (long long)length > end) {
            SNDX_SetError(SNDX_ERR_FILE_BAD);
            return false;
        }
        bool added;
        if (type == 0) {
            char text[ASF_MAXTEXT];
            if (!ReadUtf16Text(file, length, text))
                return false;
            added = AddFromFile(SNDX_TAGTYPE_ASF, name, text, (unsigned)strlen(text) + 1, list);
        } else {
            // At least one byte is allocated, so a zero-length value still gets a buffer.
            unsigned char* raw = (unsigned char*)SNDX_CALLOC(length > 0 ? length : 1);
            if (!raw) {
                SNDX_SetError(SNDX_ERR_MEMORY);
                return false;
            }
            added = SNDX_File_ReadExact(file, raw, length)
                    && AddFromFile(SNDX_TAGTYPE_ASF, name, raw, (unsigned)length, list);
            SNDX_MEMFREE(raw);
        }
        if (!added)
            return false;
    }
    return true;
}

}  // namespace

// Applies no size bound; value may be null only when length is 0.
bool SNDX_Tag_Add(int type, const char* name, const void* value, unsigned length, SNDX_TAG** list)
{
    if (!name || !list || (!value && length)) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    SNDX_TAG* tag = NewTag(type, name, strlen(name), value, length);
    if (!tag)
        return false;
    Append(list, tag);
    return true;
}

// Walking through a pointer to the link lets removing the first node update *list. last and
// listbytes are rebuilt from the surviving nodes and stored in the current first node, since the
// old first node may have been freed. The name comparison is case-sensitive.
void SNDX_Tag_Remove(SNDX_TAG** list, int type, const char* name)
{
    if (!list || !*list || !name)
        return;
    unsigned bytes = 0;
    SNDX_TAG* last = nullptr;
    SNDX_TAG** link = list;
    while (*link) {
        SNDX_TAG* tag = *link;
        if (tag->type == type && strcmp(tag->name, name) == 0) {
            *link = tag->next;
            SNDX_MEMFREE(tag);
        } else {
            bytes = SumBytes(bytes, NodeBytes(tag));
            last = tag;
            link = &tag->next;
        }
    }
    if (*list) {
        (*list)->last = last;
        (*list)->listbytes = bytes;
    }
}

size_t SNDX_Tag_Bytes(const SNDX_TAG* list)
{
    return list ? list->listbytes : 0;
}

const SNDX_TAG* SNDX_Tag_FindNode(const SNDX_TAG* list, const char* name, int type)
{
    if (!name)
        return nullptr;
    // The name matches in any case, and the first match in list order wins.
    for (const SNDX_TAG* tag = list; tag; tag = tag->next)
        if ((type == SNDX_TAGTYPE_ANY || tag->type == type) && SNDX_String_CompareNoCase(tag->name, name) == 0)
            return tag;
    return nullptr;
}

// *value points into the node and stays valid until the node is freed.
bool SNDX_Tag_Find(SNDX_TAG* list, const char* name, int type, void** value, unsigned* length)
{
    const SNDX_TAG* tag = SNDX_Tag_FindNode(list, name, type);
    if (!tag)
        return false;
    if (value)
        *value = tag->value;
    if (length)
        *length = tag->valuelength;
    return true;
}

bool SNDX_Tag_FreeList(SNDX_TAG** list)
{
    // An empty list counts as an invalid parameter here, while SNDX_Tag_Remove quietly accepts
    // one.
    if (!list || !*list) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    SNDX_TAG* tag = *list;
    while (tag) {
        SNDX_TAG* next = tag->next;
        SNDX_MEMFREE(tag);
        tag = next;
    }
    *list = nullptr;
    return true;
}

void SNDX_Tag_Text(const SNDX_TAG* tag, char* out, int size)
{
    if (!out || size <= 0)
        return;
    out[0] = 0;
    if (!tag || !tag->value)
        return;
    const unsigned char* v = (const unsigned char*)tag->value;
    int length = (int)tag->valuelength;
    // In ID3v2 text frames (ids starting with 'T') the first byte gives the encoding: 1 is UTF-16
    // with a byte order mark, 2 is big-endian UTF-16, 0 is Latin-1. Any other encoding falls
    // through to the plain copy, minus the encoding byte.
    if (tag->type == SNDX_TAGTYPE_ID3V2 && tag->name[0] == 'T' && length >= 1) {
        const int encoding = v[0];
        v++;
        length--;
        if (encoding == 1 || encoding == 2) {
            bool bigendian = encoding == 2;
            if (length >= 2 && ((v[0] == 0xFF && v[1] == 0xFE) || (v[0] == 0xFE && v[1] == 0xFF))) {
                // FE FF marks big-endian text and FF FE little-endian; the mark overrides what the
                // encoding byte implied.
                bigendian = v[0] == 0xFE;
                v += 2;
                length -= 2;
            }
            Utf16ToUtf8(v, length, bigendian, out, size);
            return;
        }
        if (encoding == 0) {
            int at = 0;
            // Each Latin-1 byte is its own code point, so 0xE9 becomes the two UTF-8 bytes C3 A9.
            for (int i = 0; i < length && v[i]; i++)
                if (!PutUtf8(v[i], out, size, at))
                    break;
            out[at] = 0;
            return;
        }
    }
    int n = 0;
    // The plain copy stops at the first zero, at the value's length, or at size - 1 bytes.
    while (n < length && n < size - 1 && v[n])
        n++;
    memcpy(out, v, (size_t)n);
    out[n] = 0;
}

bool SNDX_Tag_ReadID3v1(SNDX_FILE* file, SNDX_TAG** list)
{
    // The 125 bytes after "TAG" are title, artist and album (30 bytes each, at 0, 30 and 60), year
    // (4 bytes at 90), comment (30 bytes at 94) and genre (1 byte at 124).
    unsigned char record[125];
    if (!SNDX_File_ReadExact(file, record, 125)) {
        SNDX_SetError(SNDX_ERR_FILE_BAD);
        return false;
    }
    const char* text = (const char*)record;
    if (!AddText(SNDX_TAGTYPE_ID3V1, "TITLE", text, 30, list) || !AddText(SNDX_TAGTYPE_ID3V1, "ARTIST", text + 30, 30, list)
        || !AddText(SNDX_TAGTYPE_ID3V1, "ALBUM", text + 60, 30, list)
        || !AddText(SNDX_TAGTYPE_ID3V1, "YEAR", text + 90, 4, list)
        || !AddText(SNDX_TAGTYPE_ID3V1, "COMMENT", text + 94, 30, list))
        return false;
    char number[16];
    // ID3v1.1: a zero at comment byte 28 and a track number at byte 29.
    if (record[94 + 28] == 0 && record[94 + 29] != 0) {
        snprintf(number, sizeof(number), "%d", record[94 + 29]);
        if (!AddFromFile(SNDX_TAGTYPE_ID3V1, "TRACK", number, (unsigned)strlen(number) + 1, list))
            return false;
    }
    // The genre is always added as a decimal number, even when it is 0.
    snprintf(number, sizeof(number), "%d", record[124]);
    return AddFromFile(SNDX_TAGTYPE_ID3V1, "GENRE", number, (unsigned)strlen(number) + 1, list);
}

bool SNDX_Tag_ReadID3v2(SNDX_FILE* file, SNDX_TAG** list)
{
    // The 3 bytes of "ID3" were already read, so the tag starts 3 bytes back.
    const int start = SNDX_File_Tell(file) - 3;
    unsigned char head[7];
    if (!SNDX_File_ReadExact(file, head, 7)) {
        SNDX_SetError(SNDX_ERR_FILE_BAD);
        return false;
    }
    const int version = head[0];
    const int size = SyncSafe(head + 3);
    // head[3..6] holds the size of the frames and padding. total adds the 10-byte header, and flag
    // 0x10 adds a 10-byte footer to end: with size 1000, start 0 and a footer, total is 1010 and
    // end is 1020.
    const long long total = (long long)size + 10;
    long long end = start + total + ((head[2] & 0x10) ? 10 : 0);
    // Version 2 frame headers are 6 bytes (3-byte id, 24-bit size); later versions use 10 bytes
    // (4-byte id, 32-bit size, 2 flag bytes).
    const int headersize = version < 3 ? 6 : 10;
    long long consumed = 10;
    bool ok = true;
    while (consumed + headersize <= total) {
        unsigned char frame[10];
        if (!SNDX_File_ReadExact(file, frame, headersize)) {
            SNDX_SetError(SNDX_ERR_FILE_BAD);
            ok = false;
            break;
        }
        char id[5] = {0, 0, 0, 0, 0};
        int framesize;
        if (version < 3) {
            memcpy(id, frame, 3);
            framesize = (frame[3] << 16) | (frame[4] << 8) | frame[5];
        } else {
            memcpy(id, frame, 4);
            // Version 4 writes frame sizes in the same 7-bit form as the tag size.
            framesize = version >= 4 ? SyncSafe(frame + 4) : (int)SNDX_File_U32BE(frame + 4);
        }
        if (id[0] == 0)
            break;  // padding: no frames follow
        consumed += headersize;
        const long long left = total - consumed;
        // A frame is kept only if its size is in 1..ID3V2_MAXFRAME and within what remains of the
        // tag, and its id bytes are zero or in 32..127.
        bool valid = framesize >= 1 && framesize <= ID3V2_MAXFRAME && framesize <= left;
        const int idlength = version < 3 ? 3 : 4;
        for (int i = 0; i < idlength && valid; i++) {
            const unsigned char c = (unsigned char)id[i];
            if (c != 0 && (c < 32 || c > 127))
                valid = false;
        }
        // A rejected frame is skipped by seeking, so the position stays in step with consumed; a
        // size running past the tag stops the loop.
        if (!valid || !Fits(list, strlen(id), (size_t)framesize)) {
            if (framesize < 0 || framesize > left)
                break;
            SNDX_File_Seek(file, framesize, 1);
            consumed += framesize;
            continue;
        }
        unsigned char* body = (unsigned char*)SNDX_CALLOC(framesize);
        if (!body) {
            SNDX_SetError(SNDX_ERR_MEMORY);
            ok = false;
            break;
        }
        if (SNDX_File_ReadExact(file, body, framesize)
            && !AddFromFile(SNDX_TAGTYPE_ID3V2, id, body, (unsigned)framesize, list)) {
            SNDX_MEMFREE(body);
            ok = false;
            break;
        }
        SNDX_MEMFREE(body);
        consumed += framesize;
    }
    // The seek takes an int, so end is clamped to int range; the file is left at the tag's end
    // however the loop finished.
    if (end > 0x7FFFFFFF)
        end = 0x7FFFFFFF;
    SNDX_File_Seek(file, (int)end, 0);
    return ok;
}

bool SNDX_Tag_ReadID3v2Footer(SNDX_FILE* file, SNDX_TAG** list)
{
    // The footer's "3DI" was already read, so the footer starts 3 bytes back.
    const int footer = SNDX_File_Tell(file) - 3;
    unsigned char head[7];
    if (!SNDX_File_ReadExact(file, head, 7)) {
        SNDX_SetError(SNDX_ERR_FILE_BAD);
        return false;
    }
    // The tag starts its header (10 bytes) and its size before the footer: a footer at 1010 with
    // size 1000 gives start 0.
    const long long start = (long long)footer - 10 - SyncSafe(head + 3);
    if (start < 0) {
        SNDX_SetError(SNDX_ERR_FILE_BAD);
        return false;
    }
    // Positioned just past the header's "ID3", as SNDX_Tag_ReadID3v2 expects.
    SNDX_File_Seek(file, (int)start + 3, 0);
    const bool ok = SNDX_Tag_ReadID3v2(file, list);
    // Leaving the file at the tag's first byte lets the caller look for more tags before it.
    SNDX_File_Seek(file, (int)start, 0);
    return ok;
}

bool SNDX_Tag_ReadASF(SNDX_FILE* file, SNDX_TAG** list)
{
    SNDX_File_Seek(file, 0, 0);
    unsigned char head[30];
    if (!SNDX_File_ReadExact(file, head, 30) || memcmp(head, ASF_HEADER, 16) != 0) {
        SNDX_SetError(SNDX_ERR_FILE_BAD);
        return false;
    }
    // The header's 30 bytes are the identifier, a 64-bit size, a 32-bit object count and two bytes
    // the code does not read; the region searched ends at the lesser of that size and the file's
    // size.
    const unsigned long long size = U64LE(head + 16);
    const unsigned count = SNDX_File_U32LE(head + 24);
    long long end = FileEnd(file);
    if (size < (unsigned long long)end)
        end = (long long)size;
    long long at = 30;
    for (unsigned i = 0; i < count && at + 24 <= end; i++) {
        // Seeking to each object's start makes it harmless when a reader stops before the object's
        // end.
        SNDX_File_Seek(file, (int)at, 0);
        unsigned char object[24];
        if (!SNDX_File_ReadExact(file, object, 24))
            break;
        const unsigned long long objectsize = U64LE(object + 16);
        // An object smaller than its own 24-byte header, or one running past the region, ends the
        // scan.
        if (objectsize < 24 || objectsize > (unsigned long long)(end - at))
            break;
        const long long objectend = at + (long long)objectsize;
        if (memcmp(object, ASF_CONTENT, 16) == 0) {
            if (!ReadAsfContent(file, objectend, list))
                return false;
        } else if (memcmp(object, ASF_EXTENDED, 16) == 0) {
            if (!ReadAsfExtended(file, objectend, list))
                return false;
        }
        at = objectend;
    }
    return true;
}

bool SNDX_Tag_AddVorbisComments(char** comments, const int* lengths, int count, SNDX_TAG** list)
{
    if (!list) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    // Without arrays, the result is true only for a count of 0 or less.
    if (!comments || !lengths)
        return count <= 0;
    // The old last node and byte total are kept so a failure can cut the list back to them.
    SNDX_TAG* const before = *list ? (*list)->last : nullptr;
    const unsigned beforebytes = *list ? (*list)->listbytes : 0;
    for (int i = 0; i < count; i++) {
        const char* text = comments[i];
        const int length = lengths[i];
        if (!text || length <= 0)
            continue;
        // Entries that are null, empty, or have no '=' are skipped.
        const char* equals = (const char*)memchr(text, '=', (size_t)length);
        if (!equals)
            continue;
        // The name ends at its first zero byte, and at 255 bytes.
        const size_t namelength = strnlen(text, equals - text < 255 ? (size_t)(equals - text) : 255);
        // The value keeps its terminator, which its length counts.
        const unsigned valuelength = (unsigned)(length - (equals - text) - 1) + 1;
        if (!Fits(list, namelength, valuelength))
            continue;
        SNDX_TAG* tag = NewTag(SNDX_TAGTYPE_VORBISCOMMENT, text, namelength, equals + 1, valuelength - 1);
        if (!tag) {
            // The list as it was: the tags added here are freed.
            SNDX_TAG* added = before ? before->next : *list;
            if (before) {
                before->next = nullptr;
                (*list)->last = before;
                (*list)->listbytes = beforebytes;
            } else {
                *list = nullptr;
            }
            if (added)
                SNDX_Tag_FreeList(&added);
            return false;
        }
        // Setting the length before Append makes the listbytes counted agree with what Fits
        // checked, and the length now counts the zero after the copied value.
        tag->valuelength = valuelength;
        Append(list, tag);
    }
    return true;
}

bool SNDX_Tag_ReadAll(SNDX_FILE* file, SNDX_TAG** list)
{
    return SNDX_Tag_ReadAllEx(file, list, nullptr);
}

bool SNDX_Tag_ReadAllEx(SNDX_FILE* file, SNDX_TAG** list, int* audioend)
{
    if (!file || !list) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    bool ok = true;
    unsigned char magic[16];

    // 1. From the end: ID3v1 records, and ID3v2 tags that carry a footer.
    int mark = SNDX_File_Seek(file, 0, 2);
    for (;;) {
        if (mark >= 128) {
            SNDX_File_Seek(file, mark - 128, 0);
            // An ID3v1 record takes the last 128 bytes before mark and starts with "TAG".
            if (SNDX_File_ReadExact(file, magic, 3) && memcmp(magic, "TAG", 3) == 0) {
                if (!SNDX_Tag_ReadID3v1(file, list)) {
                    ok = false;
                    break;
                }
                mark -= 128;
                if (mark < 129)
                    break;
                continue;
            }
        }
        if (mark >= 10) {
            // A footer takes the last 10 bytes before mark and starts with "3DI".
            SNDX_File_Seek(file, mark - 10, 0);
            if (SNDX_File_ReadExact(file, magic, 3) && memcmp(magic, "3DI", 3) == 0) {
                if (!SNDX_Tag_ReadID3v2Footer(file, list)) {
                    ok = false;
                    break;
                }
                const int first = SNDX_File_Tell(file);
                // If the footed tag does not start before mark, the scan stops, so a bad size
                // cannot loop forever.
                if (first >= mark)
                    break;
                mark = first;
                continue;
            }
        }
        break;
    }
    if (audioend)
        *audioend = mark;

    // 2. From the start: ID3v1 records and ID3v2 tags in front of the audio.
    int start = 0;
    SNDX_File_Seek(file, 0, 0);
    // 16 bytes are read so the same buffer can also be checked against the Windows Media
    // identifier.
    int got = SNDX_File_Read(magic, 1, 16, file);
    while (ok && got >= 3 && (memcmp(magic, "TAG", 3) == 0 || memcmp(magic, "ID3", 3) == 0)) {
        // The readers expect the position just past the 3 magic bytes.
        SNDX_File_Seek(file, start + 3, 0);
        const bool v1 = magic[0] == 'T';
        if (!(v1 ? SNDX_Tag_ReadID3v1(file, list) : SNDX_Tag_ReadID3v2(file, list))) {
            ok = false;
            break;
        }
        const int next = SNDX_File_Tell(file);
        // A tag that does not move the position forward ends the scan.
        if (next <= start)
            break;
        start = next;
        got = SNDX_File_Read(magic, 1, 16, file);
    }

    // 3. A Windows Media header.
    if (ok && start == 0 && got == 16 && memcmp(magic, ASF_HEADER, 16) == 0)
        ok = SNDX_Tag_ReadASF(file, list);
    // SNDX_Tag_ReadASF moves the file, so the position after the leading tags is set again here.
    SNDX_File_Seek(file, start, 0);
    return ok;
}

bool SNDX_Tag_SkipID3v2(SNDX_FILE* file)
{
    if (!file)
        return false;
    // start is always the first byte after the tags skipped so far, and the file goes back there
    // on every exit.
    int start = SNDX_File_Tell(file);
    for (;;) {
        unsigned char head[10];
        const int got = SNDX_File_Read(head, 1, 3, file);
        // Fewer than 3 bytes, including a file that ends right after its tags, counts as a bad
        // file.
        if (got < 3) {
            SNDX_File_Seek(file, start, 0);
            SNDX_SetError(SNDX_ERR_FILE_BAD);
            return false;
        }
        if (memcmp(head, "ID3", 3) == 0) {
            if (!SNDX_File_ReadExact(file, head + 3, 7)) {
                SNDX_File_Seek(file, start, 0);
                SNDX_SetError(SNDX_ERR_FILE_BAD);
                return false;
            }
            // head[5] holds the flags and head[6..9] the size; flag 0x10 adds a 10-byte footer, so
            // size 1000 with a footer moves start forward by 1020.
            long long next = (long long)start + 10 + SyncSafe(head + 6) + ((head[5] & 0x10) ? 10 : 0);
            if (next > 0x7FFFFFFF)
                next = 0x7FFFFFFF;
            start = SNDX_File_Seek(file, (int)next, 0);
        } else if (memcmp(head, "TAG", 3) == 0) {
            start = SNDX_File_Seek(file, start + 128, 0);
        } else {
            SNDX_File_Seek(file, start, 0);
            return true;
        }
    }
}
