#include "platform/quartz/AudioHeaderCheck.h"

#include "platform/quartz/GstreamerFunctions.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// The mark a refused pad carries (its data for this key is non-null).
constexpr const char* REFUSED_KEY = "kb2-header-refused";

unsigned long U32LE(const unsigned char* p)
{
    return (unsigned long)p[0] | (unsigned long)p[1] << 8 | (unsigned long)p[2] << 16 | (unsigned long)p[3] << 24;
}

using Verdict = AudioHeaderCheck::Verdict;

Verdict Judged(bool playable)
{
    return playable ? Verdict::Playable : Verdict::Refused;
}

// FLAC's STREAMINFO block body (34 bytes; 18 read): 20 bits of rate, 3 of
// channels less one.
Verdict StreamInfoVerdict(const unsigned char* s)
{
    return Judged(AudioHeaderCheck::Playable(((s[12] >> 1) & 7) + 1, (s[10] << 12) | (s[11] << 4) | (s[12] >> 4)));
}

// The worse of two verdicts: a refusal over a playable header over none.
Verdict Worse(Verdict a, Verdict b)
{
    return a == Verdict::Refused || b == Verdict::Refused   ? Verdict::Refused
           : a == Verdict::Playable || b == Verdict::Playable ? Verdict::Playable
                                                              : Verdict::Unknown;
}

// A WavPack block ("wvpk", a 32-byte header, then metadata sub-blocks):
// the rate and channel count its sub-blocks give, as the WavPack library
// reads them (a rate of 3 bytes, or of 4 with its top bit ignored; the
// channel count in the first byte of the channel information, or with 4
// more bits and one added in its long form). A block without them keeps
// the rate of its flags' table and one or two channels.
Verdict WavPackVerdict(const unsigned char* p, unsigned long size)
{
    const unsigned long end = std::min<unsigned long>(size, 8 + U32LE(p + 4));
    Verdict verdict = Verdict::Unknown;
    for (unsigned long at = 32; at + 2 <= end;) {
        const unsigned id = p[at];
        unsigned long length = (unsigned long)p[at + 1] * 2;
        unsigned long header = 2;
        if (id & 0x80) {
            if (at + 4 > end)
                break;
            length = ((unsigned long)p[at + 1] | (unsigned long)p[at + 2] << 8 | (unsigned long)p[at + 3] << 16) * 2;
            header = 4;
        }
        const unsigned char* data = p + at + header;
        if (at + header + length > end)
            break;
        // An odd length is stored one byte longer.
        const unsigned long bytes = (id & 0x40) && length > 0 ? length - 1 : length;
        if ((id & 0x3F) == 0x27 && (bytes == 3 || bytes == 4)) {
            long long rate = data[0] | data[1] << 8 | data[2] << 16;
            if (bytes == 4)
                rate |= (long long)(data[3] & 0x7F) << 24;
            verdict = Worse(verdict, Judged(AudioHeaderCheck::Playable(1, rate)));
        } else if ((id & 0x3F) == 0x0D && bytes >= 1) {
            const long long channels = bytes >= 6 ? data[0] + ((data[2] & 0x0F) << 8) + 1 : data[0];
            verdict = Worse(verdict, Judged(AudioHeaderCheck::Playable(channels, 1)));
        }
        at += header + length;
    }
    return verdict;
}

bool IsRefused(GstPad* pad)
{
    return Gstreamer::g_object_get_data((GObject*)pad, REFUSED_KEY) != nullptr;
}

Verdict BufferVerdict(GstBuffer* buffer, bool flac)
{
    GstMapInfo map;
    if (!buffer || !Gstreamer::gst_buffer_map(buffer, &map, GST_MAP_READ))
        return Verdict::Unknown;
    const Verdict verdict = AudioHeaderCheck::Judge(map.data, map.size, flac);
    Gstreamer::gst_buffer_unmap(buffer, &map);
    return verdict;
}

bool IsType(const GValue* value, const char* name)
{
    const char* type = value ? Gstreamer::g_type_name(G_VALUE_TYPE(value)) : nullptr;
    return type && std::strcmp(type, name) == 0;
}

// The rate and channel fields a structure has (either may be absent).
Verdict FieldsVerdict(const GstStructure* structure)
{
    int channels = 1;
    int rate = 1;
    const bool any = Gstreamer::gst_structure_get_int(structure, "channels", &channels)
                     | Gstreamer::gst_structure_get_int(structure, "rate", &rate);
    return any ? Judged(AudioHeaderCheck::Playable(channels, rate)) : Verdict::Unknown;
}

// The codecs whose header is read from its bytes; their caps' own fields
// are the container's, which the decoder does not follow (a WavPack
// decoder reads every block's own).
bool HeaderCodec(const char* name)
{
    return std::strcmp(name, "audio/x-vorbis") == 0 || std::strcmp(name, "audio/x-opus") == 0
           || std::strcmp(name, "audio/x-speex") == 0 || std::strcmp(name, "audio/x-flac") == 0
           || std::strcmp(name, "audio/x-wavpack") == 0;
}

bool IsFlac(GstPad* pad)
{
    GstCaps* caps = Gstreamer::gst_pad_get_current_caps(pad);
    bool flac = false;
    if (caps && Gstreamer::gst_caps_get_size(caps) > 0)
        flac = std::strcmp(Gstreamer::gst_structure_get_name(Gstreamer::gst_caps_get_structure(caps, 0)),
                           "audio/x-flac")
               == 0;
    if (caps)
        Gstreamer::gst_caps_unref(caps);
    return flac;
}

// The codec headers among a structure's stream headers.
Verdict StreamHeadersVerdict(const GstStructure* structure)
{
    Verdict verdict = Verdict::Unknown;
    const GValue* headers = Gstreamer::gst_structure_get_value(structure, "streamheader");
    if (!IsType(headers, "GstValueArray"))
        return verdict;
    const bool flac = std::strcmp(Gstreamer::gst_structure_get_name(structure), "audio/x-flac") == 0;
    for (guint k = 0; k < Gstreamer::gst_value_array_get_size(headers); k++) {
        const GValue* header = Gstreamer::gst_value_array_get_value(headers, k);
        if (IsType(header, "GstBuffer"))
            verdict = Worse(verdict, BufferVerdict((GstBuffer*)Gstreamer::g_value_get_boxed(header), flac));
    }
    return verdict;
}

// The caps a decoder is given: the headers among its stream headers, or,
// for other codecs, the caps' rate and channels.
Verdict DecoderCapsVerdict(GstCaps* caps)
{
    Verdict verdict = Verdict::Unknown;
    for (guint i = 0; caps && i < Gstreamer::gst_caps_get_size(caps); i++) {
        const GstStructure* structure = Gstreamer::gst_caps_get_structure(caps, i);
        const char* name = Gstreamer::gst_structure_get_name(structure);
        verdict = Worse(verdict, HeaderCodec(name) ? StreamHeadersVerdict(structure) : FieldsVerdict(structure));
    }
    return verdict;
}

// What a refused pad lets by: events but new caps (the end of stream among
// them, so that the stream ends after the sound before), never data.
GstPadProbeReturn AfterRefusal(GstPadProbeInfo* info)
{
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM)
        return GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_CAPS ? GST_PAD_PROBE_DROP
                                                                                : GST_PAD_PROBE_OK;
    return GST_PAD_PROBE_DROP;
}

GstPadProbeReturn Judged(AudioHeaderCheck* check, GstPad* pad, GstPadProbeInfo* info, Verdict verdict)
{
    if (verdict == Verdict::Playable)
        check->taken();
    if (verdict != Verdict::Refused)
        return GST_PAD_PROBE_OK;
    check->refuse(pad);
    return AfterRefusal(info);
}

// The header packets among the buffers a pad passes.
GstPadProbeReturn BuffersJudged(AudioHeaderCheck* check, GstPad* pad, GstPadProbeInfo* info)
{
    const bool flac = IsFlac(pad);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER)
        return Judged(check, pad, info, BufferVerdict(GST_PAD_PROBE_INFO_BUFFER(info), flac));
    Verdict verdict = Verdict::Unknown;
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
        for (guint i = 0; i < Gstreamer::gst_buffer_list_length(list); i++)
            verdict = Worse(verdict, BufferVerdict(Gstreamer::gst_buffer_list_get(list, i), flac));
    }
    return Judged(check, pad, info, verdict);
}

// The caps a downstream event sets, or null for any other event.
GstCaps* CapsOf(GstPadProbeInfo* info)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return nullptr;
    GstCaps* caps = nullptr;
    Gstreamer::gst_event_parse_caps(event, &caps);
    return caps;
}

// A decoder's input: caps with stream headers, header packets among the
// buffers.
GstPadProbeReturn DecoderProbe(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    AudioHeaderCheck* check = (AudioHeaderCheck*)data;
    if (IsRefused(pad))
        return AfterRefusal(info);
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstCaps* caps = CapsOf(info);
        return caps ? Judged(check, pad, info, DecoderCapsVerdict(caps)) : GST_PAD_PROBE_OK;
    }
    return BuffersJudged(check, pad, info);
}

// A demultiplexer's or parser's output: raw audio caps, and the codec
// headers it gives out, checked here too as they come in the stream's own
// order (the decoders of a chained file's links run on threads of their
// own), so that a refused header after one taken is known as a later one.
GstPadProbeReturn OutputProbe(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    AudioHeaderCheck* check = (AudioHeaderCheck*)data;
    if (IsRefused(pad))
        return AfterRefusal(info);
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstCaps* caps = CapsOf(info);
        if (!caps)
            return GST_PAD_PROBE_OK;
        Verdict verdict = Verdict::Unknown;
        for (guint i = 0; caps && i < Gstreamer::gst_caps_get_size(caps); i++) {
            const GstStructure* structure = Gstreamer::gst_caps_get_structure(caps, i);
            if (std::strcmp(Gstreamer::gst_structure_get_name(structure), "audio/x-raw") == 0)
                verdict = Worse(verdict, FieldsVerdict(structure));
            else if (HeaderCodec(Gstreamer::gst_structure_get_name(structure)))
                verdict = Worse(verdict, StreamHeadersVerdict(structure));
        }
        return Judged(check, pad, info, verdict);
    }
    return BuffersJudged(check, pad, info);
}

constexpr GstPadProbeType WATCHED = (GstPadProbeType)(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST
                                                      | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM);

// A demultiplexer's or parser's output pad: its headers are checked.
void WatchOutput(GstPad* pad, AudioHeaderCheck* check)
{
    if (GST_PAD_DIRECTION(pad) == GST_PAD_SRC)
        check->attached(GST_OBJECT_CAST(pad), Gstreamer::gst_pad_add_probe(pad, WATCHED, OutputProbe, check, nullptr),
                        true);
}

// A stream a demultiplexer begins once a header was refused comes after
// the refused one (a later link): it is dropped too. Decoders and parsers
// are set up in no such order (the first link's decoder may come after a
// later link was refused); what they get is dropped where it comes out of
// the demultiplexer.
void PadAdded(GstElement*, GstPad* pad, gpointer data)
{
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    AudioHeaderCheck* check = (AudioHeaderCheck*)data;
    if (check->ended())
        check->refuse(pad);
    WatchOutput(pad, check);
}

void ElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data)
{
    AudioHeaderCheck* check = (AudioHeaderCheck*)data;
    GstElementFactory* factory = Gstreamer::gst_element_get_factory(element);
    const char* klass = factory ? Gstreamer::gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS)
                                : nullptr;
    if (!klass)
        return;
    if (std::strstr(klass, "Decoder") && std::strstr(klass, "Audio")) {
        if (GstPad* pad = Gstreamer::gst_element_get_static_pad(element, "sink")) {
            check->attached(GST_OBJECT_CAST(pad),
                            Gstreamer::gst_pad_add_probe(pad, WATCHED, DecoderProbe, check, nullptr), true);
            Gstreamer::gst_object_unref(pad);
        }
    } else if (std::strstr(klass, "Demux") || std::strstr(klass, "Parse")) {
        if (GstPad* pad = Gstreamer::gst_element_get_static_pad(element, "src")) {
            WatchOutput(pad, check);
            Gstreamer::gst_object_unref(pad);
        }
        check->attached(GST_OBJECT_CAST(element),
                        Gstreamer::g_signal_connect_data(element, "pad-added", G_CALLBACK(PadAdded), check, nullptr,
                                                         (GConnectFlags)0),
                        false);
    }
}

} // namespace

bool AudioHeaderCheck::Playable(long long channels, long long rate)
{
    return channels >= 1 && channels <= MAX_CHANNELS && rate >= 1 && rate <= MAX_RATE;
}

AudioHeaderCheck::Verdict AudioHeaderCheck::Judge(const unsigned char* p, unsigned long size, bool flac)
{
    if (size >= 16 && std::memcmp(p, "\x01vorbis", 7) == 0)
        return Judged(Playable(p[11], (long long)U32LE(p + 12)));
    if (size >= 52 && std::memcmp(p, "Speex   ", 8) == 0)
        return Judged(Playable((long long)U32LE(p + 48), (long long)U32LE(p + 36)));
    // Opus always decodes at 48000 Hz; its head's rate is the input's.
    if (size >= 10 && std::memcmp(p, "OpusHead", 8) == 0)
        return Judged(Playable(p[9], 48000));
    // Ogg FLAC's mapping head, then "fLaC" and the STREAMINFO block, which
    // the mapping puts there: read as such whatever type its header gives.
    if (size >= 17 + 18 && std::memcmp(p, "\x7f" "FLAC", 5) == 0 && std::memcmp(p + 9, "fLaC", 4) == 0)
        return StreamInfoVerdict(p + 17);
    // Native FLAC's beginning with its first block.
    if (size >= 8 + 18 && std::memcmp(p, "fLaC", 4) == 0)
        return (p[4] & 0x7F) != 0 ? Verdict::Unknown : StreamInfoVerdict(p + 8);
    if (size >= 32 && std::memcmp(p, "wvpk", 4) == 0)
        return WavPackVerdict(p, size);
    // A FLAC parser hands the STREAMINFO block on by itself.
    if (flac && size >= 4 + 18 && (p[0] & 0x7F) == 0 && p[1] == 0 && p[2] == 0 && p[3] == 34)
        return StreamInfoVerdict(p + 4);
    return Verdict::Unknown;
}

void AudioHeaderCheck::watch(GstElement* playbin)
{
    attached(GST_OBJECT_CAST(playbin),
             Gstreamer::g_signal_connect_data(playbin, "deep-element-added", G_CALLBACK(ElementAdded), this, nullptr,
                                              (GConnectFlags)0),
             false);
}

void AudioHeaderCheck::attached(GstObject* object, unsigned long id, bool probe)
{
    if (id == 0)
        return;
    std::list<Attachment> gone;
    std::lock_guard<std::mutex> lock(attachmentsLock_);
    // What the playbin has dropped since is forgotten, so that a long
    // chain of links keeps no growing list.
    for (auto at = attachments_.begin(); at != attachments_.end();) {
        const auto next = std::next(at);
        if (gpointer alive = Gstreamer::g_weak_ref_get(&at->object))
            Gstreamer::gst_object_unref(alive);
        else
            gone.splice(gone.end(), attachments_, at);
        at = next;
    }
    for (Attachment& a : gone)
        Gstreamer::g_weak_ref_clear(&a.object);
    attachments_.emplace_back();
    Attachment& added = attachments_.back();
    Gstreamer::g_weak_ref_init(&added.object, object);
    added.id = id;
    added.probe = probe;
}

void AudioHeaderCheck::unwatch()
{
    std::list<Attachment> attachments;
    {
        std::lock_guard<std::mutex> lock(attachmentsLock_);
        attachments.swap(attachments_);
    }
    for (Attachment& a : attachments) {
        if (gpointer object = Gstreamer::g_weak_ref_get(&a.object)) {
            if (a.probe)
                Gstreamer::gst_pad_remove_probe((GstPad*)object, a.id);
            else
                Gstreamer::g_signal_handler_disconnect(object, a.id);
            Gstreamer::gst_object_unref(object);
        }
        Gstreamer::g_weak_ref_clear(&a.object);
    }
}

void AudioHeaderCheck::restart()
{
    // Whatever the old playbin's unwatch left (nothing, once it has run).
    unwatch();
    built_ = false;
    refusedEarly_ = false;
    ended_ = false;
    taken_ = false;
}

void AudioHeaderCheck::refuse(GstPad* pad)
{
    if (IsRefused(pad))
        return;
    Gstreamer::g_object_set_data((GObject*)pad, REFUSED_KEY, (gpointer)REFUSED_KEY);
    if (built_ || taken_) {
        ended_ = true;
        return;
    }
    refusedEarly_ = true;
    // The error fails the state change under way at once.
    GstElement* element = Gstreamer::gst_pad_get_parent_element(pad);
    if (!element)
        return;
    GError* error = Gstreamer::g_error_new_literal(Gstreamer::gst_stream_error_quark(), GST_STREAM_ERROR_FORMAT,
                                                   "audio header claims a rate or channel count not played");
    Gstreamer::gst_element_post_message(element, Gstreamer::gst_message_new_error(GST_OBJECT_CAST(element), error,
                                                                                  nullptr));
    Gstreamer::g_error_free(error);
    Gstreamer::gst_object_unref(element);
}
