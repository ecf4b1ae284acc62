// The FFmpeg functions the Windows Media reader calls (libavformat,
// libavcodec, libswresample, libavutil), opened on first use.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include "platform/delayload/LazyLibrary.h"

// One list of FFmpeg functions, each declared by the headers included above. KB2_LAZY_DECLARATIONS
// in this header and KB2_LAZY_DEFINITIONS in the source both expand it, so both sides are built
// from the same entries. A function the reader starts calling must be added here, or neither side
// knows of it.
#define KB2_FFMPEG_FUNCTIONS(F)      \
    F(av_frame_alloc)                \
    F(av_frame_free)                 \
    F(av_frame_unref)                \
    F(av_free)                       \
    F(av_freep)                      \
    F(av_log_set_level)              \
    F(av_malloc)                     \
    F(av_packet_alloc)               \
    F(av_packet_free)                \
    F(av_packet_unref)               \
    F(av_read_frame)                 \
    F(av_rescale)                    \
    F(av_rescale_q)                  \
    F(av_rescale_rnd)                \
    F(av_seek_frame)                 \
    F(avcodec_alloc_context3)        \
    F(avcodec_find_decoder)          \
    F(avcodec_flush_buffers)         \
    F(avcodec_free_context)          \
    F(avcodec_open2)                 \
    F(avcodec_parameters_to_context) \
    F(avcodec_receive_frame)         \
    F(avcodec_send_packet)           \
    F(avformat_alloc_context)        \
    F(avformat_close_input)          \
    F(avformat_find_stream_info)     \
    F(avformat_open_input)           \
    F(avformat_seek_file)            \
    F(avio_alloc_context)            \
    F(avio_context_free)             \
    F(swr_alloc_set_opts2)           \
    F(swr_convert)                   \
    F(swr_free)                      \
    F(swr_init)

namespace Ffmpeg {

// FFmpeg's libraries with the functions above: Ffmpeg::library().load()
// opens them.
KB2_LAZY_DECLARATIONS(KB2_FFMPEG_FUNCTIONS)

} // namespace Ffmpeg
