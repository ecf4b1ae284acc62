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
// How far before its target a seek may leave the playbin and still count
// as done, and how near its end a seek may bring it to its end at once.
constexpr gint64 SEEK_SLACK = 10 * GST_MSECOND;
constexpr gint64 SEEK_END_SLACK = 100 * GST_MSECOND;
// How often, 2 ms apart, a seek looks for what reached the sink after its
// flush (a sample or the end) before it takes the playbin's word.
constexpr int SEEK_SETTLE_TRIES = 500;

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

// Where the graph's sound goes: the WAV file `file` (written in real time,
// for checking what was played), no device when headless, else the
// system's output. The balance sits right before the sink (named "pan";
// absent without GStreamer's good plug-ins), so a change is heard at once
// rather than after the buffered sound. Null when GStreamer lacks the
// elements.
GstElement* audioSink(const std::string& file)
{
    const bool toFile = !file.empty();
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
            Gstreamer::g_object_set(out, "location", file.c_str(), nullptr);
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

// The audio sink's input: after a seek's flush, whether a sample or the
// end of stream reaches it first.
GstPadProbeReturn sinkProbe(GstPad*, GstPadProbeInfo* info, gpointer graph)
{
    FilterGraph* filterGraph = static_cast<FilterGraph*>(graph);
    if (info->type & (GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST)) {
        filterGraph->sinkSaw(FilterGraph::SinkSample);
    } else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info)) {
        if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP)
            filterGraph->sinkSaw(FilterGraph::SinkFlushed);
        else if (GST_EVENT_TYPE(event) == GST_EVENT_EOS)
            filterGraph->sinkSaw(FilterGraph::SinkEnd);
    }
    return GST_PAD_PROBE_OK;
}

constexpr GstPadProbeType SINK_WATCHED =
    (GstPadProbeType)(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM
                      | GST_PAD_PROBE_TYPE_EVENT_FLUSH);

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

// Marks a playbin the graph has let go (set under its state lock).
const char* const RELEASED_KEY = "kb2-graph-released";

bool Released(GstElement* playbin)
{
    return Gstreamer::g_object_get_data((GObject*)playbin, RELEASED_KEY) != nullptr;
}

// Puts the playbin in `state` and waits for it to get there, unless the
// graph has let it go: a channel call that took the playbin before it was
// let go must not start it again once its streaming threads have been
// joined and the header check has left it. The check and the change are
// made under the playbin's own state lock, which every change of its state
// holds anyway, and the release marks it under that lock.
bool SetState(GstElement* playbin, GstState state)
{
    Gstreamer::g_rec_mutex_lock(GST_STATE_GET_LOCK(playbin));
    const bool changing =
        !Released(playbin) && Gstreamer::gst_element_set_state(playbin, state) != GST_STATE_CHANGE_FAILURE;
    Gstreamer::g_rec_mutex_unlock(GST_STATE_GET_LOCK(playbin));
    if (!changing)
        return false;
    // A change another thread makes meanwhile (a channel call, or the
    // graph's own once it is built anew) ends the wait with a failure, not
    // the playbin's: the playbin then goes where the later change takes
    // it, and only a failure of that change fails.
    return Gstreamer::gst_element_get_state(playbin, nullptr, nullptr, STATE_WAIT) != GST_STATE_CHANGE_FAILURE
           || Gstreamer::gst_element_get_state(playbin, nullptr, nullptr, 0) != GST_STATE_CHANGE_FAILURE;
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

GstElement* FilterGraph::currentPlaybin() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return playbin_ ? (GstElement*)Gstreamer::gst_object_ref(playbin_) : nullptr;
}

bool FilterGraph::setState(int state)
{
    GstElement* playbin = currentPlaybin();
    if (!playbin)
        return false;
    const bool done = SetState(playbin, (GstState)state);
    Gstreamer::gst_object_unref(playbin);
    return done;
}

HRESULT FilterGraph::RenderFile(const wchar_t* file, const wchar_t*)
{
    if (!file)
        return E_POINTER;
    if (!uri_.empty())
        return E_UNEXPECTED;
    if (!gstreamerReady())
        return VFW_E_CANNOT_RENDER;
    std::string path = kb2layer::wideToUtf8(file);
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    gchar* uri = Gstreamer::gst_uri_is_valid(path.c_str()) ? Gstreamer::g_strdup(path.c_str()) : Gstreamer::gst_filename_to_uri(path.c_str(), nullptr);
    if (!uri)
        return VFW_E_CANNOT_RENDER;
    uri_ = uri;
    Gstreamer::g_free(uri);
    const char* audioFile = std::getenv("KB2_GRAPH_AUDIO_FILE");
    audioFile_ = audioFile ? audioFile : "";
    if (!buildPlaybin()) {
        uri_.clear();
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
        uri_.clear();
        return VFW_E_CANNOT_RENDER;
    }
    // The rate samples are counted in from now on, whatever a later link's.
    sampleRate();
    headerCheck_.built();
    return S_OK;
}

bool FilterGraph::buildPlaybin()
{
    GstElement* playbin = Gstreamer::gst_element_factory_make("playbin", nullptr);
    if (playbin) {
        g_playbinsAlive++;
        Gstreamer::g_object_weak_ref((GObject*)playbin, playbinFinalized, nullptr);
    }
    GstElement* video = Gstreamer::gst_element_factory_make("fakesink", nullptr);
    GstElement* audio = audioSink(audioFile_);
    if (!playbin || !video || !audio) {
        for (GstElement* element : {playbin, video, audio}) {
            if (element)
                Gstreamer::gst_object_unref(Gstreamer::gst_object_ref_sink(element));
        }
        return false;
    }
    Gstreamer::g_object_set(video, "sync", TRUE, nullptr);
    Gstreamer::g_object_set(playbin, "uri", uri_.c_str(), "video-sink", video, "audio-sink", audio, nullptr);
    playbin = (GstElement*)Gstreamer::gst_object_ref_sink(playbin);
    // Watched before a channel call can find it and start it.
    watchBus(playbin);
    headerCheck_.watch(playbin);
    if (GstPad* pad = Gstreamer::gst_element_get_static_pad(audio, "sink")) {
        sinkProbe_ = Gstreamer::gst_pad_add_probe(pad, SINK_WATCHED, sinkProbe, this, nullptr);
        sinkPad_ = pad;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The balance needs the panorama element (GStreamer's good
        // plug-ins); without it the balance is kept but not heard. Its
        // simple method only lowers the far side, as a balance does.
        panorama_ = Gstreamer::gst_bin_get_by_name(GST_BIN_CAST(audio), "pan");
        playbin_ = playbin;
    }
    put_Volume(volume_);
    put_Balance(balance_);
    // A refused header fails the state change with an error at once.
    if (!setState(GST_STATE_PAUSED) || headerCheck_.refused()) {
        releasePlaybin();
        return false;
    }
    return true;
}

void FilterGraph::releasePlaybin()
{
    // Out of the graph first: a channel call that took the playbin keeps
    // its own reference, and none finds it from now on.
    GstElement* playbin = nullptr;
    GstElement* panorama = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::swap(playbin, playbin_);
        std::swap(panorama, panorama_);
    }
    if (panorama)
        Gstreamer::gst_object_unref(panorama);
    if (!playbin)
        return;
    Gstreamer::g_rec_mutex_lock(GST_STATE_GET_LOCK(playbin));
    Gstreamer::g_object_set_data((GObject*)playbin, RELEASED_KEY, (gpointer)RELEASED_KEY);
    Gstreamer::g_rec_mutex_unlock(GST_STATE_GET_LOCK(playbin));
    // The null state joins the streaming threads; until then the bus
    // handler and the header check still watch (the check guards the
    // decoders to the last buffer). Then the handler, the check's probes
    // and signal handlers and the sink's probe go, before the playbin is
    // let go: whatever of it GStreamer keeps alive after holds no pointer
    // to the graph.
    Gstreamer::gst_element_set_state(playbin, GST_STATE_NULL);
    if (GstBus* bus = Gstreamer::gst_element_get_bus(playbin)) {
        Gstreamer::gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        Gstreamer::gst_object_unref(bus);
    }
    headerCheck_.unwatch();
    if (sinkPad_) {
        Gstreamer::gst_pad_remove_probe(sinkPad_, sinkProbe_);
        Gstreamer::gst_object_unref(sinkPad_);
        sinkPad_ = nullptr;
        sinkProbe_ = 0;
    }
    Gstreamer::gst_object_unref(playbin);
}

bool FilterGraph::rebuild()
{
    // Meanwhile a channel call finds no playbin, or one pre-rolling: a
    // state it sets is applied below, a query answers the last position
    // (the start) and length.
    rebuilding_ = true;
    lastPosition_ = 0;
    releasePlaybin();
    ended_ = false;
    failed_ = false;
    headerCheck_.restart();
    const bool built = buildPlaybin();
    if (built)
        headerCheck_.built();
    rebuilding_ = false;
    if (!built) {
        failed_ = true;
        return false;
    }
    return applyState() == S_OK;
}

HRESULT FilterGraph::applyState()
{
    for (;;) {
        // A playbin being built gets the state once it has pre-rolled.
        if (rebuilding_)
            return S_OK;
        GstElement* playbin = currentPlaybin();
        if (!playbin)
            return rebuilding_ ? S_OK : VFW_E_NOT_CONNECTED;
        const int wanted = state_;
        const bool done = SetState(playbin, wanted == State_Running ? GST_STATE_PLAYING : GST_STATE_PAUSED);
        const bool released = Released(playbin);
        Gstreamer::gst_object_unref(playbin);
        // Another thread may meanwhile have let this playbin go for one
        // built anew, or set another state: whichever sets its state last
        // sees the other's and sets that.
        if (!released && wanted == state_)
            return done ? S_OK : E_FAIL;
    }
}

HRESULT FilterGraph::Run()
{
    state_ = State_Running;
    return applyState();
}

HRESULT FilterGraph::Pause()
{
    state_ = State_Paused;
    return applyState();
}

HRESULT FilterGraph::Stop()
{
    // The graph stops where it is; its position stays.
    state_ = State_Stopped;
    return applyState();
}

HRESULT FilterGraph::GetState(LONG, OAFilterState* state)
{
    if (!state)
        return E_POINTER;
    *state = ended_ || failed_ ? State_Stopped : state_.load();
    return S_OK;
}

int FilterGraph::sampleRate() const
{
    const int known = rate_;
    if (known > 0)
        return known;
    GstElement* playbin = currentPlaybin();
    if (!playbin)
        return 0;
    GstPad* pad = nullptr;
    Gstreamer::g_signal_emit_by_name(playbin, "get-audio-pad", 0, &pad);
    Gstreamer::gst_object_unref(playbin);
    if (!pad)
        return 0;
    int rate = 0;
    GstCaps* caps = Gstreamer::gst_pad_get_current_caps(pad);
    if (caps && Gstreamer::gst_caps_get_size(caps) > 0)
        Gstreamer::gst_structure_get_int(Gstreamer::gst_caps_get_structure(caps, 0), "rate", &rate);
    if (caps)
        Gstreamer::gst_caps_unref(caps);
    Gstreamer::gst_object_unref(pad);
    int none = 0;
    if (rate > 0 && !rate_.compare_exchange_strong(none, rate))
        rate = none;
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

void FilterGraph::watchBus(GstElement* playbin)
{
    GstBus* bus = Gstreamer::gst_element_get_bus(playbin);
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
    if (failed_ || value < 0)
        return false;
    *nanoseconds = value;
    return true;
}

bool FilterGraph::duration(long long* nanoseconds) const
{
    gint64 length = -1;
    GstElement* playbin = currentPlaybin();
    const bool known = playbin && Gstreamer::gst_element_query_duration(playbin, GST_FORMAT_TIME, &length);
    if (playbin)
        Gstreamer::gst_object_unref(playbin);
    if (!known || length < 0)
        return lastGood(lastDuration_, nanoseconds);
    lastDuration_ = length;
    *nanoseconds = length;
    return true;
}

bool FilterGraph::currentPosition(long long* nanoseconds) const
{
    // A stream that has played to its end stands at its stop position,
    // however the last sample's time came out; one a refused header ended
    // early stands where its sound ended.
    if (ended_ && !headerCheck_.ended() && duration(nanoseconds))
        return true;
    gint64 position = -1;
    GstElement* playbin = currentPlaybin();
    const bool known = playbin && Gstreamer::gst_element_query_position(playbin, GST_FORMAT_TIME, &position);
    if (playbin)
        Gstreamer::gst_object_unref(playbin);
    if (!known || position < 0)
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
    if (uri_.empty())
        return VFW_E_NOT_CONNECTED;
    if ((stopFlags & 0x3u) != AM_SEEKING_NoPositioning)
        return E_NOTIMPL;  // the stop position stays the stream's end
    if ((currentFlags & 0x3u) == AM_SEEKING_NoPositioning)
        return S_OK;
    if ((currentFlags & 0x3u) != AM_SEEKING_AbsolutePositioning || !current || *current < 0)
        return E_INVALIDARG;
    const LONGLONG target = fromFormat(*current);
    if (target < 0 || (target > 0 && startOnly_))
        return E_FAIL;
    std::lock_guard<std::mutex> moving(moveLock_);
    // A seek after the end may have GStreamer post that end again once
    // the seek has flushed it, and a chained Ogg file's later links are
    // not linked again after any seek: the start, and any position after
    // the end, are reached through a playbin built anew.
    if (target == 0 || ended_ || failed_) {
        if (!rebuild())
            return E_FAIL;
        if (target == 0)
            return S_OK;
    }
    if (seekTo(target))
        return S_OK;
    // GStreamer cannot move in this file: it plays from its start again.
    startOnly_ = true;
    rebuild();
    return E_FAIL;
}

bool FilterGraph::seekTo(LONGLONG nanoseconds)
{
    GstElement* playbin = currentPlaybin();
    if (!playbin)
        return false;
    // Until the playbin answers again, its position is the seek's target.
    lastPosition_ = nanoseconds;
    afterSeek_ = SinkArmed;
    bool moved = Gstreamer::gst_element_seek_simple(playbin, GST_FORMAT_TIME,
                                                    (GstSeekFlags)(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                                    nanoseconds)
                 && Gstreamer::gst_element_get_state(playbin, nullptr, nullptr, STATE_WAIT) != GST_STATE_CHANGE_FAILURE;
    // A parser that cannot seek (GStreamer's AU parser) goes to its end at
    // once: after the flush the sink gets the end of stream rather than a
    // sample (paused, the playbin then reports its start; running, its
    // clock runs on from the target for a moment). What reaches the sink
    // first tells, however busy the machine.
    for (int tries = 0; moved && !failed_; tries++) {
        const int seen = afterSeek_;
        if (seen == SinkSample || seen == SinkEnd || tries == SEEK_SETTLE_TRIES)
            break;
        Gstreamer::g_usleep(2000);
    }
    const bool atEnd = afterSeek_.exchange(SinkIdle) == SinkEnd || ended_;
    long long length = 0;
    if (moved && atEnd && duration(&length) && nanoseconds + SEEK_END_SLACK < length)
        moved = false;
    gint64 position = -1;
    if (moved && !atEnd && Gstreamer::gst_element_query_position(playbin, GST_FORMAT_TIME, &position) && position >= 0
        && position + SEEK_SLACK < nanoseconds)
        moved = false;
    Gstreamer::gst_object_unref(playbin);
    return moved && !failed_;
}

void FilterGraph::sinkSaw(int what)
{
    // Only what follows the flush of the seek under way counts.
    int expected = what == SinkFlushed ? SinkArmed : SinkFlushed;
    afterSeek_.compare_exchange_strong(expected, what);
}

HRESULT FilterGraph::put_Volume(long volume)
{
    if (volume < -10000 || volume > 0)
        return E_INVALIDARG;
    volume_ = volume;
    if (GstElement* playbin = currentPlaybin()) {
        Gstreamer::g_object_set(playbin, "volume", gainOf(volume), nullptr);
        Gstreamer::gst_object_unref(playbin);
    }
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
    GstElement* panorama = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (panorama_)
            panorama = (GstElement*)Gstreamer::gst_object_ref(panorama_);
    }
    if (panorama) {
        // The attenuated side's gain, as a panorama toward the other side.
        const double toward = 1.0 - gainOf(-std::labs(balance));
        Gstreamer::g_object_set(panorama, "panorama", (gfloat)(balance < 0 ? -toward : toward), nullptr);
        Gstreamer::gst_object_unref(panorama);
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
