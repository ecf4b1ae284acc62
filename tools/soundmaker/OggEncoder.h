// Ogg Vorbis encoding through libvorbisenc, into memory: the sample data's
// sounds (soundmaker) and the sound library tests' Ogg files both come
// from here.
#pragma once

#include <vorbis/vorbisenc.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace SoundMaker {

// Encodes interleaved frames (-1 to 1) at the given quality (-0.1 to 1).
// Comments are "NAME=value" texts; `serial` tells apart the logical streams
// of a chained file; `smallpages` puts every few packets on a page of their
// own; `commentheader`, when given, is the comment header packet written in
// place of the one made from `comments`. Empty when the encoder does not
// take the format.
inline std::vector<uint8_t> EncodeOgg(const std::vector<float>& samples, int channels, int rate, float quality,
                                      const std::vector<std::string>& comments, int serial,
                                      bool smallpages = false,
                                      const std::vector<uint8_t>* commentheader = nullptr)
{
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    for (const std::string& c : comments)
        vorbis_comment_add(&vc, c.c_str());
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    ogg_packet header;
    ogg_packet headercomment;
    ogg_packet headercode;
    vorbis_analysis_headerout(&vd, &vc, &header, &headercomment, &headercode);
    if (commentheader) {
        headercomment.packet = const_cast<unsigned char*>(commentheader->data());
        headercomment.bytes = static_cast<long>(commentheader->size());
    }
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &headercomment);
    ogg_stream_packetin(&os, &headercode);
    ogg_page page;
    auto put = [&out](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    while (ogg_stream_flush(&os, &page))
        put(page);
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    std::size_t at = 0;
    bool eos = false;
    while (!eos) {
        const std::size_t n = frames - at < 1024 ? frames - at : 1024;
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (std::size_t i = 0; i < n; i++)
                for (int c = 0; c < channels; c++)
                    buffer[c][i] = samples[(at + i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            at += n;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (smallpages ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
                    put(page);
                    if (ogg_page_eos(&page))
                        eos = true;
                }
            }
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

} // namespace SoundMaker
