/*
 * Reads a media container through the caller's IStream with FFmpeg and hands out the selected
 * audio stream as interleaved 16-bit PCM buffers. OpenStream plugs readPacket and seekStream into
 * a custom AVIO context, probes the container and opens a decoder on output 0. openDecoder decodes
 * one frame to learn the timeline origin, then rewinds. GetNextSample chains nextFrame, frameStart
 * and a libswresample conversion. nextSample_ tracks the running output position, and skipSample_
 * marks the cut point that SetRange leaves after a seek. Outputs count only audio streams that
 * have a decoder, while stream numbers are container indices plus one.
 */
#include "platform/wmvcore/WmSyncReader.h"

#include "platform/wmvcore/FfmpegFunctions.h"
#include "platform/wmvcore/WmOutputMediaProps.h"
#include "platform/wmvcore/WmSampleBuffer.h"
#include "platform/wmvcore/WmStreamConfig.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// Size of the buffer given to the AVIO context; Close frees it through io_->buffer rather than
// this pointer, because libavformat may replace the buffer.
constexpr int IO_BUFFER_BYTES = 32768;
// Used with rate_ to convert between sample counts and caller times: at 44100 Hz, a start of
// 10000000 becomes sample 44100.
constexpr QWORD UNITS_PER_SECOND = 10000000;  // 100-ns units
// A seek starts this far before its target so that the decoder has warmed
// up when the target is reached.
constexpr QWORD SEEK_WARMUP = 2000000;
// The same 100-ns unit as an FFmpeg time base, for av_rescale_q between container times and caller
// times.
const AVRational HUNDRED_NS = {1, 10000000};

// A stream counts as an output only if it is audio, has a decoder in this FFmpeg build, and
// declares a positive rate and channel count; rate_ later divides sample counts and channels_
// sizes buffers.
bool hasDecoder(const AVStream* stream)
{
    return stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && Ffmpeg::avcodec_find_decoder(stream->codecpar->codec_id)
           && stream->codecpar->sample_rate > 0 && stream->codecpar->ch_layout.nb_channels > 0;
}

} // namespace

WmSyncReader::WmSyncReader() = default;

// Drops FFmpeg state and the IStream reference, so a reader released without Close still lets go
// of its stream.
WmSyncReader::~WmSyncReader()
{
    Close();
}

// All three interfaces share this one object and its single reference count; each successful query
// adds a reference the caller must release.
HRESULT WmSyncReader::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IWMSyncReader))
        *object = static_cast<IWMSyncReader*>(this);
    else if (IsEqualGUID(iid, IID_IWMProfile))
        *object = static_cast<IWMProfile*>(this);
    else if (IsEqualGUID(iid, IID_IWMHeaderInfo))
        *object = static_cast<IWMHeaderInfo*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG WmSyncReader::AddRef()
{
    return ++references_;
}

// The decremented count is kept in a local, because members can't be read after delete this.
ULONG WmSyncReader::Release()
{
    const ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

// AVIO read callback; opaque is the reader registered in OpenStream. A failed Read and a zero-byte
// read both report end of file, so FFmpeg stops instead of retrying.
int WmSyncReader::readPacket(void* opaque, unsigned char* buffer, int size)
{
    WmSyncReader* reader = static_cast<WmSyncReader*>(opaque);
    ULONG got = 0;
    const HRESULT result = reader->stream_->Read(buffer, (ULONG)size, &got);
    if (FAILED(result) || got == 0)
        return AVERROR_EOF;
    return (int)got;
}

// AVIO seek callback mapping FFmpeg's whence onto IStream origins; it returns the new absolute
// position, or -1 on any failure.
int64_t WmSyncReader::seekStream(void* opaque, int64_t offset, int whence)
{
    WmSyncReader* reader = static_cast<WmSyncReader*>(opaque);
    // AVSEEK_SIZE asks only for the total size, answered from Stat without moving the stream.
    if (whence == AVSEEK_SIZE) {
        STATSTG stat;
        if (FAILED(reader->stream_->Stat(&stat, STATFLAG_NONAME)))
            return -1;
        return (int64_t)stat.cbSize.QuadPart;
    }
    // AVSEEK_FORCE is only a hint, so it is masked off before the origin check.
    whence &= ~AVSEEK_FORCE;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return -1;
    const DWORD origin = whence == SEEK_SET ? STREAM_SEEK_SET : whence == SEEK_CUR ? STREAM_SEEK_CUR : STREAM_SEEK_END;
    ULARGE_INTEGER position = {0};
    if (FAILED(reader->stream_->Seek(offset, origin, &position)))
        return -1;
    return (int64_t)position.QuadPart;
}

// A reader holds one stream: a second call before Close is refused. The reference taken here is
// dropped by Close, which every failure path below calls to undo partial setup.
HRESULT WmSyncReader::OpenStream(IStream* stream)
{
    if (!stream)
        return E_POINTER;
    if (stream_)
        return NS_E_INVALID_REQUEST;
    stream_ = stream;
    stream_->AddRef();
    unsigned char* buffer = static_cast<unsigned char*>(Ffmpeg::av_malloc(IO_BUFFER_BYTES));
    if (!buffer) {
        Close();
        return E_OUTOFMEMORY;
    }
    io_ = Ffmpeg::avio_alloc_context(buffer, IO_BUFFER_BYTES, 0, this, readPacket, nullptr, seekStream);
    format_ = io_ ? Ffmpeg::avformat_alloc_context() : nullptr;
    if (!io_ || !format_) {
        // Once the AVIO context exists, Close frees the buffer through io_->buffer; only without
        // it is the buffer freed here.
        if (!io_)
            Ffmpeg::av_free(buffer);
        Close();
        return E_OUTOFMEMORY;
    }
    // AVFMT_FLAG_CUSTOM_IO keeps avformat_close_input from freeing io_, which Close frees itself.
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (Ffmpeg::avformat_open_input(&format_, nullptr, nullptr, nullptr) < 0) {
        format_ = nullptr;  // freed by the failed open
        Close();
        return NS_E_UNRECOGNIZED_STREAM_TYPE;
    }
    // Output 0 must exist and its decoder must open, including the probe and rewind in
    // openDecoder, or the file is rejected.
    if (Ffmpeg::avformat_find_stream_info(format_, nullptr) < 0 || audioStreamOfOutput(0) < 0
        || !openDecoder(audioStreamOfOutput(0))) {
        Close();
        return NS_E_UNRECOGNIZED_STREAM_TYPE;
    }
    return S_OK;
}

// The first call, right after openDecoder's probe frame, records that frame's timestamp as origin_
// and its length as the frame grid. Later calls only seek back to the stream start.
bool WmSyncReader::rewind()
{
    if (frame_->best_effort_timestamp != AV_NOPTS_VALUE && !originKnown_) {
        origin_ = frame_->best_effort_timestamp;
        originKnown_ = true;
        firstLength_ = frame_->nb_samples;
    }
    Ffmpeg::av_frame_unref(frame_);
    const AVStream* stream = format_->streams[selected_];
    // A stream without a start time is sought to 0.
    const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    // av_seek_frame is tried first; avformat_seek_file is used only if it fails.
    if (Ffmpeg::av_seek_frame(format_, selected_, start, AVSEEK_FLAG_BACKWARD) < 0
        && Ffmpeg::avformat_seek_file(format_, selected_, INT64_MIN, start, start, 0) < 0)
        return false;
    // Flushing drops frames the decoder buffered before the seek.
    Ffmpeg::avcodec_flush_buffers(codec_);
    draining_ = false;
    ended_ = false;
    nextSample_ = 0;
    // At the stream start the position is exactly 0, so frameStart can continue from nextSample_
    // without reading timestamps.
    timeKnown_ = true;
    skipSample_ = 0;
    return true;
}

// Tears down in reverse order of OpenStream; each step checks or nulls its pointer, so Close can
// run on a reader that was never opened or is already closed.
HRESULT WmSyncReader::Close()
{
    closeDecoder();
    if (format_)
        Ffmpeg::avformat_close_input(&format_);
    if (io_) {
        Ffmpeg::av_freep(&io_->buffer);
        Ffmpeg::avio_context_free(&io_);
    }
    if (stream_) {
        stream_->Release();
        stream_ = nullptr;
    }
    return S_OK;
}

// Outputs number only the streams hasDecoder accepts: with streams [video, audio, audio], output 0
// is index 1, output 1 is index 2, and output 2 gives -1.
int WmSyncReader::audioStreamOfOutput(DWORD output) const
{
    if (!format_)
        return -1;
    DWORD seen = 0;
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        if (!hasDecoder(format_->streams[i]))
            continue;
        // The post-increment compares the count before this stream, so the first accepted stream
        // is output 0.
        if (seen++ == output)
            return (int)i;
    }
    return -1;
}

// Replaces any current decoder; on any failure the reader is left with no selected stream
// (selected_ is -1).
bool WmSyncReader::openDecoder(int streamIndex)
{
    closeDecoder();
    const AVStream* stream = format_->streams[streamIndex];
    const AVCodec* decoder = Ffmpeg::avcodec_find_decoder(stream->codecpar->codec_id);
    codec_ = decoder ? Ffmpeg::avcodec_alloc_context3(decoder) : nullptr;
    frame_ = Ffmpeg::av_frame_alloc();
    packet_ = Ffmpeg::av_packet_alloc();
    if (!codec_ || !frame_ || !packet_ || Ffmpeg::avcodec_parameters_to_context(codec_, stream->codecpar) < 0
        || Ffmpeg::avcodec_open2(codec_, decoder, nullptr) < 0) {
        closeDecoder();
        return false;
    }
    selected_ = streamIndex;
    channels_ = stream->codecpar->ch_layout.nb_channels;
    rate_ = stream->codecpar->sample_rate;
    draining_ = false;
    ended_ = false;
    nextSample_ = 0;
    timeKnown_ = true;
    skipSample_ = 0;
    // Reset so that the probe below records the new stream's origin, not the previous stream's.
    originKnown_ = false;
    firstLength_ = 0;
    // The first decoded frame's time is the origin of the output's timeline.
    if (!nextFrame() || !rewind()) {
        closeDecoder();
        return false;
    }
    return true;
}

// The resampler is freed too, so GetNextSample builds a new one from the next stream's frame
// format.
void WmSyncReader::closeDecoder()
{
    Ffmpeg::swr_free(&resampler_);
    Ffmpeg::avcodec_free_context(&codec_);
    Ffmpeg::av_frame_free(&frame_);
    Ffmpeg::av_packet_free(&packet_);
    selected_ = -1;
}

// Only the start is used. It becomes a sample index (target), the seek lands SEEK_WARMUP earlier,
// and GetNextSample drops samples before target. For example, at 48000 Hz a start of 30000000
// gives target 144000 and a seek 28000000 units past the origin.
HRESULT WmSyncReader::SetRange(QWORD start, LONGLONG)
{
    if (!format_ || selected_ < 0)
        return NS_E_INVALID_REQUEST;
    const int64_t target = Ffmpeg::av_rescale((int64_t)start, rate_, (int64_t)UNITS_PER_SECOND);
    // A start of 0 needs no warm-up: rewind sets an exact position.
    if (target == 0)
        return rewind() ? S_OK : E_FAIL;
    const AVStream* stream = format_->streams[selected_];
    // Starts inside the warm-up window clamp to 0 and rewind instead of seeking.
    const QWORD from = start > SEEK_WARMUP ? start - SEEK_WARMUP : 0;
    // Container time of the seek point is the origin plus the offset in the stream's time base, so
    // caller time 0 maps to the first decoded frame.
    const int64_t at = (originKnown_ ? origin_ : 0) + Ffmpeg::av_rescale_q((int64_t)from, HUNDRED_NS, stream->time_base);
    if (from == 0) {
        if (!rewind())
            return E_FAIL;
    } else {
        if (Ffmpeg::av_seek_frame(format_, selected_, at, AVSEEK_FLAG_BACKWARD) < 0
            && Ffmpeg::avformat_seek_file(format_, selected_, INT64_MIN, at, at, 0) < 0)
            return E_FAIL;
        Ffmpeg::avcodec_flush_buffers(codec_);
        draining_ = false;
        ended_ = false;
        // After a real seek the landing frame is unknown, so frameStart must derive the position
        // from the next frame's timestamp.
        timeKnown_ = false;
    }
    // Set after the rewind branch too, because rewind clears skipSample_.
    skipSample_ = target;
    return S_OK;
}

// Turning a stream off does nothing. Turning on an audio stream with a decoder reopens the decoder
// on it, so with several turned on, the last one in the list ends up selected. Other streams are
// accepted and ignored.
HRESULT WmSyncReader::SetStreamsSelected(WORD count, WORD* streamNumbers, WMT_STREAM_SELECTION* selections)
{
    if (!format_)
        return NS_E_INVALID_REQUEST;
    if (count > 0 && (!streamNumbers || !selections))
        return E_POINTER;
    for (WORD i = 0; i < count; ++i) {
        const int index = (int)streamNumbers[i] - 1;
        if (index < 0 || index >= (int)format_->nb_streams)
            return E_INVALIDARG;
        if (selections[i] == WMT_OFF || index == selected_)
            continue;
        if (!hasDecoder(format_->streams[index]))
            continue;  // only audio is decoded
        if (!openDecoder(index))
            return NS_E_UNRECOGNIZED_STREAM_TYPE;
    }
    return S_OK;
}

// Only decoded output is offered: asking for compressed samples gives E_NOTIMPL, and uncompressed
// needs no change.
HRESULT WmSyncReader::SetReadStreamSamples(WORD streamNumber, BOOL compressed)
{
    if (!format_)
        return NS_E_INVALID_REQUEST;
    if (streamNumber < 1 || streamNumber > format_->nb_streams)
        return E_INVALIDARG;
    return compressed ? E_NOTIMPL : S_OK;
}

// Counts by probing successive outputs until audioStreamOfOutput gives -1; before OpenStream the
// count is 0.
HRESULT WmSyncReader::GetOutputCount(DWORD* outputs)
{
    if (!outputs)
        return E_POINTER;
    *outputs = 0;
    while (audioStreamOfOutput(*outputs) >= 0)
        ++*outputs;
    return S_OK;
}

// Each output has only format index 0, describing 16-bit PCM at the stream's own rate and channel
// count.
HRESULT WmSyncReader::GetOutputFormat(DWORD output, DWORD format, IWMOutputMediaProps** props)
{
    if (!props)
        return E_POINTER;
    *props = nullptr;
    const int index = audioStreamOfOutput(output);
    if (index < 0 || format != 0)
        return E_INVALIDARG;
    const AVCodecParameters* parameters = format_->streams[index]->codecpar;
    const int channels = parameters->ch_layout.nb_channels;
    // One codec frame of 16-bit samples: 1152 samples × 2 channels × 2 bytes = 4608. Codecs
    // without a fixed frame size report 0.
    const ULONG sampleBytes = parameters->frame_size > 0 ? (ULONG)(parameters->frame_size * channels * 2) : 0;
    *props = new WmOutputMediaProps(channels, parameters->sample_rate, sampleBytes);
    return S_OK;
}

// Send/receive loop: try to receive, feed one packet on EAGAIN, and at the container's end send a
// null packet to drain. Once ended_ is set it returns false until a rewind or seek clears it.
bool WmSyncReader::nextFrame()
{
    while (!ended_) {
        const int received = Ffmpeg::avcodec_receive_frame(codec_, frame_);
        if (received == 0)
            return true;
        // Any result other than EAGAIN ends the stream, including AVERROR_EOF after draining;
        // EAGAIN while draining also ends it, so the loop can't spin.
        if (received != AVERROR(EAGAIN) || draining_) {
            ended_ = true;
            break;
        }
        if (Ffmpeg::av_read_frame(format_, packet_) < 0) {
            Ffmpeg::avcodec_send_packet(codec_, nullptr);
            draining_ = true;
            continue;
        }
        // Packets of other streams are read and discarded.
        if (packet_->stream_index == selected_)
            Ffmpeg::avcodec_send_packet(codec_, packet_);  // a damaged packet is passed over
        Ffmpeg::av_packet_unref(packet_);
    }
    return false;
}

// Returns the output sample index where the current frame starts. Without a seek it continues from
// nextSample_; after one it converts the frame's timestamp, taken relative to origin_, into
// samples at rate_.
int64_t WmSyncReader::frameStart() const
{
    if (timeKnown_)
        return nextSample_;
    const int64_t pts = frame_->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        return nextSample_;
    const AVStream* stream = format_->streams[selected_];
    const int64_t offset = pts - (originKnown_ ? origin_ : 0);
    int64_t sample = Ffmpeg::av_rescale_q(offset, stream->time_base, AVRational{1, rate_});
    // Container times are coarser than a sample; frames of a fixed length
    // sit on a grid of whole frames.
    const int fixed = firstLength_;
    // Example: with a first frame of 1152 samples, a timestamp converting to 115190 becomes
    // (115190 + 576) / 1152 × 1152 = 115200.
    if (fixed > 0 && frame_->nb_samples == fixed)
        sample = (sample + fixed / 2) / fixed * fixed;
    // Timestamps before the origin clamp to sample 0.
    return sample < 0 ? 0 : sample;
}

HRESULT WmSyncReader::GetNextSample(WORD streamNumber, INSSBuffer** sample, QWORD* time, QWORD* duration,
                                    DWORD* flags, DWORD* outputNumber, WORD* streamNumberOut)
{
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    // streamNumber 0 accepts the selected stream; any other value must equal the selected stream's
    // number.
    if (!format_ || selected_ < 0 || (streamNumber != 0 && streamNumber != selected_ + 1))
        return NS_E_INVALID_REQUEST;
    for (;;) {
        if (!nextFrame())
            return NS_E_NO_MORE_SAMPLES;
        // Built once from the first frame, it converts only the sample format to S16, keeping
        // layout and rate.
        if (!resampler_) {
            if (Ffmpeg::swr_alloc_set_opts2(&resampler_, &frame_->ch_layout, AV_SAMPLE_FMT_S16, frame_->sample_rate,
                                    &frame_->ch_layout, (AVSampleFormat)frame_->format, frame_->sample_rate, 0,
                                    nullptr)
                    < 0
                || Ffmpeg::swr_init(resampler_) < 0) {
                Ffmpeg::swr_free(&resampler_);
                return E_FAIL;
            }
        }
        const int frames = frame_->nb_samples;
        if (frames <= 0 || frame_->ch_layout.nb_channels != channels_ || frame_->sample_rate != rate_) {
            Ffmpeg::av_frame_unref(frame_);
            continue;  // a frame that changes the format mid-stream is not ours to deliver
        }
        int64_t first = frameStart();
        // Two bytes per sample per channel: 1024 stereo samples need 4096 bytes.
        std::vector<BYTE> bytes((size_t)frames * channels_ * 2);
        uint8_t* out = bytes.data();
        const int converted = Ffmpeg::swr_convert(resampler_, &out, frames, (const uint8_t**)frame_->extended_data, frames);
        Ffmpeg::av_frame_unref(frame_);
        // A frame that converts to nothing is skipped without moving nextSample_.
        if (converted <= 0)
            continue;
        bytes.resize((size_t)converted * channels_ * 2);
        // The position is known again, so the following frames chain from nextSample_ without
        // timestamps.
        timeKnown_ = true;
        nextSample_ = first + converted;
        // After SetRange, frames ending at or before the cut point are dropped whole.
        if (nextSample_ <= skipSample_)
            continue;
        // A frame straddling the cut is trimmed. With first 143000, skipSample_ 144000 and stereo,
        // 1000 × 4 = 4000 bytes are erased and the buffer starts at 144000.
        if (first < skipSample_) {
            bytes.erase(bytes.begin(), bytes.begin() + (std::ptrdiff_t)((skipSample_ - first) * channels_ * 2));
            first = skipSample_;
        }
        // Cleared after the first delivery, so later frames are never trimmed.
        skipSample_ = 0;
        // Start and duration round down to 100-ns units: 1152 samples at 44100 Hz give 261224.
        const QWORD start = (QWORD)Ffmpeg::av_rescale_rnd(first, (int64_t)UNITS_PER_SECOND, rate_, AV_ROUND_DOWN);
        const QWORD delivered = (QWORD)Ffmpeg::av_rescale_rnd(nextSample_ - first, (int64_t)UNITS_PER_SECOND, rate_, AV_ROUND_DOWN);
        if (time)
            *time = start;
        if (duration)
            *duration = delivered;
        if (flags)
            *flags = 0;
        // The output number is found by scanning outputs for the selected container index.
        if (outputNumber) {
            DWORD output = 0;
            while (audioStreamOfOutput(output) >= 0 && audioStreamOfOutput(output) != selected_)
                ++output;
            *outputNumber = output;
        }
        if (streamNumberOut)
            *streamNumberOut = (WORD)(selected_ + 1);
        *sample = new WmSampleBuffer(std::move(bytes));
        return S_OK;
    }
}

// Counts every container stream, not only the audio outputs; 0 before OpenStream.
HRESULT WmSyncReader::GetStreamCount(DWORD* count)
{
    if (!count)
        return E_POINTER;
    *count = format_ ? format_->nb_streams : 0;
    return S_OK;
}

// The profile index is the container index, and the config carries stream number index + 1; kinds
// other than audio and video get `other`.
HRESULT WmSyncReader::GetStream(DWORD index, IWMStreamConfig** config)
{
    if (!config)
        return E_POINTER;
    *config = nullptr;
    if (!format_ || index >= format_->nb_streams)
        return E_INVALIDARG;
    static const GUID other = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    const AVMediaType kind = format_->streams[index]->codecpar->codec_type;
    const GUID& type = kind == AVMEDIA_TYPE_AUDIO ? WMMEDIATYPE_Audio
                       : kind == AVMEDIA_TYPE_VIDEO ? WMMEDIATYPE_Video
                                                    : other;
    *config = new WmStreamConfig(type, (WORD)(index + 1));
    return S_OK;
}

// Only the file-level "Duration" exists. The container duration is used if positive, otherwise the
// selected stream's. A null value asks only for the size, 8 bytes.
HRESULT WmSyncReader::GetAttributeByName(WORD* streamNumber, const wchar_t* name, WMT_ATTR_DATATYPE* type,
                                         BYTE* value, WORD* length)
{
    if (!streamNumber || !name || !type || !length)
        return E_POINTER;
    if (!format_)
        return NS_E_INVALID_REQUEST;
    if (*streamNumber != 0 || std::wcscmp(name, L"Duration") != 0)
        return ASF_E_NOTFOUND;
    int64_t duration = format_->duration;
    if (duration == AV_NOPTS_VALUE || duration <= 0) {
        const AVStream* stream = selected_ >= 0 ? format_->streams[selected_] : nullptr;
        if (!stream || stream->duration == AV_NOPTS_VALUE || stream->duration <= 0)
            return ASF_E_NOTFOUND;
        duration = Ffmpeg::av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
    }
    *type = WMT_TYPE_QWORD;
    if (!value) {
        *length = (WORD)sizeof(QWORD);
        return S_OK;
    }
    if (*length < sizeof(QWORD))
        return E_INVALIDARG;
    // AV_TIME_BASE units are microseconds, so 3000000 (3 s) becomes 30000000.
    const QWORD units = (QWORD)Ffmpeg::av_rescale_q(duration, AV_TIME_BASE_Q, HUNDRED_NS);
    std::memcpy(value, &units, sizeof(units));
    *length = (WORD)sizeof(QWORD);
    return S_OK;
}
