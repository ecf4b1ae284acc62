#include "platform/quartz/FilterGraph.h"

#include "platform/kernel32/LayerSupport.h"
#include "platform/quartz/GstreamerFunctions.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>

namespace {

// How long a state change (pre-rolling, seeking) may take.
constexpr GstClockTime STATE_WAIT = 10 * GST_SECOND;
// How often the audio streams and the length are asked for again, 10 ms
// apart, once the graph has pre-rolled.
constexpr int SETTLE_TRIES = 100;

bool gstreamerReady()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = Gstreamer::library().load() && Gstreamer::gst_init_check(nullptr, nullptr, nullptr); });
    return ready;
}

bool headless()
{
    const char* flag = std::getenv("KB2_HEADLESS");
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    return (flag && std::strcmp(flag, "1") == 0) || (driver && std::strcmp(driver, "dummy") == 0);
}

// Where the graph's sound goes: a WAV file named by KB2_GRAPH_AUDIO_FILE
// (written in real time, for checking what was played), no device when
// headless, else the system's output. The balance sits right before the
// sink (named "pan"; absent without GStreamer's good plug-ins), so a change
// is heard at once rather than after the buffered sound. Null when
// GStreamer lacks the elements.
GstElement* audioSink()
{
    const char* file = std::getenv("KB2_GRAPH_AUDIO_FILE");
    const bool toFile = file && *file;
    std::string description;
    if (GstElementFactory* panorama = Gstreamer::gst_element_factory_find("audiopanorama")) {
        Gstreamer::gst_object_unref(panorama);
        description = "audiopanorama name=pan method=simple ! audioconvert ! ";
    }
    if (toFile)
        description += "audioconvert ! audio/x-raw,format=S16LE ! wavenc ! filesink name=out";
    else if (headless())
        description += "fakesink name=out";
    else
        description += "autoaudiosink name=out";
    GstElement* sink = Gstreamer::gst_parse_bin_from_description(description.c_str(), TRUE, nullptr);
    if (!sink)
        return nullptr;
    GstElement* out = Gstreamer::gst_bin_get_by_name(GST_BIN_CAST(sink), "out");
    if (out) {
        if (toFile)
            Gstreamer::g_object_set(out, "location", file, nullptr);
        if (Gstreamer::g_object_class_find_property(G_OBJECT_GET_CLASS(out), "sync"))
            Gstreamer::g_object_set(out, "sync", TRUE, nullptr);
        Gstreamer::gst_object_unref(out);
    }
    return sink;
}

// The playbin's bus handler, on the thread that posts each message: the end
// of stream comes once every sink has played its last sample. Nothing reads
// the bus, so every message is dropped here; kept, the tags of each link of
// a chained stream and every state change would pile up for the graph's
// life. A dropped message is the handler's to unref: each holds its
// poster, and so the whole playbin, alive.
GstBusSyncReply noteMessage(GstBus*, GstMessage* message, gpointer graph)
{
    static_cast<FilterGraph*>(graph)->note(message);
    Gstreamer::gst_message_unref(message);
    return GST_BUS_DROP;
}

// The playbins that exist: counted when made, and again when GStreamer
// finalizes them.
std::atomic<long> g_playbinsAlive{0};

void playbinFinalized(gpointer, GObject*)
{
    g_playbinsAlive--;
}

double gainOf(long hundredthsOfDecibel)
{
    return hundredthsOfDecibel <= -10000 ? 0.0 : std::pow(10.0, hundredthsOfDecibel / 2000.0);
}

} // namespace

long quartzTestPlaybinsAlive()
{
    return g_playbinsAlive;
}

FilterGraph::FilterGraph() = default;

FilterGraph::~FilterGraph()
{
    releasePlaybin();
}

void FilterGraph::releasePlaybin()
{
    if (!playbin_)
        return;
    // The null state joins the streaming threads; until then the bus
    // handler and the header check still watch (the check guards the
    // decoders to the last buffer). Then the handler and the check's probes
    // and signal handlers go, before the playbin is let go: whatever of it
    // GStreamer keeps alive after holds no pointer to the graph.
    Gstreamer::gst_element_set_state(playbin_, GST_STATE_NULL);
    if (GstBus* bus = Gstreamer::gst_element_get_bus(playbin_)) {
        Gstreamer::gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        Gstreamer::gst_object_unref(bus);
    }
    headerCheck_.unwatch();
    if (panorama_)
        Gstreamer::gst_object_unref(panorama_);
    panorama_ = nullptr;
    Gstreamer::gst_object_unref(playbin_);
    playbin_ = nullptr;
}

HRESULT FilterGraph::Create(REFIID iid, void** object)
{
    FilterGraph* graph = new FilterGraph;
    const HRESULT result = graph->QueryInterface(iid, object);
    graph->Release();
    return result;
}

HRESULT FilterGraph::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IGraphBuilder))
        *object = static_cast<IGraphBuilder*>(this);
    else if (IsEqualGUID(iid, IID_IMediaControl))
        *object = static_cast<IMediaControl*>(this);
    else if (IsEqualGUID(iid, IID_IMediaSeeking))
        *object = static_cast<IMediaSeeking*>(this);
    else if (IsEqualGUID(iid, IID_IBasicAudio))
        *object = static_cast<IBasicAudio*>(this);
    else if (IsEqualGUID(iid, IID_IVideoWindow))
        *object = static_cast<IVideoWindow*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG FilterGraph::AddRef()
{
    return ++references_;
}

ULONG FilterGraph::Release()
{
    const ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

bool FilterGraph::setState(int state)
{
    if (!playbin_ || Gstreamer::gst_element_set_state(playbin_, (GstState)state) == GST_STATE_CHANGE_FAILURE)
        return false;
    return Gstreamer::gst_element_get_state(playbin_, nullptr, nullptr, STATE_WAIT) != GST_STATE_CHANGE_FAILURE;
}

HRESULT FilterGraph::RenderFile(const wchar_t* file, const wchar_t*)
{
    if (!file)
        return E_POINTER;
    if (playbin_)
        return E_UNEXPECTED;
    if (!gstreamerReady())
        return VFW_E_CANNOT_RENDER;
    std::string path = kb2layer::wideToUtf8(file);
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    gchar* uri = Gstreamer::gst_uri_is_valid(path.c_str()) ? Gstreamer::g_strdup(path.c_str()) : Gstreamer::gst_filename_to_uri(path.c_str(), nullptr);
    GstElement* playbin = Gstreamer::gst_element_factory_make("playbin", nullptr);
    if (playbin) {
        g_playbinsAlive++;
        Gstreamer::g_object_weak_ref((GObject*)playbin, playbinFinalized, nullptr);
    }
    GstElement* video = Gstreamer::gst_element_factory_make("fakesink", nullptr);
    GstElement* audio = audioSink();
    if (!uri || !playbin || !video || !audio) {
        Gstreamer::g_free(uri);
        for (GstElement* element : {playbin, video, audio}) {
            if (element)
                Gstreamer::gst_object_unref(Gstreamer::gst_object_ref_sink(element));
        }
        return VFW_E_CANNOT_RENDER;
    }
    Gstreamer::g_object_set(video, "sync", TRUE, nullptr);
    Gstreamer::g_object_set(playbin, "uri", uri, "video-sink", video, "audio-sink", audio, nullptr);
    Gstreamer::g_free(uri);
    // The balance needs the panorama element (GStreamer's good plug-ins);
    // without it the balance is kept but not heard. Its simple method only
    // lowers the far side, as a balance does.
    panorama_ = Gstreamer::gst_bin_get_by_name(GST_BIN_CAST(audio), "pan");
    playbin_ = (GstElement*)Gstreamer::gst_object_ref_sink(playbin);
    watchBus();
    headerCheck_.watch(playbin_);
    // A refused header fails the state change with an error at once.
    if (!setState(GST_STATE_PAUSED) || headerCheck_.refused()) {
        releasePlaybin();
        return VFW_E_CANNOT_RENDER;
    }
    // A chained stream may, for a moment after pre-rolling, show no audio
    // stream and give no length: both are asked again for a while, and the
    // length is kept for a query that fails later.
    gint audioStreams = 0;
    long long length = 0;
    for (int tries = 0;; tries++) {
        Gstreamer::g_object_get(playbin_, "n-audio", &audioStreams, nullptr);
        if ((audioStreams > 0 && duration(&length)) || tries == SETTLE_TRIES)
            break;
        Gstreamer::g_usleep(10000);
    }
    if (audioStreams < 1) {
        releasePlaybin();
        return VFW_E_CANNOT_RENDER;
    }
    headerCheck_.built();
    put_Volume(volume_);
    put_Balance(balance_);
    return S_OK;
}

HRESULT FilterGraph::Run()
{
    return setState(GST_STATE_PLAYING) ? S_OK : (playbin_ ? E_FAIL : VFW_E_NOT_CONNECTED);
}

HRESULT FilterGraph::Pause()
{
    return setState(GST_STATE_PAUSED) ? S_OK : (playbin_ ? E_FAIL : VFW_E_NOT_CONNECTED);
}

HRESULT FilterGraph::Stop()
{
    // The graph stops where it is; its position stays.
    return setState(GST_STATE_PAUSED) ? S_OK : (playbin_ ? E_FAIL : VFW_E_NOT_CONNECTED);
}

int FilterGraph::sampleRate() const
{
    if (!playbin_)
        return 0;
    GstPad* pad = nullptr;
    Gstreamer::g_signal_emit_by_name(playbin_, "get-audio-pad", 0, &pad);
    if (!pad)
        return 0;
    int rate = 0;
    GstCaps* caps = Gstreamer::gst_pad_get_current_caps(pad);
    if (caps && Gstreamer::gst_caps_get_size(caps) > 0)
        Gstreamer::gst_structure_get_int(Gstreamer::gst_caps_get_structure(caps, 0), "rate", &rate);
    if (caps)
        Gstreamer::gst_caps_unref(caps);
    Gstreamer::gst_object_unref(pad);
    return rate;
}

// To samples to the nearest frame: a length or position GStreamer rounded
// down to whole nanoseconds is again the frame it came from.
LONGLONG FilterGraph::toFormat(LONGLONG nanoseconds, bool samples) const
{
    if (!samples)
        return nanoseconds / 100;
    return (LONGLONG)Gstreamer::gst_util_uint64_scale_round((guint64)nanoseconds, (guint64)sampleRate(), GST_SECOND);
}

LONGLONG FilterGraph::fromFormat(LONGLONG value) const
{
    if (!samples_)
        return value * 100;
    const int rate = sampleRate();
    return rate > 0 ? (LONGLONG)Gstreamer::gst_util_uint64_scale((guint64)value, GST_SECOND, (guint64)rate) : -1;
}

HRESULT FilterGraph::SetTimeFormat(const GUID* format)
{
    if (!format)
        return E_POINTER;
    if (IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME))
        samples_ = false;
    else if (IsEqualGUID(*format, TIME_FORMAT_SAMPLE) && sampleRate() > 0)
        samples_ = true;
    else
        return E_INVALIDARG;
    return S_OK;
}

HRESULT FilterGraph::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                       const GUID* sourceFormat)
{
    if (!target)
        return E_POINTER;
    auto samplesIn = [this](const GUID* format, bool* samples) {
        if (!format)
            *samples = samples_;
        else if (IsEqualGUID(*format, TIME_FORMAT_SAMPLE) || IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME))
            *samples = IsEqualGUID(*format, TIME_FORMAT_SAMPLE);
        else
            return false;
        return !*samples || sampleRate() > 0;
    };
    bool fromSamples = false;
    bool toSamples = false;
    if (!samplesIn(sourceFormat, &fromSamples) || !samplesIn(targetFormat, &toSamples) || source < 0)
        return E_INVALIDARG;
    const LONGLONG nanoseconds =
        fromSamples ? (LONGLONG)Gstreamer::gst_util_uint64_scale((guint64)source, GST_SECOND, (guint64)sampleRate())
                    : source * 100;
    *target = toFormat(nanoseconds, toSamples);
    return S_OK;
}

void FilterGraph::watchBus()
{
    GstBus* bus = Gstreamer::gst_element_get_bus(playbin_);
    if (!bus)
        return;
    Gstreamer::gst_bus_set_sync_handler(bus, noteMessage, this, nullptr);
    Gstreamer::gst_object_unref(bus);
}

void FilterGraph::note(GstMessage* message)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
        ended_ = true;
    else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
        failed_ = true;
}

bool FilterGraph::lastGood(const std::atomic<long long>& last, long long* nanoseconds) const
{
    const long long value = last;
    if (!playbin_ || failed_ || value < 0)
        return false;
    *nanoseconds = value;
    return true;
}

bool FilterGraph::duration(long long* nanoseconds) const
{
    gint64 length = -1;
    if (!playbin_)
        return false;
    if (!Gstreamer::gst_element_query_duration(playbin_, GST_FORMAT_TIME, &length) || length < 0)
        return lastGood(lastDuration_, nanoseconds);
    lastDuration_ = length;
    *nanoseconds = length;
    return true;
}

bool FilterGraph::currentPosition(long long* nanoseconds) const
{
    if (!playbin_)
        return false;
    if (ended_ && duration(nanoseconds))
        return true;
    gint64 position = -1;
    if (!Gstreamer::gst_element_query_position(playbin_, GST_FORMAT_TIME, &position) || position < 0)
        return lastGood(lastPosition_, nanoseconds);
    lastPosition_ = position;
    *nanoseconds = position;
    return true;
}

HRESULT FilterGraph::GetStopPosition(LONGLONG* stop)
{
    if (!stop)
        return E_POINTER;
    long long length = 0;
    if (!duration(&length))
        return VFW_E_TIME_NOT_SET;
    *stop = toFormat(length, samples_);
    return S_OK;
}

HRESULT FilterGraph::GetCurrentPosition(LONGLONG* current)
{
    if (!current)
        return E_POINTER;
    long long position = 0;
    if (!currentPosition(&position))
        return VFW_E_TIME_NOT_SET;
    *current = toFormat(position, samples_);
    return S_OK;
}

HRESULT FilterGraph::GetPositions(LONGLONG* current, LONGLONG* stop)
{
    if (!current || !stop)
        return E_POINTER;
    // Both in one format, whatever another thread sets meanwhile.
    const bool samples = samples_;
    long long position = 0;
    long long length = 0;
    if (!currentPosition(&position) || !duration(&length))
        return VFW_E_TIME_NOT_SET;
    *current = toFormat(position, samples);
    *stop = toFormat(length, samples);
    return S_OK;
}

HRESULT FilterGraph::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG*, DWORD stopFlags)
{
    if (!playbin_)
        return VFW_E_NOT_CONNECTED;
    if ((stopFlags & 0x3u) != AM_SEEKING_NoPositioning)
        return E_NOTIMPL;  // the stop position stays the stream's end
    if ((currentFlags & 0x3u) == AM_SEEKING_NoPositioning)
        return S_OK;
    if ((currentFlags & 0x3u) != AM_SEEKING_AbsolutePositioning || !current || *current < 0)
        return E_INVALIDARG;
    const LONGLONG target = fromFormat(*current);
    if (target < 0)
        return E_FAIL;
    // A seek plays on from its target, even after the end; the end that
    // follows it is marked anew. Cleared first, so that an end the seek
    // reaches at once is not lost.
    const bool ended = ended_.exchange(false);
    if (!Gstreamer::gst_element_seek_simple(playbin_, GST_FORMAT_TIME,
                                 (GstSeekFlags)(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), target)) {
        ended_ = ended;
        return E_FAIL;
    }
    // Until the playbin answers again, its position is the seek's target.
    lastPosition_ = target;
    Gstreamer::gst_element_get_state(playbin_, nullptr, nullptr, STATE_WAIT);
    return S_OK;
}

HRESULT FilterGraph::put_Volume(long volume)
{
    if (volume < -10000 || volume > 0)
        return E_INVALIDARG;
    volume_ = volume;
    if (playbin_)
        Gstreamer::g_object_set(playbin_, "volume", gainOf(volume), nullptr);
    return S_OK;
}

HRESULT FilterGraph::get_Volume(long* volume)
{
    if (!volume)
        return E_POINTER;
    *volume = volume_;
    return S_OK;
}

HRESULT FilterGraph::put_Balance(long balance)
{
    if (balance < -10000 || balance > 10000)
        return E_INVALIDARG;
    balance_ = balance;
    if (panorama_) {
        // The attenuated side's gain, as a panorama toward the other side.
        const double toward = 1.0 - gainOf(-std::labs(balance));
        Gstreamer::g_object_set(panorama_, "panorama", (gfloat)(balance < 0 ? -toward : toward), nullptr);
    }
    return S_OK;
}

HRESULT FilterGraph::get_Balance(long* balance)
{
    if (!balance)
        return E_POINTER;
    *balance = balance_;
    return S_OK;
}

HRESULT FilterGraph::put_AutoShow(long autoShow)
{
    // Video goes to a sink that shows nothing, whatever is asked.
    autoShow_ = autoShow;
    return S_OK;
}
