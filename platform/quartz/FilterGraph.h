// The filter graph over a GStreamer playbin.
#pragma once

#include "platform/quartz/AudioHeaderCheck.h"
#include "platform/quartz/quartz.h"

#include <atomic>

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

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

private:
    // Lets the playbin go once nothing GStreamer runs can reach the graph
    // any more: after its streaming threads have ended and the bus handler
    // and the header check are gone. Leaves the graph without a playbin.
    void releasePlaybin();
    bool setState(int state);
    // Audio sample frames per second of the rendered stream (0: unknown).
    int sampleRate() const;
    LONGLONG toFormat(LONGLONG nanoseconds, bool samples) const;
    LONGLONG fromFormat(LONGLONG value) const;
    // Notes the end of stream and errors the playbin's bus carries; nothing
    // else is kept.
    void watchBus();
    // The playbin's position in nanoseconds: its length once it has ended,
    // as a graph that has played to its end reports its stop position.
    bool currentPosition(long long* nanoseconds) const;
    // The playbin's length in nanoseconds.
    bool duration(long long* nanoseconds) const;
    // The last value a query gave, for a query that fails for a moment (as
    // while the playbin switches to a chained stream's next link): false
    // when none was given or the graph has failed.
    bool lastGood(const std::atomic<long long>& last, long long* nanoseconds) const;

    std::atomic<ULONG> references_{1};
    GstElement* playbin_ = nullptr;
    GstElement* panorama_ = nullptr;
    // TIME_FORMAT_SAMPLE, else media time; callers on several threads.
    std::atomic<bool> samples_{false};
    // Set on GStreamer's thread when the last sample has been played;
    // cleared by a seek.
    std::atomic<bool> ended_{false};
    // Set on GStreamer's thread when an error was posted; the graph stays
    // failed.
    std::atomic<bool> failed_{false};
    // The last position and length the playbin's queries gave (-1: none).
    mutable std::atomic<long long> lastPosition_{-1};
    mutable std::atomic<long long> lastDuration_{-1};
    long volume_ = 0;
    long balance_ = 0;
    long autoShow_ = -1;
    // What each audio decoder is handed, checked as the graph sets it up.
    AudioHeaderCheck headerCheck_;
};
