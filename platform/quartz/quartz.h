// DirectShow as the sound library's last-resort stream uses it: the filter
// graph that renders a file and plays it by itself, with media control,
// seeking, audio volume and balance, and the video window. The layer's graph
// is a GStreamer playbin; its audio goes to the system's output, or to a
// sink that plays to no device in headless runs (KB2_HEADLESS=1) and when
// SDL_AUDIODRIVER is "dummy". Video is never shown.
#pragma once

#include "platform/ole32/ole32.h"

#define VFW_E_CANNOT_RENDER ((HRESULT)0x80040218)
#define VFW_E_NOT_CONNECTED ((HRESULT)0x80040209)
#define VFW_E_TIME_NOT_SET ((HRESULT)0x80040272)

// Seeking flags of SetPositions.
#define AM_SEEKING_NoPositioning 0x0u
#define AM_SEEKING_AbsolutePositioning 0x1u

// What IMediaControl::GetState reports.
typedef long OAFilterState;
enum _FilterState { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

extern const CLSID CLSID_FilterGraph;
extern const IID IID_IGraphBuilder;
extern const IID IID_IMediaControl;
extern const IID IID_IMediaSeeking;
extern const IID IID_IBasicAudio;
extern const IID IID_IVideoWindow;
extern const GUID TIME_FORMAT_MEDIA_TIME;  // 100-ns units
extern const GUID TIME_FORMAT_SAMPLE;      // audio sample frames

struct IGraphBuilder : IUnknown {
    virtual HRESULT RenderFile(const wchar_t* file, const wchar_t* playList) = 0;
};

struct IMediaControl : IUnknown {
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    // The state the graph was last put in. Where DirectShow's graph stays
    // running at its end, this one reports State_Stopped once it has
    // played to its end or failed, as after Stop; it does not wait.
    virtual HRESULT GetState(LONG timeoutMs, OAFilterState* state) = 0;
};

// TIME_FORMAT_SAMPLE counts frames at the rate the graph was built with
// (a chained file's later link may have another). At its end the current
// position is where the sound ended, which may lie before the stop
// position (a later link the graph refused).
struct IMediaSeeking : IUnknown {
    virtual HRESULT SetTimeFormat(const GUID* format) = 0;
    virtual HRESULT GetStopPosition(LONGLONG* stop) = 0;
    virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
    virtual HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) = 0;
    // A move to the start builds the graph again, in the state it was in:
    // GStreamer cannot be relied on to seek a file after its end, nor
    // some files at all. A move elsewhere after the end builds it again
    // first. A move elsewhere GStreamer does not carry out (an error, or
    // a position other than the one asked for) fails: the graph is then
    // built again at its start and fails every later move but to the
    // start.
    virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) = 0;
    // `source` in `sourceFormat` as `targetFormat` (null: the current format).
    virtual HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                      const GUID* sourceFormat) = 0;
};

// Volume and balance in hundredths of a decibel: volume -10000 (silence)
// to 0 (full), balance -10000 (left only) to 10000 (right only).
struct IBasicAudio : IUnknown {
    virtual HRESULT put_Volume(long volume) = 0;
    virtual HRESULT get_Volume(long* volume) = 0;
    virtual HRESULT put_Balance(long balance) = 0;
    virtual HRESULT get_Balance(long* balance) = 0;
};

struct IVideoWindow : IUnknown {
    virtual HRESULT put_AutoShow(long autoShow) = 0;
};

// Adds the filter graph to the layer's classes (CoCreateInstance).
void quartzRegisterClasses();

// Test hook: how many of the graphs' GStreamer playbins exist, counted when
// a graph makes one and again when GStreamer finalizes it.
long quartzTestPlaybinsAlive();
