// The filter graph over a GStreamer playbin.
#pragma once

#include "platform/quartz/AudioHeaderCheck.h"
#include "platform/quartz/quartz.h"

#include <atomic>
#include <mutex>
#include <string>

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;
typedef struct _GstPad GstPad;

class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaSeeking,
                          public IBasicAudio,
                          public IVideoWindow {
public:
    FilterGraph();
    ~FilterGraph();

    static HRESULT Create(REFIID iid, void** object);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT RenderFile(const wchar_t* file, const wchar_t* playList) override;

    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(LONG timeoutMs, OAFilterState* state) override;

    HRESULT SetTimeFormat(const GUID* format) override;
    HRESULT GetStopPosition(LONGLONG* stop) override;
    HRESULT GetCurrentPosition(LONGLONG* current) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
    HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                              const GUID* sourceFormat) override;

    HRESULT put_Volume(long volume) override;
    HRESULT get_Volume(long* volume) override;
    HRESULT put_Balance(long balance) override;
    HRESULT get_Balance(long* balance) override;

    HRESULT put_AutoShow(long autoShow) override;

    // A message the playbin posts, on the thread that posts it: notes its
    // end of stream and errors.
    void note(GstMessage* message);

    // What reaches the audio sink's input, on the streaming thread.
    enum SinkEvent { SinkIdle, SinkArmed, SinkFlushed, SinkSample, SinkEnd };
    // Notes the flush of a seek under way, then whether a sample or the
    // end of stream follows it.
    void sinkSaw(int what);

private:
    // The playbin for the file, pre-rolled, in place of none: false (and
    // none) when it cannot be built or refuses a header while pre-rolling.
    bool buildPlaybin();
    // Takes the playbin out of the graph under the lock, so that a channel
    // call holding it keeps its reference (and can no longer change its
    // state), and lets it go once nothing GStreamer runs can reach the
    // graph any more: after its streaming threads have ended and the bus
    // handler and the header check are gone. Leaves the graph without a
    // playbin.
    void releasePlaybin();
    // Builds the playbin again at the file's start, in the state the graph
    // was put in; channel calls made meanwhile are answered as before.
    bool rebuild();
    // The playbin with a reference of the caller's (null: none).
    GstElement* currentPlaybin() const;
    // Puts the playbin in the state the graph was last put in (a playbin
    // being built anew gets it once built).
    HRESULT applyState();
    bool setState(int state);
    // Audio sample frames per second of the rendered stream (0: unknown):
    // the rate it was built with.
    int sampleRate() const;
    LONGLONG toFormat(LONGLONG nanoseconds, bool samples) const;
    LONGLONG fromFormat(LONGLONG value) const;
    // A flushing seek of the playbin: false unless the playbin then stands
    // at the target (a sample, not the end, reached the sink after the
    // flush, unless the target is near the end).
    bool seekTo(LONGLONG nanoseconds);
    // Notes the end of stream and errors the playbin's bus carries; nothing
    // else is kept.
    void watchBus(GstElement* playbin);
    // The playbin's position in nanoseconds: its length once it has played
    // to its end, unless a refused header ended it sooner.
    bool currentPosition(long long* nanoseconds) const;
    // The playbin's length in nanoseconds.
    bool duration(long long* nanoseconds) const;
    // The last value a query gave, for a query that fails for a moment (as
    // while the playbin switches to a chained stream's next link, or is
    // being built again): false when none was given or the graph has
    // failed.
    bool lastGood(const std::atomic<long long>& last, long long* nanoseconds) const;

    std::atomic<ULONG> references_{1};
    // Guards the playbin and panorama pointers, never held while GStreamer
    // is waited for: a caller takes a reference and lets it go.
    mutable std::mutex lock_;
    GstElement* playbin_ = nullptr;
    GstElement* panorama_ = nullptr;
    // Held by a seek through its wait, and so by a build of the playbin
    // after the open: one seek at a time. Channel calls never take it.
    std::mutex moveLock_;
    // The file's URI, and where its sound goes when written to a file
    // (empty: played), as at the first build.
    std::string uri_;
    std::string audioFile_;
    // The state the caller last put the graph in (State_Stopped, ...).
    std::atomic<int> state_{State_Stopped};
    // Set while the playbin is built again; the state is applied after.
    std::atomic<bool> rebuilding_{false};
    // The playbin does not move but to its start.
    std::atomic<bool> startOnly_{false};
    // TIME_FORMAT_SAMPLE, else media time; callers on several threads.
    std::atomic<bool> samples_{false};
    // The rate the stream was built with (0: unknown yet).
    mutable std::atomic<int> rate_{0};
    // Set on GStreamer's thread when the last sample has been played;
    // cleared when the playbin is built again.
    std::atomic<bool> ended_{false};
    // Set on GStreamer's thread when an error was posted; the graph stays
    // failed until the playbin is built again.
    std::atomic<bool> failed_{false};
    // The last position and length the playbin's queries gave (-1: none).
    mutable std::atomic<long long> lastPosition_{-1};
    mutable std::atomic<long long> lastDuration_{-1};
    std::atomic<long> volume_{0};
    std::atomic<long> balance_{0};
    long autoShow_ = -1;
    // The audio sink's input and the probe on it, while there is a playbin;
    // what reached it since the seek under way began (SinkEvent).
    GstPad* sinkPad_ = nullptr;
    unsigned long sinkProbe_ = 0;
    std::atomic<int> afterSeek_{SinkIdle};
    // What each audio decoder is handed, checked as the graph sets it up.
    AudioHeaderCheck headerCheck_;
};
