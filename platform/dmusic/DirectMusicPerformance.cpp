/*
 * Drives playback on one port's synthesizer. Init attaches or creates the IDirectMusic object, and
 * AddPort and AssignPChannelBlock must follow before PlaySegment succeeds. PlaySegment hands the
 * segment's bytes, loop count and level to the synthesizer, which reports back through OnSynth.
 * OnSynth clears segmentplaying when a segment ends and sets the event if segment notifications
 * were enabled. CloseDown, which the destructor also runs, detaches the listener, stops playback
 * and releases the port and the object.
 */
#include "platform/dmusic/DirectMusicPerformance.h"

#include "platform/dmusic/DirectMusicObject.h"
#include "platform/dmusic/DirectMusicPort.h"
#include "platform/dmusic/DirectMusicSegment.h"
#include "platform/dmusic/DirectMusicSegmentState.h"
#include "platform/kernel32/kernel32.h"

#include <cmath>

namespace {

// The master volume (hundredths of a decibel) at which the synthesizer
// plays at its own default level: the +10 dB that songs are given at full
// volume. The synthesizer's default leaves headroom for loud General MIDI
// files; louder than that, they clip.
constexpr LONG FullVolume = 1000;

}  // namespace

HRESULT DirectMusicPerformance::Create(REFIID iid, void** object)
{
    DirectMusicPerformance* performance = new DirectMusicPerformance();
    const HRESULT result = performance->QueryInterface(iid, object);
    performance->Release();
    return result;
}

DirectMusicPerformance::~DirectMusicPerformance()
{
    CloseDown();
}

HRESULT DirectMusicPerformance::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDirectMusicPerformance2)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = static_cast<IDirectMusicPerformance2*>(this);
    AddRef();
    return S_OK;
}

ULONG DirectMusicPerformance::AddRef()
{
    return ++references;
}

ULONG DirectMusicPerformance::Release()
{
    const ULONG left = --references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT DirectMusicPerformance::Init(IDirectMusic** result, void*, HWND)
{
    // A second Init without CloseDown is refused, so the held object is never replaced.
    if (music)
        return E_UNEXPECTED;
    // A caller-supplied object is shared, so the performance takes its own reference to it.
    if (result && *result) {
        music = *result;
        music->AddRef();
        return S_OK;
    }
    // The new object's initial reference belongs to the performance. The caller, if it passed a
    // pointer, gets a second one.
    music = new DirectMusicObject();
    if (result) {
        *result = music;
        music->AddRef();
    }
    return S_OK;
}

HRESULT DirectMusicPerformance::AddPort(IDirectMusicPort* added)
{
    if (!music)
        return DMUS_E_NOT_INIT;
    if (!added)
        return E_POINTER;
    if (port)
        port->Release();
    // The cast requires a port created by DirectMusicObject::CreatePort.
    port = static_cast<DirectMusicPort*>(added);
    port->AddRef();
    return S_OK;
}

HRESULT DirectMusicPerformance::AssignPChannelBlock(DWORD block, IDirectMusicPort* target, DWORD group)
{
    // Only block 0 of group 1 on the added port is accepted, the one channel group the port
    // offers. PlaySegment checks the resulting flag.
    if (!port || target != port || group != 1 || block != 0)
        return E_INVALIDARG;
    assigned = true;
    return S_OK;
}

HRESULT DirectMusicPerformance::AddNotificationType(REFGUID type)
{
    if (!IsEqualGUID(type, GUID_NOTIFICATION_SEGMENT))
        return E_INVALIDARG;
    segmentnotes = true;
    return S_OK;
}

void DirectMusicPerformance::Notify()
{
    if (segmentnotes && notification)
        SetEvent(notification);
}

void DirectMusicPerformance::OnSynth(void* context, DirectMusicSynth::Happening what)
{
    // context is the performance that PlaySegment passed to SetListener.
    DirectMusicPerformance* performance = (DirectMusicPerformance*)context;
    if (what == DirectMusicSynth::Ended)
        performance->segmentplaying = false;
    performance->Notify();
}

HRESULT DirectMusicPerformance::SetNotificationHandle(HANDLE event, REFERENCE_TIME)
{
    notification = event;
    return S_OK;
}

HRESULT DirectMusicPerformance::PlaySegment(IDirectMusicSegment* segment, DWORD, LONGLONG,
                                            IDirectMusicSegmentState** state)
{
    if (!segment)
        return E_POINTER;
    if (!port || !assigned || !port->Synth())
        return DMUS_E_NO_MASTER_CLOCK;
    DirectMusicSegment* s = static_cast<DirectMusicSegment*>(segment);
    DirectMusicSynth* synth = port->Synth();
    // Repeats counts extra plays, so the loop count is one more: 2 repeats play 3 times. The
    // infinite marker becomes -1.
    const int loops = s->Repeats() == DMUS_SEG_REPEAT_INFINITE ? -1 : (int)s->Repeats() + 1;
    // Level and listener are set before Play, so the first samples and the first callback already
    // use them.
    synth->SetLevel(level);
    synth->SetListener(OnSynth, this);
    if (!synth->Play(s->Bytes().data(), (int)s->Bytes().size(), loops)) {
        segmentplaying = false;
        return E_FAIL;
    }
    segmentplaying = true;
    Notify();
    if (state)
        *state = new DirectMusicSegmentState((MUSIC_TIME)synth->Milliseconds());
    return S_OK;
}

HRESULT DirectMusicPerformance::Stop(IDirectMusicSegment*, IDirectMusicSegmentState*, MUSIC_TIME, DWORD)
{
    if (port && port->Synth())
        port->Synth()->Stop();
    // exchange clears the flag and returns its old value. Stopping when idle, or after the end was
    // already reported, therefore signals nothing.
    if (segmentplaying.exchange(false))
        Notify();  // the segment was cut short
    return S_OK;
}

HRESULT DirectMusicPerformance::MusicToReferenceTime(MUSIC_TIME time, REFERENCE_TIME* result)
{
    if (!result)
        return E_POINTER;
    *result = (REFERENCE_TIME)time * 10000;
    return S_OK;
}

HRESULT DirectMusicPerformance::SetGlobalParam(REFGUID type, void* param, DWORD size)
{
    if (!IsEqualGUID(type, GUID_PerfMasterVolume))
        return E_NOTIMPL;
    if (!param || size != sizeof(LONG))
        return E_INVALIDARG;
    LONG hundredths = *(const LONG*)param;
    // The value is clamped to between -200 dB and +20 dB, in hundredths.
    if (hundredths < -20000)
        hundredths = -20000;
    if (hundredths > 2000)
        hundredths = 2000;
    // Converts decibels to amplitude, relative to FullVolume: 1000 gives 1, 0 gives 10^-0.5 ≈
    // 0.316, and 2000 gives ≈ 3.16.
    level = powf(10.0f, (float)(hundredths - FullVolume) / 2000.0f);
    // The level is stored first so that a later PlaySegment uses it. It is applied now if a
    // synthesizer already exists.
    if (port && port->Synth())
        port->Synth()->SetLevel(level);
    return S_OK;
}

HRESULT DirectMusicPerformance::CloseDown()
{
    if (port) {
        if (port->Synth()) {
            // The listener is cleared before the stop, so the synthesizer keeps no pointer to a
            // performance that is closing or being destroyed.
            port->Synth()->SetListener(nullptr, nullptr);
            port->Synth()->Stop();
        }
        port->Release();
        port = nullptr;
    }
    if (music) {
        music->Release();
        music = nullptr;
    }
    assigned = false;
    notification = nullptr;
    segmentplaying = false;
    return S_OK;
}
