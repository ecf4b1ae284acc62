// Tags: ID3v1 (with the v1.1 track), ID3v2 (2.2, 2.3, 2.4, footers),
// Windows Media descriptions, Vorbis comments, lookups and the ID3 skip.
#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_tag.h"
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/MixFixture.h"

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
    const unsigned char headerGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    Bytes object;
    object.raw(ByteVector(contentGuid, contentGuid + 16)).u32le(24 + (unsigned)content.b.size()).u32le(0);
    object.raw(content.b);
    Bytes file;
    file.raw(ByteVector(headerGuid, headerGuid + 16)).u32le(30 + (unsigned)object.b.size()).u32le(0);
    file.u32le(1).u8(1).u8(2).raw(object.b).zeros(64);
    EXPECT_EQ(ReadAll(file.b), 0);
    EXPECT_EQ(Text(tags, "TITLE", SNDX_TAGTYPE_ASF), "Media Title");
    EXPECT_EQ(Text(tags, "AUTHOR"), "Media Author");
    EXPECT_EQ(Text(tags, "COPYRIGHT"), "(none)");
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
