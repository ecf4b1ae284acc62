// Tags: ID3v1 (with the v1.1 track), ID3v2 (2.2, 2.3, 2.4, footers),
// Windows Media descriptions, Vorbis comments, lookups and the ID3 skip;
// long lists and the bound on what a file's tags hold.
#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_tag.h"
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/HeapInUse.h"
#include "tests/soundlib/MixFixture.h"

#include <chrono>
#include <string>

using namespace SoundTest;

namespace {

ByteVector Id3v1(const char* title, const char* artist, int track, int genre)
{
    Bytes t;
    t.str("TAG").fixed(title, 30).fixed(artist, 30).fixed("Album", 30).fixed("1999", 4);
    t.fixed("Nice", 28).u8(0).u8((unsigned)track).u8((unsigned)genre);
    return t.b;
}

ByteVector SyncSafe(unsigned size)
{
    return Bytes().u8((size >> 21) & 0x7F).u8((size >> 14) & 0x7F).u8((size >> 7) & 0x7F).u8(size & 0x7F).b;
}

// An ID3v2.3 tag of text frames (ISO-8859-1).
ByteVector Id3v2(const std::vector<std::pair<const char*, const char*>>& frames, unsigned flags = 0,
                 int version = 3)
{
    Bytes body;
    for (const auto& f : frames) {
        const unsigned size = (unsigned)strlen(f.second) + 1;
        body.str(f.first);
        if (version >= 4)
            body.raw(SyncSafe(size));
        else
            body.u32be(size);
        body.u16be(0).u8(0).str(f.second);
    }
    body.zeros(20);  // padding
    Bytes tag;
    tag.str("ID3").u8((unsigned)version).u8(0).u8(flags).raw(SyncSafe((unsigned)body.b.size())).raw(body.b);
    if (flags & 0x10)
        tag.str("3DI").u8((unsigned)version).u8(0).u8(flags).raw(SyncSafe((unsigned)body.b.size()));
    return tag.b;
}

const unsigned char ASF_HEADER_GUID[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                           0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

// A Windows Media header holding one object.
ByteVector AsfHeader(const unsigned char (&guid)[16], const ByteVector& body)
{
    Bytes object;
    object.raw(ByteVector(guid, guid + 16)).u32le(24 + (unsigned)body.size()).u32le(0).raw(body);
    Bytes file;
    file.raw(ByteVector(ASF_HEADER_GUID, ASF_HEADER_GUID + 16)).u32le(30 + (unsigned)object.b.size()).u32le(0);
    file.u32le(1).u8(1).u8(2).raw(object.b);
    return file.b;
}

std::string Text(SNDX_TAG* list, const char* name, int type = SNDX_TAGTYPE_ANY)
{
    const SNDX_TAG* tag = SNDX_Tag_FindNode(list, name, type);
    if (!tag)
        return "(none)";
    char text[256];
    SNDX_Tag_Text(tag, text, sizeof(text));
    return text;
}

class Tags : public MixFixture {
protected:
    // Reads every tag of the bytes; returns the audio start.
    int ReadAll(const ByteVector& bytes, int* audioend = nullptr)
    {
        file_ = bytes;
        SNDX_FILE* file = SNDX_File_Open(file_.data(), 1, (int)file_.size());
        EXPECT_NE(file, nullptr);
        int end = -1;
        EXPECT_TRUE(SNDX_Tag_ReadAllEx(file, &tags, &end));
        const int start = SNDX_File_Tell(file);
        SNDX_File_Close(file);
        if (audioend)
            *audioend = end;
        return start;
    }

    void TearDown() override
    {
        if (tags)
            SNDX_Tag_FreeList(&tags);
        MixFixture::TearDown();
    }

    ByteVector file_;
    SNDX_TAG* tags = nullptr;
};

TEST_F(Tags, Id3v1WithTrackAndEmptyFields)
{
    Bytes file;
    file.str("audio-bytes").raw(Id3v1("", "Band", 7, 12));
    int end = 0;
    EXPECT_EQ(ReadAll(file.b, &end), 0);
    EXPECT_EQ(end, 11);
    EXPECT_EQ(Text(tags, "TITLE"), "(none)");
    EXPECT_EQ(Text(tags, "artist"), "Band");
    EXPECT_EQ(Text(tags, "TRACK"), "7");
    EXPECT_EQ(Text(tags, "GENRE"), "12");
    EXPECT_EQ(Text(tags, "COMMENT"), "Nice");
    void* value = nullptr;
    unsigned length = 0;
    ASSERT_TRUE(SNDX_Tag_Find(tags, "YEAR", SNDX_TAGTYPE_ID3V1, &value, &length));
    EXPECT_EQ(length, 5u);  // the text and its terminator
}

TEST_F(Tags, Id3v2AtTheStartAndId3v1AtTheEnd)
{
    Bytes file;
    const ByteVector front = Id3v2({{"TIT2", "Front Title"}, {"TPE1", "Front Artist"}});
    file.raw(front).str("AUDIO").raw(Id3v1("Back Title", "", 0, 1));
    int end = 0;
    EXPECT_EQ(ReadAll(file.b, &end), (int)front.size());
    EXPECT_EQ(end, (int)front.size() + 5);
    EXPECT_EQ(Text(tags, "TIT2"), "Front Title");
    EXPECT_EQ(Text(tags, "TITLE"), "Back Title");
    // With type 2 only ID3v2 frames are found.
    EXPECT_EQ(Text(tags, "TITLE", SNDX_TAGTYPE_ID3V2), "(none)");
    EXPECT_EQ(Text(tags, "tpe1", SNDX_TAGTYPE_ID3V2), "Front Artist");
    EXPECT_EQ(Text(tags, "TRACK"), "(none)");
}

TEST_F(Tags, Id3v2VersionsAndFooters)
{
    // 2.2: three-character identifiers and 3-byte sizes.
    Bytes v22body;
    v22body.str("TT2").u8(0).u8(0).u8(4).u8(0).str("Old");
    Bytes v22;
    v22.str("ID3").u8(2).u8(0).u8(0).raw(SyncSafe((unsigned)v22body.b.size())).raw(v22body.b);
    ReadAll(v22.b);
    EXPECT_EQ(Text(tags, "TT2"), "Old");
    SNDX_Tag_FreeList(&tags);

    // 2.4: frame sizes in the 7-bit form; a frame of 200 bytes.
    const std::string longtitle(199, 'L');
    ReadAll(Id3v2({{"TIT2", longtitle.c_str()}, {"TPE1", "After"}}, 0, 4));
    EXPECT_EQ(Text(tags, "TIT2"), longtitle);
    EXPECT_EQ(Text(tags, "TPE1"), "After");
    SNDX_Tag_FreeList(&tags);

    // A tag with a footer at the end of the file is found from its footer.
    Bytes footed;
    const ByteVector tag = Id3v2({{"TALB", "Appended"}}, 0x10);
    footed.str("AUDIODATA").raw(tag);
    int end = 0;
    EXPECT_EQ(ReadAll(footed.b, &end), 0);
    EXPECT_EQ(end, 9);
    EXPECT_EQ(Text(tags, "TALB"), "Appended");
}

TEST_F(Tags, MalformedFramesAreSkipped)
{
    Bytes body;
    body.str("T\x01X2").u32be(3).u16be(0).str("bad");     // identifier not printable
    body.str("TPE1").u32be(0x00200000).u16be(0);            // larger than the tag
    Bytes tag;
    tag.str("ID3").u8(3).u8(0).u8(0).raw(SyncSafe((unsigned)body.b.size() + 4)).raw(body.b).zeros(4);
    Bytes file;
    file.raw(tag.b).str("AUDIO");
    EXPECT_EQ(ReadAll(file.b), (int)tag.b.size());
    EXPECT_EQ(tags, nullptr);
}

TEST_F(Tags, VorbisCommentsAndLookups)
{
    char a[] = "ARTIST=x";
    char b[] = "no separator";
    char c[] = "TITLE=";
    char* comments[] = {a, b, c};
    const int lengths[] = {8, 12, 6};
    ASSERT_TRUE(SNDX_Tag_AddVorbisComments(comments, lengths, 3, &tags));
    EXPECT_EQ(Text(tags, "Artist", SNDX_TAGTYPE_VORBISCOMMENT), "x");
    EXPECT_EQ(Text(tags, "TITLE"), "");
    EXPECT_EQ(Text(tags, "no separator"), "(none)");
    EXPECT_FALSE(SNDX_Tag_Find(tags, "ARTIST", SNDX_TAGTYPE_ID3V1, nullptr, nullptr));
    ASSERT_TRUE(SNDX_Tag_FreeList(&tags));
    EXPECT_FALSE(SNDX_Tag_FreeList(&tags));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
}

TEST_F(Tags, WindowsMediaDescriptions)
{
    auto utf16 = [](const char* s) {
        Bytes b;
        for (; *s; s++)
            b.u16le((unsigned char)*s);
        b.u16le(0);
        return b.b;
    };
    const ByteVector title = utf16("Media Title");
    const ByteVector author = utf16("Media Author");
    Bytes content;
    content.u16le((unsigned)title.size()).u16le((unsigned)author.size()).u16le(0).u16le(0).u16le(0);
    content.raw(title).raw(author);
    const unsigned char contentGuid[16] = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                           0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    Bytes file;
    file.raw(AsfHeader(contentGuid, content.b)).zeros(64);
    EXPECT_EQ(ReadAll(file.b), 0);
    EXPECT_EQ(Text(tags, "TITLE", SNDX_TAGTYPE_ASF), "Media Title");
    EXPECT_EQ(Text(tags, "AUTHOR"), "Media Author");
    EXPECT_EQ(Text(tags, "COPYRIGHT"), "(none)");
}

// Hundreds of thousands of tags: each is appended in the same time however
// long the list (the whole list is made well within the bound, where a
// walk to the list's end for each tag would take minutes), in its order.
TEST_F(Tags, HundredsOfThousandsOfTagsAreAppendedInTheirOrderAtOnce)
{
    constexpr unsigned count = 200000;
    const auto start = std::chrono::steady_clock::now();
    for (unsigned i = 0; i < count; i++) {
        ASSERT_TRUE(SNDX_Tag_Add(SNDX_TAGTYPE_VORBISCOMMENT, i + 1 == count ? "LAST" : "N", &i, sizeof(i), &tags));
        if (i % 4096 == 0) {
            ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "after " << i << " tags";
        }
    }
    unsigned at = 0;
    for (const SNDX_TAG* tag = tags; tag; tag = tag->next, at++) {
        unsigned value = 0;
        memcpy(&value, tag->value, sizeof(value));
        ASSERT_EQ(value, at);
    }
    EXPECT_EQ(at, count);
    void* value = nullptr;
    ASSERT_TRUE(SNDX_Tag_Find(tags, "last", SNDX_TAGTYPE_ANY, &value, nullptr));
    unsigned last = 0;
    memcpy(&last, value, sizeof(last));
    EXPECT_EQ(last, count - 1);
}

// Tags taken out of a list (the first, one amid others, the last, then
// every one) leave the rest in their order, the next tag still goes at the
// end, and the list counts the bytes of the tags left.
TEST_F(Tags, TagsTakenOutLeaveTheRestInOrderAndTheNextAtTheEnd)
{
    const auto add = [](SNDX_TAG** list, int type, const char* name, const char* value) {
        EXPECT_TRUE(SNDX_Tag_Add(type, name, value, (unsigned)strlen(value) + 1, list));
    };
    const auto listed = [this] {
        std::string text;
        for (const SNDX_TAG* tag = tags; tag; tag = tag->next)
            text += std::string(tag->name) + "=" + (const char*)tag->value + " ";
        return text;
    };
    add(&tags, SNDX_TAGTYPE_ID3V2, "X", "1");
    add(&tags, SNDX_TAGTYPE_VORBISCOMMENT, "a", "2");
    add(&tags, SNDX_TAGTYPE_ID3V2, "X", "3");
    add(&tags, SNDX_TAGTYPE_VORBISCOMMENT, "X", "4");
    add(&tags, SNDX_TAGTYPE_ID3V2, "X", "5");
    SNDX_Tag_Remove(&tags, SNDX_TAGTYPE_ID3V2, "X");
    EXPECT_EQ(listed(), "a=2 X=4 ");
    add(&tags, SNDX_TAGTYPE_VORBISCOMMENT, "b", "6");
    EXPECT_EQ(listed(), "a=2 X=4 b=6 ");
    SNDX_TAG* same = nullptr;
    add(&same, SNDX_TAGTYPE_VORBISCOMMENT, "a", "2");
    add(&same, SNDX_TAGTYPE_VORBISCOMMENT, "X", "4");
    add(&same, SNDX_TAGTYPE_VORBISCOMMENT, "b", "6");
    EXPECT_EQ(SNDX_Tag_Bytes(tags), SNDX_Tag_Bytes(same));
    SNDX_Tag_FreeList(&same);
    for (const char* name : {"X", "b", "a"})
        SNDX_Tag_Remove(&tags, SNDX_TAGTYPE_VORBISCOMMENT, name);
    EXPECT_EQ(tags, nullptr);
    EXPECT_EQ(SNDX_Tag_Bytes(tags), 0u);
    add(&tags, SNDX_TAGTYPE_VORBISCOMMENT, "c", "7");
    EXPECT_EQ(listed(), "c=7 ");
}

// However many tags a file's ID3v1 records, ID3v2 frames or Windows Media
// descriptions give, they hold at most SNDX_TAG_MOSTFILEBYTES of the heap:
// the first are kept, the rest left out, and the audio still lies between
// the tags.
TEST_F(Tags, TheTagsAFileGivesHoldAtMostTheirBound)
{
    Bytes records;
    records.str("AUDIO");
    const ByteVector record = Id3v1("Title", "Artist", 7, 12);
    for (int i = 0; i < 10000; i++)
        records.raw(record);
    std::vector<std::pair<const char*, const char*>> frames(60000, {"TIT2", "Framed"});
    frames.insert(frames.begin(), {"TPE1", "Band"});
    const ByteVector framed = Id3v2(frames);
    const std::string large(1048574, 'p');
    const ByteVector largeFrames = Id3v2(std::vector<std::pair<const char*, const char*>>(6, {"APIC", large.c_str()}));
    // "N" = "v", 65,535 times.
    const ByteVector entry = Bytes().u16le(4).u16le('N').u16le(0).u16le(0).u16le(4).u16le('v').u16le(0).b;
    Bytes entries;
    entries.u16le(65535);
    for (int i = 0; i < 65535; i++)
        entries.raw(entry);
    const unsigned char extendedGuid[16] = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                            0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
    const ByteVector described = AsfHeader(extendedGuid, entries.b);
    const struct {
        const char* name;
        ByteVector file;
        int start, end;  // of the audio
        size_t given;    // tags the file gives
        const char* first;
        const char* text;
    } cases[] = {
        {"ID3v1 records", records.b, 0, 5, 70000, "TITLE", "Title"},
        {"ID3v2 frames", Concat(framed, Bytes().str("AUDIO").b), (int)framed.size(), (int)framed.size() + 5,
         60001, "TPE1", "Band"},
        {"ID3v2 frames of 1 MB", Concat(largeFrames, Bytes().str("AUDIO").b), (int)largeFrames.size(),
         (int)largeFrames.size() + 5, 6, "APIC", ""},
        {"Windows Media descriptions", Concat(described, ByteVector(64)), 0, (int)described.size() + 64, 65535,
         "N", "v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int end = 0;
        EXPECT_EQ(ReadAll(c.file, &end), c.start);
        EXPECT_EQ(end, c.end);
        ASSERT_NE(tags, nullptr);
        EXPECT_STREQ(tags->name, c.first);
        EXPECT_EQ(Text(tags, c.first), c.text);
        size_t kept = 0;
        for (const SNDX_TAG* tag = tags; tag; tag = tag->next)
            kept++;
        EXPECT_LT(kept, c.given);
        EXPECT_LE(SNDX_Tag_Bytes(tags), SNDX_TAG_MOSTFILEBYTES);
        const long long before = (long long)HeapInUse();
        SNDX_Tag_FreeList(&tags);
        EXPECT_LE(before - (long long)HeapInUse(), (long long)SNDX_TAG_MOSTFILEBYTES);
    }
}

TEST_F(Tags, SkipHonoursTheFooterAndLeadingId3v1)
{
    Bytes file;
    const ByteVector footed = Id3v2({{"TIT2", "x"}}, 0x10);
    file.raw(footed).raw(Id3v1("t", "a", 0, 0)).str("RIFF");
    SNDX_FILE* f = SNDX_File_Open(file.b.data(), 1, (int)file.b.size());
    ASSERT_TRUE(SNDX_Tag_SkipID3v2(f));
    EXPECT_EQ(SNDX_File_Tell(f), (int)footed.size() + 128);
    SNDX_File_Close(f);
    // Nothing to skip: the file stays where it was.
    f = SNDX_File_Open("RIFF1234", 1, 8);
    ASSERT_TRUE(SNDX_Tag_SkipID3v2(f));
    EXPECT_EQ(SNDX_File_Tell(f), 0);
    SNDX_File_Close(f);
}

}  // namespace
