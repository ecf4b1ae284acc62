// Tags: the descriptive texts audio files carry (ID3v1, ID3v2, Windows Media
// content descriptions, Vorbis comments), kept as a list of SNDX_TAG nodes.
#pragma once

#include <cstddef>

struct SNDX_FILE;

enum {
    SNDX_TAGTYPE_VORBISCOMMENT = 0,
    SNDX_TAGTYPE_ID3V1 = 1,
    SNDX_TAGTYPE_ID3V2 = 2,
    SNDX_TAGTYPE_ASF = 5,
    SNDX_TAGTYPE_ANY = -1
};

// The most the tags read from files (ID3v1 records, ID3v2 frames, Windows
// Media descriptions, Vorbis comments) hold in one list, counted as the
// allocator holds their nodes (SNDX_Tag_Bytes): a tag that would take the
// list past it is left out, so that a file of millions of comments or
// records costs its stream at most this much for its tags.
constexpr size_t SNDX_TAG_MOSTFILEBYTES = 4 * 1024 * 1024;

// One allocation per tag: the node, then the name and the value bytes. The
// value is always followed by one zero byte that its length does not count.
// A list is changed only here (added to, emptied, tags taken out): its
// first node keeps the list's last node, so that a tag is appended in the
// same time however long the list is, and the bytes its nodes hold.
struct SNDX_TAG {
    SNDX_TAG* next;
    int type;
    unsigned listbytes;  // in the first node only (at most UINT_MAX)
    char* name;
    void* value;
    unsigned valuelength;
    SNDX_TAG* last;      // in the first node only
};

// Reads every tag of the file: ID3v1 records and footed ID3v2 tags from the
// end, ID3v1/ID3v2 tags from the start, a Windows Media header. Leaves the
// file at the first byte after the leading tags. *audioend (when given) gets
// the first byte of the trailing tags (the file's end when there are none).
bool SNDX_Tag_ReadAll(SNDX_FILE* file, SNDX_TAG** list);
bool SNDX_Tag_ReadAllEx(SNDX_FILE* file, SNDX_TAG** list, int* audioend);
// The file is just after "TAG".
bool SNDX_Tag_ReadID3v1(SNDX_FILE* file, SNDX_TAG** list);
// The file is just after "ID3"; leaves it at the tag's end.
bool SNDX_Tag_ReadID3v2(SNDX_FILE* file, SNDX_TAG** list);
// The file is just after a footer's "3DI"; leaves it at the tag's first byte.
bool SNDX_Tag_ReadID3v2Footer(SNDX_FILE* file, SNDX_TAG** list);
bool SNDX_Tag_ReadASF(SNDX_FILE* file, SNDX_TAG** list);
// Vorbis comments: an array of `count` texts "NAME=value" (lengths given),
// each a tag while the list stays within SNDX_TAG_MOSTFILEBYTES. False (out
// of memory) leaves the list as it was.
bool SNDX_Tag_AddVorbisComments(char** comments, const int* lengths, int count, SNDX_TAG** list);
// Appends a tag, whatever the list holds (its callers bound what they add).
bool SNDX_Tag_Add(int type, const char* name, const void* value, unsigned length, SNDX_TAG** list);
// Takes out every tag of the type named `name` (the same case).
void SNDX_Tag_Remove(SNDX_TAG** list, int type, const char* name);
// What the list's nodes hold of the process, the allocator's own bytes
// counted.
size_t SNDX_Tag_Bytes(const SNDX_TAG* list);
// The first tag named `name` (any case) of the type (SNDX_TAGTYPE_ANY: any).
bool SNDX_Tag_Find(SNDX_TAG* list, const char* name, int type, void** value, unsigned* length);
const SNDX_TAG* SNDX_Tag_FindNode(const SNDX_TAG* list, const char* name, int type);
bool SNDX_Tag_FreeList(SNDX_TAG** list);
// A tag's value as text (UTF-8): ID3v2 text frames lose their encoding byte
// and UTF-16 is converted. Writes at most size - 1 bytes and a terminator.
void SNDX_Tag_Text(const SNDX_TAG* tag, char* out, int size);
// Skips ID3v2 tags and ID3v1 records at the start; leaves the file at the
// first byte after them.
bool SNDX_Tag_SkipID3v2(SNDX_FILE* file);
