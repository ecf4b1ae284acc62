// Writes Windows Media Audio (version 2) in an ASF file with FFmpeg's
// encoder and muxer: the files the Windows Media bridge tests read.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>
#include <vector>

namespace SoundTest {

// Encodes interleaved 16-bit `samples` to `path`; false when FFmpeg fails.
inline bool EncodeWma(const std::string& path, const std::vector<int16_t>& samples, int channels, int rate,
                      const char* title, const char* artist)
{
    // Returns false when FFmpeg has no WMA v2 encoder.
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (!encoder)
        return false;
    AVFormatContext* out = nullptr;
    // The ASF muxer is chosen by name, not guessed from the path.
    if (avformat_alloc_output_context2(&out, nullptr, "asf", path.c_str()) < 0 || !out)
        return false;
    bool ok = false;
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    AVStream* stream = avformat_new_stream(out, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // A failed allocation skips the encode, and the cleanup below still frees whatever was
    // allocated.
    if (codec && stream && frame && packet) {
        // The encoder takes planar float, so each 16-bit sample is divided by 32768 into its
        // channel's plane below.
        codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec->sample_rate = rate;
        codec->bit_rate = 128000;
        av_channel_layout_default(&codec->ch_layout, channels);
        if (out->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (title)
            av_dict_set(&out->metadata, "title", title, 0);
        // The artist is stored under "author", the key the ASF muxer writes with the title.
        if (artist)
            av_dict_set(&out->metadata, "author", artist, 0);
        if (avcodec_open2(codec, encoder, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, codec) >= 0
            && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0) {
            // A time base of 1/rate makes pts count frames, matching the pts += frame_size below.
            stream->time_base = {1, rate};
            ok = avformat_write_header(out, nullptr) >= 0;
            const int total = (int)(samples.size() / (size_t)channels);
            int64_t pts = 0;
            // Moves every packet the encoder has ready to the muxer, rescaling its timestamps from
            // the codec's time base to the stream's. Any write failure clears ok.
            auto drain = [&]() {
                while (avcodec_receive_packet(codec, packet) == 0) {
                    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
                    packet->stream_index = stream->index;
                    if (av_interleaved_write_frame(out, packet) < 0)
                        ok = false;
                }
            };
            // The input is cut into frame_size chunks. If frame_size were 2048, 44100 frames would
            // make 21 full frames and a last one of 1092 samples padded with 956 zeros.
            for (int at = 0; ok && at < total; at += codec->frame_size) {
                const int n = total - at < codec->frame_size ? total - at : codec->frame_size;
                frame->nb_samples = codec->frame_size;
                frame->format = codec->sample_fmt;
                av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
                // The frame is unreferenced after each send, so a new buffer is taken every pass.
                if (av_frame_get_buffer(frame, 0) < 0) {
                    ok = false;
                    break;
                }
                for (int c = 0; c < channels; c++) {
                    float* plane = (float*)frame->data[c];
                    for (int i = 0; i < codec->frame_size; i++)
                        plane[i] = i < n ? samples[(size_t)(at + i) * channels + c] / 32768.0f : 0.0f;
                }
                frame->pts = pts;
                pts += codec->frame_size;
                if (avcodec_send_frame(codec, frame) < 0)
                    ok = false;
                av_frame_unref(frame);
                drain();
            }
            // A null frame puts the encoder into draining, so the final drain collects its delayed
            // packets before the trailer.
            avcodec_send_frame(codec, nullptr);
            drain();
            if (av_write_trailer(out) < 0)
                ok = false;
            avio_closep(&out->pb);
        }
    }
    // The free calls take a null pointer and act on none, so this cleanup serves every path that
    // reaches it.
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_free_context(out);
    return ok;
}

}  // namespace SoundTest
