// The check of a Vorbis setup header's tables as it arrives: libvorbis'
// own headers pass, whatever pieces they come in, and codebooks and
// residues that would have the decoder allocate far more (or overflow its
// stack) are refused.
#include "soundlib/src/VorbisSetupCheck.h"
#include "tests/soundlib/VorbisSetupHeader.h"

#include <gtest/gtest.h>

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace SoundTest;

namespace {

using PacketBytes = std::vector<uint8_t>;

// The three header packets are copied out of libvorbis' ogg_packets, so they outlive the analysis
// state those packets point into.
struct Headers {
    PacketBytes identification;
    PacketBytes comments;
    PacketBytes setup;
};

// If vorbis_encode_init_vbr refuses the settings, all three vectors come back empty; the copies
// are taken before vorbis_dsp_clear frees the packets' storage.
Headers EncoderHeaders(int channels, int rate, float quality)
{
    Headers out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) == 0) {
        vorbis_comment vc;
        vorbis_comment_init(&vc);
        vorbis_dsp_state vd;
        vorbis_analysis_init(&vd, &vi);
        ogg_packet id;
        ogg_packet comments;
        ogg_packet setup;
        vorbis_analysis_headerout(&vd, &vc, &id, &comments, &setup);
        out.identification.assign(id.packet, id.packet + id.bytes);
        out.comments.assign(comments.packet, comments.packet + comments.bytes);
        out.setup.assign(setup.packet, setup.packet + setup.bytes);
        vorbis_dsp_clear(&vd);
        vorbis_comment_clear(&vc);
    }
    vorbis_info_clear(&vi);
    return out;
}

// One run of the check: whether every piece passed, plus the entry and value totals it counted.
struct Checked {
    bool passes;
    long long entries;
    long long values;
};

// Feeds the setup in pieces of `piece` bytes, with the last one shorter (10 bytes in pieces of 3
// go as 3, 3, 3, 1); piece must not be 0, or the loop never ends.
Checked Check(const PacketBytes& setup, size_t piece)
{
    VorbisSetupCheck check;
    check.Start();
    bool passes = true;
    for (size_t at = 0; at < setup.size(); at += piece)
        passes = check.Add(setup.data() + at, (int)std::min(piece, setup.size() - at)) && passes;
    EXPECT_EQ(passes, !check.TooLarge());
    return {passes, check.Entries(), check.Values()};
}

// Whether libvorbis takes the three headers.
bool DecoderTakes(const Headers& headers, const PacketBytes& setup)
{
    // The identification and comment headers come from the encoder, and only the setup varies;
    // b_o_s marks the first packet alone, and after a refusal the later headers are not fed.
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_info_init(&vi);
    vorbis_comment_init(&vc);
    ogg_packet packet = {};
    packet.packet = const_cast<unsigned char*>(headers.identification.data());
    packet.bytes = (long)headers.identification.size();
    packet.b_o_s = 1;
    bool takes = vorbis_synthesis_headerin(&vi, &vc, &packet) == 0;
    packet.packet = const_cast<unsigned char*>(headers.comments.data());
    packet.bytes = (long)headers.comments.size();
    packet.b_o_s = 0;
    takes = takes && vorbis_synthesis_headerin(&vi, &vc, &packet) == 0;
    packet.packet = const_cast<unsigned char*>(setup.data());
    packet.bytes = (long)setup.size();
    takes = takes && vorbis_synthesis_headerin(&vi, &vc, &packet) == 0;
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return takes;
}

TEST(VorbisSetupCheck, TheEncodersOwnHeadersPassWhateverPiecesTheyComeIn)
{
    const struct {
        int channels;
        int rate;
        float quality;
    } cases[] = {{1, 8000, -0.1f}, {2, 32000, 0.4f}, {2, 44100, 0.6f}, {5, 44100, 1.0f}, {2, 96000, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels at " + std::to_string(c.rate));
        const Headers headers = EncoderHeaders(c.channels, c.rate, c.quality);
        ASSERT_FALSE(headers.setup.empty());
        // The whole packet in one piece gives the reference counts; pieces of 1, 3 and 255 bytes
        // must give the same counts, so the check carries its state across Add calls.
        const Checked whole = Check(headers.setup, headers.setup.size());
        EXPECT_TRUE(whole.passes);
        // Far below the bounds.
        EXPECT_LT(whole.entries, VorbisSetupCheck::ENTRIES / 4);
        EXPECT_LT(whole.values, VorbisSetupCheck::VALUES / 2);
        for (const size_t piece : {(size_t)1, (size_t)3, (size_t)255}) {
            const Checked pieces = Check(headers.setup, piece);
            EXPECT_TRUE(pieces.passes);
            EXPECT_EQ(pieces.entries, whole.entries);
            EXPECT_EQ(pieces.values, whole.values);
        }
    }
}

TEST(VorbisSetupCheck, CodebooksOrAResidueThatAskTheDecoderForTooMuchAreRefused)
{
    const Headers headers = EncoderHeaders(2, 44100, 0.6f);
    const Checked own = Check(headers.setup, headers.setup.size());
    // The per-codebook entry limit; the cases at it and one above it pin the boundary.
    const uint32_t most = VorbisSetupCheck::BOOKENTRIES;
    const struct {
        const char* name;
        PacketBytes setup;
        bool passes;
        long long entries;  // counted more than the encoder's own (passing)
        long long values;
    } cases[] = {
        {"a codebook of as many entries as one may have", WithBooks(headers.setup, {{1, most, 0}}), true, most, most},
        {"a codebook of one entry more", WithBooks(headers.setup, {{1, most + 1, 0}}), false, 0, 0},
        // Which the decoder, starting, takes on its stack.
        {"a codebook of 2^20 entries", WithBooks(headers.setup, {{1, 1u << 20, 0}}), false, 0, 0},
        {"codebooks of more entries in all than they may have",
         WithBooks(headers.setup, {{1, 60000, 0}, {1, 60000, 0}, {1, 60000, 0}}), false, 0, 0},
        {"a codebook of 2,048 values of 64 dimensions", WithBooks(headers.setup, {{64, 2048, 2}}), true, 2048,
         2048 * 64},
        {"a codebook of 4,096 values of 64 dimensions", WithBooks(headers.setup, {{64, 4096, 2}}), false, 0, 0},
        {"a residue of a small partition map", WithResidue({8, 256, 0}, 2), true, 0, 0},
        {"a residue of 64^8 partition values", WithResidue({8, 256, 0}, 64), false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only passing codebook cases expect entries above 0, so the residue cases and the refused
        // ones skip the count and decoder checks.
        const bool spliced = c.setup.size() > 7 && c.entries > 0;
        // A piece of 7 bytes ends the first piece after the packet type byte and the "vorbis"
        // signature.
        for (const size_t piece : {(size_t)1, (size_t)7, c.setup.size()}) {
            const Checked checked = Check(c.setup, piece);
            EXPECT_EQ(checked.passes, c.passes);
            if (spliced) {
                // Read through the codebooks put in and the residues after.
                EXPECT_EQ(checked.entries, own.entries + c.entries);
                EXPECT_EQ(checked.values, own.values + c.values);
            }
        }
        if (spliced) {
            // libvorbis must also take the spliced setups, so the counts come from headers a
            // decoder really reads.
            EXPECT_TRUE(DecoderTakes(headers, c.setup));
        }
    }
}

}  // namespace
