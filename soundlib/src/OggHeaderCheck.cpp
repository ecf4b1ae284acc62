#include "soundlib/src/OggHeaderCheck.h"

namespace {

// The first fields of libvorbis' codec setup (its codec_setup_info, the
// same in every 1.x release): how many modes, mappings, floors, residues
// and codebooks the setup header gave.
struct CodecSetupCounts {
    long blocksizes[2];
    int modes;
    int maps;
    int floors;
    int residues;
    int books;
};

// Bytes of each record libvorbis keeps for them (its size in libvorbis
// 1.3 on a 64-bit system, with the allocator's own bytes): a mode; a
// mapping (its channel map, submaps and coupling steps); a floor (type 1,
// the larger); a residue (its book lists); a codebook (its record as read
// from the header or as built for decoding, whichever is larger, with the
// allocator's bytes for each of its tables, counted by VorbisSetupCheck).
constexpr long long MODEBYTES = 32;
constexpr long long MAPBYTES = 3232;
constexpr long long FLOORBYTES = 1152;
constexpr long long RESIDUEBYTES = 2880;
constexpr long long BOOKBYTES = 256;
// Bytes of what the decoder makes of them while it decodes the link, from
// above: a floor's (type 0 keeps a map of a long block's half for each
// block size), a residue's (its book lists; its partition map is counted
// by VorbisSetupCheck), a mapping's.
constexpr long long FLOORLOOKBYTES = 2048;
constexpr long long RESIDUELOOKBYTES = 7168;
constexpr long long MAPLOOKBYTES = 1024;

// The setup's counts, or null where the layout is not the one above.
const CodecSetupCounts* CountsOf(vorbis_info* info)
{
    const CodecSetupCounts* counts = (const CodecSetupCounts*)info->codec_setup;
    if (!counts || counts->blocksizes[0] != vorbis_info_blocksize(info, 0)
        || counts->blocksizes[1] != vorbis_info_blocksize(info, 1) || counts->modes < 0 || counts->modes > 64
        || counts->maps < 0 || counts->maps > 64 || counts->floors < 0 || counts->floors > 64
        || counts->residues < 0 || counts->residues > 64 || counts->books < 0 || counts->books > 256)
        return nullptr;
    return counts;
}

long long RecordsOf(vorbis_info* info)
{
    const CodecSetupCounts* counts = CountsOf(info);
    // Where the layout is not the one above, the most any setup asks.
    if (!counts)
        return 64 * (MODEBYTES + MAPBYTES + FLOORBYTES + RESIDUEBYTES) + 256 * BOOKBYTES;
    return counts->modes * MODEBYTES + counts->maps * MAPBYTES + counts->floors * FLOORBYTES
           + counts->residues * RESIDUEBYTES + counts->books * BOOKBYTES;
}

long long LooksOf(vorbis_info* info)
{
    const CodecSetupCounts* counts = CountsOf(info);
    const long long floors = counts ? counts->floors : 64;
    const long long residues = counts ? counts->residues : 64;
    const long long maps = counts ? counts->maps : 64;
    const long block = vorbis_info_blocksize(info, 1);
    const long long longBlock = block > 0 && block <= 8192 ? block : 8192;
    return floors * (FLOORLOOKBYTES + 4 * longBlock) + residues * RESIDUELOOKBYTES + maps * MAPLOOKBYTES;
}

}  // namespace

OggHeaderCheck::~OggHeaderCheck()
{
    Stop();
}

void OggHeaderCheck::Start(uint32_t serial)
{
    Stop();
    ogg_stream_init(&m_stream, (int)serial);
    vorbis_info_init(&m_info);
    vorbis_comment_init(&m_comment);
    m_headers = 0;
    m_records = 0;
    m_looks = 0;
    m_checking = true;
}

bool OggHeaderCheck::Page(ogg_page* page)
{
    if (ogg_stream_pagein(&m_stream, page) != 0)
        return false;
    ogg_packet packet;
    for (int got; m_headers < 3 && (got = ogg_stream_packetout(&m_stream, &packet)) != 0;) {
        if (got < 0 || vorbis_synthesis_headerin(&m_info, &m_comment, &packet) != 0)
            return false;
        m_headers++;
    }
    if (m_headers == 3) {
        m_records = RecordsOf(&m_info);
        m_looks = LooksOf(&m_info);
        Stop();
    }
    return true;
}

void OggHeaderCheck::Stop()
{
    if (!m_checking)
        return;
    ogg_stream_clear(&m_stream);
    vorbis_comment_clear(&m_comment);
    vorbis_info_clear(&m_info);
    m_checking = false;
}
