// MIDI songs: standard MIDI files (plain or RIFF-wrapped) played by the
// system's DirectMusic synthesizer, one performance, loader and port for
// every song and one segment per file.
#include "soundlib/src/music.h"

#include "platform/advapi32/advapi32.h"
#include "platform/dmusic/dmusic.h"
#include "platform/kernel32/kernel32.h"
#include "soundlib/src/format_dshow.h"
#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sndx_systemmixer_win32.h"

#include <climits>
#include <cstdlib>
#include <cstring>

// Per-song MIDI record, allocated by SNDX_MIDI_Load and hung on song->midi; every other MIDI
// function reaches the song's segment, play state and event through it, and SNDX_MIDI_Free
// releases it.
struct SNDX_MIDI_STATE {
    // Segment returned by the loader's GetObject in SNDX_MIDI_Load; released in SNDX_MIDI_Free.
    IDirectMusicSegment* segment;
    // State of the most recent PlaySegment call; Play, Stop and Free release it, so a song holds
    // at most one.
    IDirectMusicSegmentState* segmentstate;
    // True after a successful GUID_Download, so the next Play unloads the instruments before
    // downloading them again.
    bool downloaded;
    // Reference-time form of startmusic, converted when Play starts the segment; it keeps its old
    // value if the start time cannot be read.
    REFERENCE_TIME startreference;
    MUSIC_TIME startmusic;
    // Makes Play set GUID_StandardMIDIFile only once per segment.
    bool standardfileset;
    unsigned char* copy;  // the file's bytes when it came from memory
    // Auto-reset event created in Load and handed to the performance as its notification handle;
    // closed in Free.
    HANDLE event;
};

namespace {

// Performance, Music, Port and Loader are shared by every song; Init creates them all or, on any
// failure, none, and a non-null Performance is what Play and Load test to decide whether Init
// still has to run.
IDirectMusicPerformance2* Performance = nullptr;
IDirectMusic* Music = nullptr;
IDirectMusicPort* Port = nullptr;
IDirectMusicLoader* Loader = nullptr;
// Filled after the port is created; its DMUS_PC_DLS flag decides whether Play downloads
// instruments.
DMUS_PORTCAPS PortCaps = {};
// Each Load replaces this, so Free detaches the handle only when the freed song's event is the one
// still installed.
HANDLE NotificationEvent = nullptr;  // the event the performance sets now

// Error 2 without a port, 11 without a MIDI record.
bool Ready(SNDX_SONG* song)
{
    // Port is tested rather than Performance because a failed Init or a Shutdown leaves every
    // global null.
    if (!Port) {
        SNDX_SetError(SNDX_ERR_UNINITIALIZED);
        return false;
    }
    if (!song || !song->midi) {
        SNDX_SetError(SNDX_ERR_FILE_BAD);
        return false;
    }
    return true;
}

}  // namespace

// Looks for an output port whose description begins with the MIDI mapper's instrument name from
// the registry, and falls back to the system default port. It returns false when Music is null or
// the default port cannot be read.
bool SNDX_MIDI_FindPort(GUID* port)
{
    // Zeroing first means a caller never sees stale bytes in the GUID when nothing is found.
    memset(port, 0, sizeof(*port));
    char wanted[257] = {};
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Multimedia\\MIDIMap", 0,
                      KEY_READ, &key) == ERROR_SUCCESS) {
        // Passing 256 rather than 257 keeps the last byte free for the terminator written below.
        DWORD size = 256;
        if (RegQueryValueExA(key, "CurrentInstrument", nullptr, nullptr, (LPBYTE)wanted, &size) != ERROR_SUCCESS) {
            // Size is reset before the second query because the failed first query may have
            // changed it.
            size = 256;
            if (RegQueryValueExA(key, "szPname", nullptr, nullptr, (LPBYTE)wanted, &size) != ERROR_SUCCESS)
                wanted[0] = 0;
        }
        wanted[256] = 0;  // the value may fill all 256 bytes
        RegCloseKey(key);
    }
    if (!Music)
        return false;
    // Bit 1 of initflags skips the search and goes straight to the default port.
    if (!(SNDX_State->initflags & 1)) {
        for (DWORD i = 0;; i++) {
            DMUS_PORTCAPS caps = {};
            caps.dwSize = sizeof(caps);
            // Enumeration stops at the first result other than S_OK.
            if (Music->EnumPort(i, &caps) != S_OK)
                break;
            // Only output-class ports can carry the song.
            if (caps.dwClass != DMUS_PC_OUTPUTCLASS)
                continue;
            char description[256] = {};
            // Converting into one byte less than the buffer keeps the zero-initialised last byte
            // as the terminator.
            WideCharToMultiByte(CP_ACP, 0, caps.wszDescription, -1, description, sizeof(description) - 1, nullptr,
                                nullptr);
            // This is a prefix match, so a port whose description merely begins with the registry
            // name is accepted.
            if (!strncmp(description, wanted, strlen(wanted))) {
                *port = caps.guidPort;
                return true;
            }
        }
    }
    return SUCCEEDED(Music->GetDefaultPort(port));
}

// Opens the found port with one channel group, shared, and activates it; if that fails, it tries
// the default port. It then adds the port to the performance and maps PChannel block 0 to channel
// group 1. On a false return, Port may still be set, and Init then calls Shutdown.
bool SNDX_MIDI_CreatePort()
{
    GUID id;
    // The result is ignored; a failed create or activate below falls through to the default port.
    SNDX_MIDI_FindPort(&id);
    DMUS_PORTPARAMS params = {};
    params.dwSize = sizeof(params);
    params.dwValidParams = DMUS_PORTPARAMS_CHANNELGROUPS | DMUS_PORTPARAMS_SHARE;
    params.dwChannelGroups = 1;
    if (FAILED(Music->CreatePort(id, &params, &Port, nullptr)))
        Port = nullptr;
    // A port that will not activate is released so the fallback starts with Port null.
    if (Port && FAILED(Port->Activate(TRUE))) {
        Port->Release();
        Port = nullptr;
    }
    if (!Port) {
        GUID fallback;
        if (FAILED(Music->GetDefaultPort(&fallback)) || FAILED(Music->CreatePort(fallback, &params, &Port, nullptr)))
            return false;
        if (FAILED(Port->Activate(TRUE))) {
            Port->Release();
            Port = nullptr;
            return false;
        }
    }
    return SUCCEEDED(Performance->AddPort(Port)) && SUCCEEDED(Performance->AssignPChannelBlock(0, Port, 1));
}

// Tears down in dependency order (performance, then port, loader, and Music), checking each for
// null, so it also serves a half-finished Init. Songs' events are not closed here; Free does that.
void SNDX_MIDI_Shutdown()
{
    if (Performance) {
        Performance->Stop(nullptr, nullptr, 0, 0);
        Performance->CloseDown();
        Performance->Release();
        Performance = nullptr;
        // The performance holding the handle is gone, so no event is current.
        NotificationEvent = nullptr;
    }
    if (Port) {
        Port->Activate(FALSE);
        Port->Release();
        Port = nullptr;
    }
    if (Loader) {
        Loader->Release();
        Loader = nullptr;
    }
    if (Music) {
        Music->Release();
        Music = nullptr;
    }
}

// Each step runs only if all earlier ones succeeded. Performance->Init fills Music, which
// CreatePort and FindPort need.
bool SNDX_MIDI_Init()
{
    dmusicRegisterClasses();
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IDirectMusicPerformance2, (void**)&Performance));
    ok = ok && SUCCEEDED(Performance->Init(&Music, nullptr, (HWND)SNDX_State->window));
    ok = ok && SUCCEEDED(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectMusicLoader,
                                          (void**)&Loader));
    // Segment caching is turned off, so each GetObject call returns a freshly loaded segment.
    ok = ok && SUCCEEDED(Loader->EnableCache(CLSID_DirectMusicSegment, FALSE));
    ok = ok && SNDX_MIDI_CreatePort();
    if (ok) {
        PortCaps = {};
        PortCaps.dwSize = sizeof(PortCaps);
        ok = SUCCEEDED(Port->GetCaps(&PortCaps));
    }
    // Any failure leaves no half-built globals behind, so a later Play or Load simply retries
    // Init.
    if (!ok)
        SNDX_MIDI_Shutdown();
    return ok;
}

// Sets the performance master volume from masterscale through SNDX_DShow_Volume plus 1000, and the
// synth channel of the system mixer as well. Only the performance call decides the result.
bool SNDX_MIDI_SetVolume(SNDX_SONG* song)
{
    if (!Ready(song))
        return false;
    LONG volume = SNDX_DShow_Volume(song->masterscale) + 1000;
    const bool ok = SUCCEEDED(Performance->SetGlobalParam(GUID_PerfMasterVolume, &volume, sizeof(volume)));
    SNDX_SystemMixer_SetVolume(SNDX_SYSTEMMIXER_SYNTH, song->masterscale);
    return ok;
}

bool SNDX_MIDI_Play(SNDX_SONG* song)
{
    // Init is run lazily, so the first play after a failed or shut-down Init tries again.
    if (!Performance && !SNDX_MIDI_Init()) {
        SNDX_SetError(SNDX_ERR_UNINITIALIZED);
        return false;
    }
    if (!Ready(song))
        return false;
    SNDX_MIDI_STATE* midi = song->midi;
    // Only DLS-capable ports need instruments downloaded; on other ports the segment plays without
    // this step.
    if (PortCaps.dwFlags & DMUS_PC_DLS) {
        if (!midi->standardfileset) {
            midi->segment->SetParam(GUID_StandardMIDIFile, 0xFFFFFFFF, 0, 0, nullptr);
            midi->standardfileset = true;
        }
        if (midi->downloaded)
            midi->segment->SetParam(GUID_Unload, 0xFFFFFFFF, 0, 0, Performance);
        midi->downloaded = SUCCEEDED(midi->segment->SetParam(GUID_Download, 0xFFFFFFFF, 0, 0, Performance));
        if (!midi->downloaded)
            return false;
    }
    // A looping song repeats forever, while any other plays once.
    midi->segment->SetRepeats(song->looping ? DMUS_SEG_REPEAT_INFINITE : 0);
    SNDX_MIDI_SetVolume(song);
    if (midi->segmentstate) {
        midi->segmentstate->Release();
        midi->segmentstate = nullptr;
    }
    // DMUS_SEGF_BEAT starts the segment on the next beat boundary.
    if (FAILED(Performance->PlaySegment(midi->segment, DMUS_SEGF_BEAT, 0, &midi->segmentstate))) {
        SNDX_SetError(SNDX_ERR_PLAY);
        return false;
    }
    if (midi->segmentstate && SUCCEEDED(midi->segmentstate->GetStartTime(&midi->startmusic)))
        Performance->MusicToReferenceTime(midi->startmusic, &midi->startreference);
    // Clearing finished lets the song read as freshly started even after a previous run ended.
    song->playing = true;
    song->finished = false;
    return true;
}

// Stop is passed a null segment, so it halts everything on the shared performance, and stopping
// one song silences every MIDI song.
bool SNDX_MIDI_Stop(SNDX_SONG* song)
{
    if (!Ready(song))
        return false;
    Performance->Stop(nullptr, nullptr, 0, 0);
    // Rewinding the start point makes the next Play begin from the top.
    song->midi->segment->SetStartPoint(0);
    if (song->midi->segmentstate) {
        song->midi->segmentstate->Release();
        song->midi->segmentstate = nullptr;
    }
    song->playing = false;
    return true;
}

void SNDX_MIDI_Free(SNDX_SONG* song)
{
    SNDX_MIDI_STATE* midi = song ? song->midi : nullptr;
    if (!midi)
        return;
    // Stop is skipped without a port because Ready would refuse it anyway.
    if (song->playing && Port)
        SNDX_MIDI_Stop(song);
    if (midi->segmentstate)
        midi->segmentstate->Release();
    if (midi->segment)
        midi->segment->Release();
    if (midi->event) {
        // The performance must not set an event that is gone.
        if (Performance && NotificationEvent == midi->event)
            Performance->SetNotificationHandle(nullptr, 0);
        if (NotificationEvent == midi->event)
            NotificationEvent = nullptr;
        CloseHandle(midi->event);
    }
    SNDX_MEMFREE(midi->copy);
    SNDX_MEMFREE(midi);
    // Clearing the pointer makes a second Free return at once.
    song->midi = nullptr;
}

bool SNDX_MIDI_Load(SNDX_SONG* song, const char* name, SNDX_FILE* file)
{
    unsigned char head[16] = {};
    SNDX_File_Seek(file, 0, 0);
    // Only a standard MIDI header or a RIFF container is considered here; other files fail with
    // SNDX_ERR_FILE_FORMAT so another loader can try them.
    if (!SNDX_File_ReadExact(file, head, 4) || (memcmp(head, "MThd", 4) && memcmp(head, "RIFF", 4))) {
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);
        return false;
    }
    if (!memcmp(head, "RIFF", 4)) {
        // The form type sits at offset 8, so a RIFF holding "WAVEfmt" or "AVI LIST" there is left
        // to other loaders.
        if (!SNDX_File_ReadExact(file, head + 4, 12) || !memcmp(head + 8, "WAVEfmt", 7)
            || !memcmp(head + 8, "AVI LIST", 8)) {
            SNDX_SetError(SNDX_ERR_FILE_FORMAT);
            return false;
        }
    }
    const unsigned kind = file->kind & SNDX_FILE_KINDMASK;
    // User-kind files are refused because the loader below reads only from memory or from a path.
    if (kind == SNDX_FILE_USER) {
        SNDX_SetError(SNDX_ERR_FILE_BAD);
        return false;
    }
    if (!Performance && !SNDX_MIDI_Init()) {
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);  // no synthesizer: let the next loader try
        return false;
    }
    SNDX_MIDI_STATE* midi = (SNDX_MIDI_STATE*)SNDX_Music_Alloc(sizeof(SNDX_MIDI_STATE));
    if (!midi)
        return false;

    DMUS_OBJECTDESC description = {};
    description.dwSize = sizeof(description);
    description.guidClass = CLSID_DirectMusicSegment;
    // Memory files, and files with no name, are copied whole into midi->copy and handed to the
    // loader as a memory block. An empty file reports SNDX_ERR_FILE_FORMAT, and an allocation or
    // read failure reports SNDX_ERR_MEMORY.
    if (kind == SNDX_FILE_MEMORY || !name) {
        SNDX_File_Seek(file, 0, 0);
        const int bytes = SNDX_File_BytesLeft(file);
        midi->copy = bytes > 0 ? (unsigned char*)SNDX_Music_Alloc(bytes) : nullptr;
        if (!midi->copy || !SNDX_File_ReadExact(file, midi->copy, bytes)) {
            SNDX_MIDI_STATE* none = midi;
            SNDX_MEMFREE(none->copy);
            SNDX_MEMFREE(none);
            SNDX_SetError(bytes > 0 ? SNDX_ERR_MEMORY : SNDX_ERR_FILE_FORMAT);
            return false;
        }
        description.dwValidData = DMUS_OBJ_CLASS | DMUS_OBJ_MEMORY;
        description.pbMemData = midi->copy;
        description.llMemLength = bytes;
        strcpy(song->name, "MIDI");
    } else {
        // DMUS_OBJ_FULLPATH is set, so an absolute path is built when possible; if realpath fails,
        // the name is used as given.
        char path[PATH_MAX] = {};
        if (!realpath(name, path))
            strncpy(path, name, sizeof(path) - 1);
        description.dwValidData = DMUS_OBJ_CLASS | DMUS_OBJ_FILENAME | DMUS_OBJ_FULLPATH;
        // Converting at most DMUS_MAX_FILENAME-1 characters keeps the zeroed last wide char as the
        // terminator.
        MultiByteToWideChar(CP_ACP, 0, path, -1, description.wszFileName, DMUS_MAX_FILENAME - 1);
        strncpy(song->name, name, sizeof(song->name) - 1);
    }
    const HRESULT result = Loader->GetObject(&description, IID_IDirectMusicSegment, (void**)&midi->segment);
    // A partial load, where some referenced parts could not be found, is still accepted.
    if (result != S_OK && result != DMUS_S_PARTIALLOAD) {
        SNDX_MEMFREE(midi->copy);
        SNDX_MEMFREE(midi);
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);
        return false;
    }
    song->midi = midi;
    song->format = SNDX_SONG_MIDI;
    song->defaulttempo = 125;
    song->masterscale = 255;
    // Generic playback dispatches through song->play, so this routes it to SNDX_MIDI_Play.
    song->play = SNDX_MIDI_Play;
    Performance->AddNotificationType(GUID_NOTIFICATION_SEGMENT);
    // Each load installs its own event as the performance's only notification handle, replacing
    // the previous song's. NotificationEvent records which event is current for Free.
    midi->event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    Performance->SetNotificationHandle(midi->event, 0);
    NotificationEvent = midi->event;
    return true;
}

void* SNDX_MIDI_NotificationEvent(SNDX_SONG* song)
{
    // This returns the song's event even when a later load has replaced it as the performance's
    // handle.
    return song && song->midi ? song->midi->event : nullptr;
}
