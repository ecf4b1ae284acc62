/*
 * Works CD drives in two ways. The player opens a drive through MCI, reads its track lengths and
 * plays a track with notify. It follows each track's end with a chain of one-shot multimedia
 * timers whose callbacks post WM_USER to a hidden window. The window procedure then applies the
 * play mode and handles disc arrival and removal. Extraction reaches drives through SCSI
 * pass-through or the ASPI manager, reads the raw table of contents and audio sectors, and serves
 * them as a 44100 Hz 16-bit stereo stream, optionally aligning each read to the last sector
 * delivered. g_cddaLock guards the extraction state shared by stream calls and shutdown.
 */
#include "soundlib/src/sndx_cdda.h"

#include "platform/kernel32/kernel32.h"
#include "platform/user32/user32.h"
#include "platform/winmm/Mci.h"
#include "platform/wnaspi32/wnaspi32.h"
#include "soundlib/src/sndx_format.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_string.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sndx_tag.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The player

constexpr int kOrderLength = 99;
constexpr UINT kNoDevice = (UINT)-1;

// One record per drive letter; device is the MCI id. order is a shuffled list of track numbers
// 1..99 that random mode walks from orderstart. planned and elapsed count milliseconds of the
// current track, and delay is the interval of the timer last set.
struct CDDRIVE {
    int index;
    UINT device;  // kNoDevice when not open
    bool paused;
    int track;
    int numtracks;
    int length;
    int mode;
    uint16_t order[kOrderLength];
    int orderposition;
    int orderstart;
    int tracklength[SNDX_CD_MAXTRACKS];
    bool advancing;
    bool finished;
    UINT timer;
    int planned;
    int elapsed;
    int delay;
};

// Indexed by letter minus 'A'; g_default is the index a call with drive 0 uses, or -1 before a
// default has been opened.
CDDRIVE g_drives[26];
int g_default = -1;
HWND g_window = nullptr;
bool g_classRegistered = false;
const char* const kClassName = "SNDX_CDROMNOTIFY";

// Drive 0 means the default drive, which may be -1. A letter maps case-insensitively to 0..25, and
// anything else gives -2, which callers turn into an invalid-parameter error.
int DriveIndex(char drive)
{
    if (drive == 0)
        return g_default;
    const int c = std::toupper((unsigned char)drive);
    return c >= 'A' && c <= 'Z' ? c - 'A' : -2;
}

// The open drive record a call names; sets the error otherwise.
CDDRIVE* OpenDrive(char drive)
{
    if (!SNDX_State->initialised) {
        SNDX_SetError(SNDX_ERR_UNINITIALIZED);
        return nullptr;
    }
    const int index = DriveIndex(drive);
    if (index == -2) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return nullptr;
    }
    // Both an unset default (-1) and a closed letter report a device error.
    if (index < 0 || g_drives[index].device == kNoDevice) {
        SNDX_SetError(SNDX_ERR_CDDEVICE);
        return nullptr;
    }
    return &g_drives[index];
}

// Asks MCI for one status item, for a given track when track is non-zero. A failed query reads as
// 0, which callers cannot tell from a real 0.
DWORD Status(const CDDRIVE& d, DWORD item, DWORD track = 0)
{
    MCI_STATUS_PARMS p{};
    p.dwItem = item;
    p.dwTrack = track;
    if (mciSendCommandA(d.device, MCI_STATUS, MCI_STATUS_ITEM | (track ? MCI_TRACK : 0), (DWORD_PTR)&p) != 0)
        return 0;
    return (DWORD)p.dwReturn;
}

void SetFormat(const CDDRIVE& d, DWORD format)
{
    MCI_SET_PARMS p{};
    p.dwTimeFormat = format;
    mciSendCommandA(d.device, MCI_SET, MCI_SET_TIME_FORMAT, (DWORD_PTR)&p);
}

void BuildOrder(CDDRIVE& d)
{
    // Reseeds from the clock every time, then swaps each position with a random one, so order
    // stays a permutation of 1..99 whatever the disc holds; TrackEnded skips entries above
    // numtracks.
    srand((unsigned)time(nullptr));
    for (int i = 0; i < kOrderLength; i++)
        d.order[i] = (uint16_t)(i + 1);
    for (int i = 0; i < kOrderLength; i++) {
        const int j = rand() % kOrderLength;
        const uint16_t swap = d.order[i];
        d.order[i] = d.order[j];
        d.order[j] = swap;
    }
    d.orderposition = 0;
    d.orderstart = 0;
}

void ReadToc(CDDRIVE& d)
{
    // Reads lengths as minutes:seconds:frames and keeps them as whole milliseconds, dropping the
    // frames: 3:25 becomes 205000.
    SetFormat(d, MCI_FORMAT_MSF);
    d.track = (int)Status(d, MCI_STATUS_CURRENT_TRACK);
    d.numtracks = (int)Status(d, MCI_STATUS_NUMBER_OF_TRACKS);
    const DWORD length = Status(d, MCI_STATUS_LENGTH);
    d.length = ((int)MCI_MSF_MINUTE(length) * 60 + MCI_MSF_SECOND(length)) * 1000;
    // Track numbers index tracklength directly, so entry 0 is unused and tracks at or beyond
    // SNDX_CD_MAXTRACKS are not recorded.
    for (int t = 1; t <= d.numtracks && t < SNDX_CD_MAXTRACKS; t++) {
        const DWORD l = Status(d, MCI_STATUS_LENGTH, (DWORD)t);
        d.tracklength[t] = ((int)MCI_MSF_MINUTE(l) * 60 + MCI_MSF_SECOND(l)) * 1000;
    }
    BuildOrder(d);
}

// Milliseconds left in the current track.
int Remaining(CDDRIVE& d)
{
    // Reads the position in track/minute/second/frame form, so it is relative to the current
    // track's start. The format is then set back to minutes:seconds:frames for the length query
    // and for the rest of the code. Example: track length 4:00 and position 1:30 give (240 - 90) *
    // 1000 = 150000 ms.
    SetFormat(d, MCI_FORMAT_TMSF);
    const DWORD position = Status(d, MCI_STATUS_POSITION);
    const int track = MCI_TMSF_TRACK(position);
    SetFormat(d, MCI_FORMAT_MSF);
    const DWORD length = Status(d, MCI_STATUS_LENGTH, (DWORD)(track ? track : 1));
    return ((int)MCI_MSF_MINUTE(length) * 60 + MCI_MSF_SECOND(length) - (int)MCI_TMSF_MINUTE(position) * 60
            - (int)MCI_TMSF_SECOND(position))
        * 1000;
}

// Runs on the multimedia timer's thread; posting moves the work to the thread that owns the
// window, with the drive index as wParam.
void CALLBACK TimerFired(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    if (g_window)
        PostMessageA(g_window, WM_USER, (WPARAM)user, 0);
}

void KillTimer(CDDRIVE& d)
{
    if (d.timer)
        timeKillEvent(d.timer);
    d.timer = 0;
}

void StartTimer(CDDRIVE& d, int remaining)
{
    KillTimer(d);
    // Wakes half a second before the expected end, clamped to 100..65535 ms: 3000 ms left gives
    // 2500, and 200 ms left gives 100.
    int delay = remaining - 500;
    if (delay < 100)
        delay = 100;
    if (delay > 65535)
        delay = 65535;
    d.delay = delay;
    d.timer = timeSetEvent((UINT)delay, 10, TimerFired, (DWORD_PTR)d.index, TIME_ONESHOT | TIME_CALLBACK_FUNCTION);
}

bool PlayTrack(CDDRIVE& d, int track, int startms)
{
    if (track < 1 || track > d.numtracks) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    // In play-once mode, a track MCI reports as not audio is refused without setting an error.
    if (d.mode == SNDX_CD_PLAYONCE && Status(d, MCI_CDA_STATUS_TYPE_TRACK, (DWORD)track) == MCI_CDA_TRACK_OTHER)
        return false;
    SetFormat(d, MCI_FORMAT_TMSF);
    MCI_PLAY_PARMS p{};
    p.dwCallback = (DWORD_PTR)g_window;
    const int seconds = startms / 1000;
    // The start goes in track/minute/second/frame form, with the milliseconds scaled to frames
    // 0..73: 61500 ms gives 1 min 1 s frame 37.
    p.dwFrom = MCI_MAKE_TMSF(track, seconds / 60, seconds % 60, startms % 1000 * 74 / 1000);
    if (mciSendCommandA(d.device, MCI_PLAY, MCI_FROM | MCI_NOTIFY, (DWORD_PTR)&p) != 0) {
        SetFormat(d, MCI_FORMAT_MSF);
        return false;
    }
    SetFormat(d, MCI_FORMAT_MSF);
    // A track chosen from outside the random walk moves the walk to that track's place in the
    // order, so a full round returns to it before the order is reshuffled.
    if (!d.advancing) {
        for (int i = 0; i < kOrderLength; i++)
            if (d.order[i] == track) {
                d.orderposition = i;
                d.orderstart = i;
            }
    }
    d.track = track;
    d.paused = false;
    d.finished = false;
    d.elapsed = 0;
    // Restarts the timer chain from zero elapsed, against the time left from where playback
    // actually began.
    d.planned = Remaining(d);
    StartTimer(d, d.planned);
    return true;
}

void TrackEnded(CDDRIVE& d)
{
    // Play-once only marks the drive finished; looped replays the same track from its start.
    switch (d.mode) {
    case SNDX_CD_PLAYONCE:
        d.finished = true;
        break;
    case SNDX_CD_PLAYLOOPED:
        PlayTrack(d, d.track, 0);
        break;
    case SNDX_CD_PLAYRANDOM:
        d.advancing = true;
        // Random mode steps through the order, reshuffles when it wraps back to where the round
        // began, and plays the first entry that exists on this disc. While it does, advancing
        // stops PlayTrack from moving orderstart. Two rounds of tries bound the loop.
        for (int tries = 0; tries < 2 * kOrderLength; tries++) {
            d.orderposition = (d.orderposition + 1) % kOrderLength;
            if (d.orderposition == d.orderstart)
                BuildOrder(d);
            if (d.order[d.orderposition] <= d.numtracks) {
                PlayTrack(d, d.order[d.orderposition], 0);
                break;
            }
        }
        d.advancing = false;
        break;
    default: {
        // Playing on: wait for the drive to reach the next track.
        const int now = (int)Status(d, MCI_STATUS_CURRENT_TRACK);
        // If the drive has moved to a new track, timing restarts for that track. If it still plays
        // the old one, elapsed is set to planned so the next 250 ms wake ends up here again,
        // polling until the track changes. A drive that is not playing gets no further timer.
        if (now != d.track && Status(d, MCI_STATUS_MODE) == MCI_MODE_PLAY) {
            d.track = now;
            d.elapsed = 0;
            d.planned = Remaining(d);
            StartTimer(d, d.planned);
        } else if (Status(d, MCI_STATUS_MODE) == MCI_MODE_PLAY) {
            d.elapsed = d.planned;
            KillTimer(d);
            d.delay = 250;
            d.timer = timeSetEvent(250, 10, TimerFired, (DWORD_PTR)d.index, TIME_ONESHOT);
        }
        break;
    }
    }
}

LRESULT CALLBACK NotifyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // On a timer wake the timer id is cleared, since a one-shot timer is spent, and elapsed grows
    // by the interval last set. Until elapsed reaches planned, a new timer is set from a fresh
    // reading of the time left, so drift in the drive's position is taken up on each wake.
    if (message == WM_USER) {
        const int index = (int)wParam;
        if (index < 0 || index >= 26 || g_drives[index].device == kNoDevice)
            return 0;
        CDDRIVE& d = g_drives[index];
        d.timer = 0;
        d.elapsed += d.delay;
        if (d.elapsed < d.planned) {
            StartTimer(d, Remaining(d));
            return 0;
        }
        TrackEnded(d);
        return 0;
    }
    if (message == WM_DEVICECHANGE && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)) {
        const DEV_BROADCAST_VOLUME* volume = (const DEV_BROADCAST_VOLUME*)lParam;
        if (volume && volume->dbcv_devicetype == DBT_DEVTYP_VOLUME) {
            const char letter = SNDX_CD_DriveOfMask(volume->dbcv_unitmask);
            const int index = letter ? letter - 'A' : -1;
            // The disc went: nothing plays and no track is known. A new
            // disc: its table of contents is read again.
            if (index >= 0 && g_drives[index].device != kNoDevice) {
                CDDRIVE& d = g_drives[index];
                KillTimer(d);
                d.paused = false;
                d.finished = false;
                d.track = 0;
                if (wParam == DBT_DEVICEARRIVAL) {
                    ReadToc(d);
                } else {
                    d.numtracks = 0;
                    d.length = 0;
                    memset(d.tracklength, 0, sizeof(d.tracklength));
                }
            }
        }
        // Volume arrival and removal are answered TRUE whether or not they concern an open drive.
        return TRUE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool OpenMci(CDDRIVE& d, char letter)
{
    // Opens the letter as a shareable cdaudio device, so other programs may use the same drive.
    char element[3] = {letter, ':', 0};
    MCI_OPEN_PARMSA p{};
    p.lpstrDeviceType = "cdaudio";
    p.lpstrElementName = element;
    if (mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_OPEN_SHAREABLE, (DWORD_PTR)&p) != 0)
        return false;
    d.device = p.wDeviceID;
    return true;
}

void CreateWindowOnce()
{
    if (g_window)
        return;
    if (!g_classRegistered) {
        WNDCLASSEXA c{};
        c.cbSize = sizeof(c);
        c.lpfnWndProc = NotifyProc;
        c.lpszClassName = kClassName;
        g_classRegistered = RegisterClassExA(&c) != 0;
    }
    // Creates a hidden, disabled one-pixel popup whose only job is to receive the timer posts and
    // device-change broadcasts that NotifyProc handles.
    g_window = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName, "SNDX CD Driver", WS_POPUP | WS_DISABLED,
                               0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Digital extraction

constexpr int kSectorsPerRead = 16;
constexpr int kLeadIn = 150;
constexpr int kMethods = 10;

// The extraction record of one drive letter. handle is used under pass-through and adapter, target
// and lun under ASPI. method is the read command form that last worked, and every form is tried
// while it is -1. inuse allows one open stream per drive.
struct CDDADEVICE {
    bool present;
    HANDLE handle;  // SCSI pass-through
    int adapter;    // ASPI
    int target;
    int lun;
    bool inuse;
    char vendor[9];
    char product[17];
    char revision[5];
    int method;  // -1 until one works
};

// The state of one open extraction stream. Sectors are counted as in the table of contents.
// pending holds read bytes that have not been delivered from pendingat on, and overlap keeps the
// last sector delivered so the next read can be aligned to it.
struct CDDASTREAM {
    int letter;
    SNDX_CDTOC toc;
    int track;              // index into toc.track
    int next;               // next sector to deliver (from the disc's start, with the lead-in)
    int end;                // first sector after the track
    bool correction;
    bool first;
    bool tocOnly;
    std::vector<uint8_t> overlap;
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> pending;
    size_t pendingat;
};

CDDADEVICE g_cdda[26];
bool g_cddaInitialised = false;
std::mutex g_cddaLock;

// The ASPI manager, when the drives are reached through it.
typedef DWORD (*ASPISUPPORTPROC)(void);
typedef DWORD (*ASPISENDPROC)(LPSRB);
bool g_cddaAspi = false;
HMODULE g_aspiModule = nullptr;
ASPISUPPORTPROC g_aspiSupport = nullptr;
ASPISENDPROC g_aspiSend = nullptr;
constexpr int kAspiWaitMs = 10000;

// One of the standard audio read commands for `count` sectors at `lba`.
int MakeRead(int method, int lba, int count, uint8_t* cdb)
{
    memset(cdb, 0, 16);
    // Every command form stores the block address big-endian in bytes 2..5.
    const uint8_t a[4] = {(uint8_t)(lba >> 24), (uint8_t)(lba >> 16), (uint8_t)(lba >> 8), (uint8_t)lba};
    auto put = [&](uint8_t op, int length) {
        cdb[0] = op;
        memcpy(cdb + 2, a, 4);
        return length;
    };
    // Methods 0-2 build 12-byte commands with a 24-bit count in bytes 6..8 and their own flags in
    // bytes 1 and 9. Methods 3, 5 and 7 build 10-byte commands with a 16-bit count. The rest build
    // 12-byte commands with a 32-bit count. The return value is the command length.
    switch (method) {
    case 0:
    case 1:
    case 2: {
        put(0xBE, 12);
        cdb[1] = method == 1 ? 0x04 : 0;
        cdb[6] = (uint8_t)(count >> 16);
        cdb[7] = (uint8_t)(count >> 8);
        cdb[8] = (uint8_t)count;
        cdb[9] = method == 2 ? 0x10 : 0xF8;
        return 12;
    }
    case 3:
    case 5:
    case 7: {
        put(method == 3 ? 0x28 : (method == 5 ? 0xD4 : 0xD5), 10);
        cdb[7] = (uint8_t)(count >> 8);
        cdb[8] = (uint8_t)count;
        return 10;
    }
    default: {
        put(method == 4 ? 0xA8 : (method == 6 ? 0xD4 : (method == 8 ? 0xD5 : 0xD8)), 12);
        cdb[6] = (uint8_t)(count >> 24);
        cdb[7] = (uint8_t)(count >> 16);
        cdb[8] = (uint8_t)(count >> 8);
        cdb[9] = (uint8_t)count;
        return 12;
    }
    }
}

// Sends the command synchronously through the volume handle. It fails on an ioctl error or any
// non-zero SCSI status, and otherwise reports the byte count the driver returns.
bool Pass(HANDLE handle, const uint8_t* cdb, int cdblength, uint8_t* data, int length, int* got)
{
    SCSI_PASS_THROUGH_DIRECT p{};
    p.Length = sizeof(p);
    p.CdbLength = (UCHAR)cdblength;
    p.DataIn = SCSI_IOCTL_DATA_IN;
    p.DataTransferLength = (ULONG)length;
    // The pass-through timeout is given in seconds.
    p.TimeOutValue = 10;
    p.DataBuffer = data;
    memcpy(p.Cdb, cdb, (size_t)cdblength);
    DWORD returned = 0;
    if (!DeviceIoControl(handle, IOCTL_SCSI_PASS_THROUGH_DIRECT, &p, sizeof(p), &p, sizeof(p), &returned, nullptr)
        || p.ScsiStatus != 0)
        return false;
    if (got)
        *got = (int)p.DataTransferLength;
    return true;
}

// A SCSI command through the ASPI manager, waited for by polling its status.
bool AspiExec(int adapter, int target, int lun, const uint8_t* cdb, int cdblength, uint8_t* data, int length,
              int* got)
{
    SRB_ExecSCSICmd srb{};
    srb.SRB_Cmd = SC_EXEC_SCSI_CMD;
    srb.SRB_HaId = (BYTE)adapter;
    srb.SRB_Flags = SRB_DIR_IN | SRB_ENABLE_RESIDUAL_COUNT;
    srb.SRB_Target = (BYTE)target;
    srb.SRB_Lun = (BYTE)lun;
    srb.SRB_BufLen = (DWORD)length;
    srb.SRB_BufPointer = data;
    srb.SRB_SenseLen = SENSE_LEN;
    srb.SRB_CDBLen = (BYTE)cdblength;
    memcpy(srb.CDBByte, cdb, (size_t)cdblength);
    // The manager may return with the command still pending. Its status is then polled every
    // millisecond for up to kAspiWaitMs tries, using acquire loads so the data that arrived before
    // completion is seen.
    DWORD status = g_aspiSend(&srb);
    for (int waited = 0; status == SS_PENDING && waited < kAspiWaitMs; waited++) {
        Sleep(1);
        status = __atomic_load_n(&srb.SRB_Status, __ATOMIC_ACQUIRE);
    }
    if (status == SS_PENDING) {
        // Taken back (or waited for) before the block goes out of scope.
        SRB_Abort abort{};
        abort.SRB_Cmd = SC_ABORT_SRB;
        abort.SRB_HaId = (BYTE)adapter;
        abort.SRB_ToAbort = &srb;
        g_aspiSend(&abort);
        return false;
    }
    if (status != SS_COMP)
        return false;
    if (got)
        *got = length - (int)srb.SRB_BufLen;
    return true;
}

bool Run(const CDDADEVICE& device, const uint8_t* cdb, int cdblength, uint8_t* data, int length, int* got)
{
    if (g_cddaAspi)
        return AspiExec(device.adapter, device.target, device.lun, cdb, cdblength, data, length, got);
    return Pass(device.handle, cdb, cdblength, data, length, got);
}

// The published texts of the ASPI status codes.
const char* AspiText(DWORD status)
{
    switch (status) {
    case SS_PENDING: return "SRB being processed";
    case SS_COMP: return "SRB completed without error";
    case SS_ABORTED: return "SRB aborted";
    case SS_ABORT_FAIL: return "Unable to abort SRB";
    case SS_ERR: return "SRB completed with error";
    case SS_INVALID_CMD: return "Invalid ASPI command";
    case SS_INVALID_HA: return "Invalid host adapter number";
    case SS_NO_DEVICE: return "SCSI device not installed";
    case SS_INVALID_SRB: return "Invalid parameter set in SRB";
    case SS_BUFFER_ALIGN: return "Buffer not aligned";
    case SS_ILLEGAL_MODE: return "Unsupported Windows mode";
    case SS_NO_ASPI: return "No ASPI managers resident";
    case SS_FAILED_INIT: return "ASPI for windows failed init";
    case SS_ASPI_IS_BUSY: return "No resources available to execute command";
    case SS_BUFFER_TO_BIG: return "Buffer size too big to handle!";
    case SS_MISMATCHED_COMPONENTS: return "The DLLs/EXEs of ASPI don't version check";
    case SS_NO_ADAPTERS: return "No host adapters to manage";
    case SS_INSUFFICIENT_RESOURCES: return "Couldn't allocate resources needed to init";
    case SS_ASPI_IS_SHUTDOWN: return "Call came to ASPI after PROCESS_DETACH";
    case SS_BAD_INSTALL: return "The DLL or other components are installed wrong";
    default: return "Unknown";
    }
}

void CopyText(char* out, const uint8_t* in, int length)
{
    // Copies exactly length bytes and then terminates, so the targets are sized one larger than
    // each field (8+1, 16+1, 4+1).
    memcpy(out, in, (size_t)length);
    out[length] = 0;
}

// INQUIRY: the device type and its vendor, product and revision texts.
bool Inquire(CDDADEVICE& device, int* type)
{
    // Asks for a 36-byte reply: the low five bits of byte 0 give the device type, and the texts
    // start at offsets 8, 16 and 32.
    const uint8_t inquiry[6] = {0x12, 0, 0, 0, 36, 0};
    uint8_t reply[36] = {};
    if (!Run(device, inquiry, 6, reply, 36, nullptr))
        return false;
    *type = reply[0] & 0x1F;
    CopyText(device.vendor, reply + 8, 8);
    CopyText(device.product, reply + 16, 16);
    CopyText(device.revision, reply + 32, 4);
    return true;
}

void ClearDevices()
{
    for (CDDADEVICE& device : g_cdda) {
        if (device.handle)
            CloseHandle(device.handle);
        // A method of -1 makes the next read try every command form again.
        memset(&device, 0, sizeof(device));
        device.method = -1;
    }
}

// Finds the CD drives through SCSI pass-through: how many.
int InitPassThrough()
{
    g_cddaAspi = false;
    int found = 0;
    // Opens each letter from C: that Windows reports as a CD-ROM drive as a raw volume, read-write
    // first and read-only as a fallback. Only drives whose inquiry gives type 5 or 4 are kept.
    for (char letter = 'C'; letter <= 'Z'; letter++) {
        CDDADEVICE& device = g_cdda[letter - 'A'];
        char root[4] = {letter, ':', '\\', 0};
        if (GetDriveTypeA(root) != DRIVE_CDROM)
            continue;
        char path[7] = {'\\', '\\', '.', '\\', letter, ':', 0};
        HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            continue;
        device.handle = handle;
        int type = 0;
        if (!Inquire(device, &type) || (type != 5 && type != 4)) {
            CloseHandle(handle);
            device.handle = nullptr;
            continue;
        }
        device.present = true;
        found++;
    }
    return found;
}

void UnloadAspi()
{
    if (g_aspiModule)
        FreeLibrary(g_aspiModule);
    g_aspiModule = nullptr;
    g_aspiSupport = nullptr;
    g_aspiSend = nullptr;
    g_cddaAspi = false;
}

// Finds the CD drives through the ASPI manager; they take the CD drive
// letters in the order the manager lists them. *managerFailed tells a
// manager that could not be used from one without drives.
bool InitAspi(std::string& failure, bool* managerFailed)
{
    *managerFailed = true;
    // A missing manager library is reported with the text of the no-manager status.
    g_aspiModule = LoadLibraryA("wnaspi32.dll");
    if (!g_aspiModule) {
        failure = std::string("Failed to initialise ASPI  (") + AspiText(SS_NO_ASPI) + ")";
        return false;
    }
    g_aspiSupport = (ASPISUPPORTPROC)GetProcAddress(g_aspiModule, "GetASPI32SupportInfo");
    g_aspiSend = (ASPISENDPROC)GetProcAddress(g_aspiModule, "SendASPI32Command");
    if (!g_aspiSupport || !g_aspiSend) {
        UnloadAspi();
        failure = "GetProcAddress couldn't find ASPI functions!";
        return false;
    }
    const DWORD support = g_aspiSupport();
    // The support value packs the status into bits 8..15 and the adapter count into the low byte,
    // which is capped here at 16.
    const DWORD status = (support >> 8) & 0xFF;
    if (status != SS_COMP) {
        UnloadAspi();
        failure = std::string("Failed to initialise ASPI  (") + AspiText(status) + ")";
        return false;
    }
    g_cddaAspi = true;
    const int adapters = (int)(support & 0xFF) < 16 ? (int)(support & 0xFF) : 16;
    std::vector<CDDADEVICE> found;
    for (int adapter = 0; adapter < adapters; adapter++) {
        SRB_HAInquiry inquiry{};
        inquiry.SRB_Cmd = SC_HA_INQUIRY;
        inquiry.SRB_HaId = (BYTE)adapter;
        // A failed adapter inquiry abandons ASPI altogether.
        if (g_aspiSend(&inquiry) != SS_COMP) {
            UnloadAspi();
            failure = "ASPI error";
            return false;
        }
        // Probes every target 0..11 and LUN 0..7, and keeps only device types 5 and 4 that also
        // answer an inquiry.
        for (int target = 0; target < 12; target++) {
            for (int lun = 0; lun < 8; lun++) {
                SRB_GDEVBlock type{};
                type.SRB_Cmd = SC_GET_DEV_TYPE;
                type.SRB_HaId = (BYTE)adapter;
                type.SRB_Target = (BYTE)target;
                type.SRB_Lun = (BYTE)lun;
                if (g_aspiSend(&type) != SS_COMP || (type.SRB_DeviceType != 5 && type.SRB_DeviceType != 4))
                    continue;
                CDDADEVICE device{};
                device.adapter = adapter;
                device.target = target;
                device.lun = lun;
                device.method = -1;
                int kind = 0;
                if (Inquire(device, &kind)) {
                    device.present = true;
                    found.push_back(device);
                }
            }
        }
    }
    *managerFailed = false;
    // Deals the devices to CD-ROM letters in order: with two devices and CD letters E: and G:, E:
    // gets the first and G: the second. Devices beyond the available letters are dropped.
    size_t next = 0;
    for (char letter = 'C'; letter <= 'Z' && next < found.size(); letter++) {
        char root[4] = {letter, ':', '\\', 0};
        if (GetDriveTypeA(root) == DRIVE_CDROM)
            g_cdda[letter - 'A'] = found[next++];
    }
    if (next == 0) {
        UnloadAspi();
        failure = "No CD/DVD devices found!";
        return false;
    }
    return true;
}

void CddaShutdown()
{
    ClearDevices();
    UnloadAspi();
    g_cddaInitialised = false;
}

// Finds the drives: through SCSI pass-through unless ASPI is forced, else
// (or when that finds none) through the ASPI manager. Once found they stay
// (until the library closes), except that forcing ASPI on drives found
// through pass-through and not in use finds them again through ASPI.
bool CddaInit(bool forceAspi, std::string& failure)
{
    if (g_cddaInitialised) {
        bool inUse = false;
        for (const CDDADEVICE& device : g_cdda)
            inUse = inUse || device.inuse;
        // Drives already found are kept, unless ASPI is forced, the current set came through
        // pass-through and no stream has a drive open.
        if (!forceAspi || g_cddaAspi || inUse)
            return true;
        CddaShutdown();
    }
    ClearDevices();
    // Tries pass-through first unless ASPI is forced; finding no drive falls through to ASPI.
    if (!forceAspi && InitPassThrough() > 0) {
        g_cddaInitialised = true;
        return true;
    }
    ClearDevices();
    bool managerFailed = false;
    if (InitAspi(failure, &managerFailed)) {
        g_cddaInitialised = true;
        return true;
    }
    ClearDevices();
    // The combined message replaces ASPI's own only when pass-through was also tried and the
    // manager itself could not be used.
    if (!forceAspi && managerFailed)
        failure = "Failed to initialise both ASPI and NTSCSI - you probably need to install ASPI drivers for your "
                  "CD/DVD device!";
    return false;
}

bool ReadToc(const CDDADEVICE& device, SNDX_CDTOC& toc)
{
    uint8_t reply[2048] = {};
    // Asks for the full table, up to 2048 reply bytes. The reply starts with a 16-bit length that
    // excludes those two bytes, followed by 11-byte descriptors from offset 4.
    const uint8_t cdb[10] = {0x43, 0x02, 0x02, 0, 0, 0, 0, (uint8_t)(sizeof(reply) >> 8), (uint8_t)sizeof(reply), 0};
    int got = 0;
    if (!Run(device, cdb, 10, reply, (int)sizeof(reply), &got))
        return false;
    const int length = (reply[0] << 8) | reply[1];
    // The length must be 2 plus a whole number of 11-byte descriptors, at least four of them (46),
    // and must fit within the bytes that arrived.
    if (length < 44 || (length - 2) % 11 != 0 || length + 2 > got)
        return false;
    memset(&toc, 0, sizeof(toc));
    int first = 0;
    int last = 0;
    int leadout = 0;
    std::vector<int> starts(SNDX_CD_MAXTRACKS + 1, -1);
    std::vector<int> types(SNDX_CD_MAXTRACKS + 1, 0);
    for (int at = 4; at + 11 <= length + 2; at += 11) {
        const uint8_t* d = reply + at;
        const uint8_t point = d[3];
        const uint8_t address[4] = {d[7], d[8], d[9], d[10]};
        // Three point values set first, last and leadout. Points 1..SNDX_CD_MAXTRACKS-1 give a
        // track's start sector, and a type of 1 when bit 2 of byte 1 is set, else 0 (the type
        // later treated as audio).
        if (point == 0xA0)
            first = d[8];
        else if (point == 0xA1)
            last = d[8];
        else if (point == 0xA2)
            leadout = SNDX_CDDA_AddressToSector(address);
        else if (point >= 1 && point < SNDX_CD_MAXTRACKS) {
            starts[point] = SNDX_CDDA_AddressToSector(address);
            types[point] = (d[1] & 0x04) ? 1 : 0;
        }
    }
    if (first < 1 || last < first || last >= SNDX_CD_MAXTRACKS)
        return false;
    toc.firsttrack = first;
    toc.numtracks = last - first + 1;
    for (int t = first; t <= last; t++) {
        // Each track runs to the next track's start, and the last one to the lead-out. A missing
        // start, or a start that does not increase, rejects the whole table. Example: starts 150
        // and 20000 give the first track 19850 sectors.
        const int next = t < last ? starts[t + 1] : leadout;
        if (starts[t] < 0 || next <= starts[t])
            return false;
        toc.track[t - first].start = starts[t];
        toc.track[t - first].length = next - starts[t];
        toc.track[t - first].type = types[t];
    }
    return true;
}

bool ReadSectors(CDDADEVICE& device, int sector, int count, uint8_t* data)
{
    // Table-of-contents addresses count the two-second lead-in; the read
    // commands take logical block addresses.
    const int lba = sector - kLeadIn;
    uint8_t cdb[16];
    if (device.method >= 0) {
        const int length = MakeRead(device.method, lba, count, cdb);
        return Run(device, cdb, length, data, count * SNDX_CD_SECTORBYTES, nullptr);
    }
    // Remembers the first command form that succeeds for all later reads of this device; if all
    // ten fail, the read fails.
    for (int method = 0; method < kMethods; method++) {
        const int length = MakeRead(method, lba, count, cdb);
        if (Run(device, cdb, length, data, count * SNDX_CD_SECTORBYTES, nullptr)) {
            device.method = method;
            return true;
        }
    }
    return false;
}

bool Fail(SNDX_STREAM* stream, const std::string& text)
{
    const std::string message = "ERROR: " + text;
    // Also adds the message, with its terminating zero, as a tag on the stream, so the caller can
    // read why the open failed.
    SNDX_Tag_Add(6, "CD_ERROR", message.c_str(), (unsigned)message.size() + 1, &stream->tags);
    SNDX_SetError(SNDX_ERR_CDDEVICE);
    return false;
}

void PositionAt(CDDASTREAM* s, int index, unsigned pcm)
{
    s->track = index;
    // There are 588 frames per sector (44100 Hz / 75 sectors a second), so a PCM position selects
    // the sector holding it: frame 1000 lies in sector start + 1. StreamSeek handles the
    // remainder.
    s->next = s->toc.track[index].start + (int)(pcm / 588);
    s->end = s->toc.track[index].start + s->toc.track[index].length;
    // first makes the next Fill read plainly, since there is no earlier sector to align to.
    s->first = true;
    s->pending.clear();
    s->pendingat = 0;
}

// Reads the next run of sectors into `pending`.
bool Fill(CDDASTREAM* s)
{
    CDDADEVICE& device = g_cdda[s->letter];
    const int left = s->end - s->next;
    if (left <= 0)
        return false;
    const int count = left < kSectorsPerRead ? left : kSectorsPerRead;
    const int bytes = count * SNDX_CD_SECTORBYTES;
    // Takes the sectors as read when correction is off, on the first read after positioning, or
    // when the read is too close to the first track's start to step back two sectors.
    if (!s->correction || s->first || s->next - 2 < s->toc.track[0].start) {
        s->buffer.resize((size_t)bytes);
        if (!ReadSectors(device, s->next, count, s->buffer.data()))
            return false;
        s->pending.assign(s->buffer.begin(), s->buffer.end());
    } else {
        // Start two sectors back: the previous read's last sector lies in
        // the first half of this one, wherever the drive landed.
        const int total = (count + 2) * SNDX_CD_SECTORBYTES;
        s->buffer.resize((size_t)total);
        if (!ReadSectors(device, s->next - 2, count + 2, s->buffer.data()))
            return false;
        // Searches in 4-byte steps within the first half of the longer read for the last sector
        // delivered, and resumes delivery right after it. If it is not found, count sectors of
        // zeros are delivered instead, so the stream keeps its length.
        const int after = SNDX_CDDA_FindOverlap(s->overlap.data(), s->buffer.data(), total, total / 2);
        if (after < 0)
            s->pending.assign((size_t)bytes, 0);
        else
            s->pending.assign(s->buffer.begin() + after, s->buffer.end());
    }
    s->first = false;
    s->next += count;
    s->pendingat = 0;
    if (s->pending.size() >= (size_t)SNDX_CD_SECTORBYTES)
        s->overlap.assign(s->pending.end() - SNDX_CD_SECTORBYTES, s->pending.end());
    return true;
}

bool StreamRead(SNDX_STREAM* stream, void* destination, int bytes, int* produced)
{
    CDDASTREAM* s = (CDDASTREAM*)stream->decoder;
    std::lock_guard<std::mutex> guard(g_cddaLock);
    int done = 0;
    uint8_t* out = (uint8_t*)destination;
    // Refills pending whenever it is used up. It stops short at the track's end or on a failed
    // read, and returns true only for a full read. A stream opened for its table alone delivers
    // nothing.
    while (done < bytes && !s->tocOnly) {
        if (s->pendingat >= s->pending.size() && !Fill(s))
            break;
        const size_t take = std::min((size_t)(bytes - done), s->pending.size() - s->pendingat);
        memcpy(out + done, s->pending.data() + s->pendingat, take);
        s->pendingat += take;
        done += (int)take;
    }
    *produced = done;
    return done == bytes;
}

bool StreamSeek(SNDX_STREAM* stream, unsigned pcm)
{
    CDDASTREAM* s = (CDDASTREAM*)stream->decoder;
    std::lock_guard<std::mutex> guard(g_cddaLock);
    PositionAt(s, s->track, pcm);
    // PositionAt handles whole sectors; the frames into that sector become bytes to skip, 4 per
    // frame: frame 1000 skips 412 * 4 = 1648 bytes.
    stream->skipbytes = (int)(pcm % 588) * 4;
    return true;
}

void StreamClose(SNDX_STREAM* stream)
{
    CDDASTREAM* s = (CDDASTREAM*)stream->decoder;
    if (!s)
        return;
    {
        std::lock_guard<std::mutex> guard(g_cddaLock);
        // Releases the drive under the lock so another stream can open it; the stream's own record
        // is freed outside the lock.
        g_cdda[s->letter].inuse = false;
    }
    delete s;
    stream->decoder = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Player calls

void SNDX_CD_Init()
{
    // Starts all 26 records closed with their index set, since the timer and window code find a
    // drive by that index.
    for (int i = 0; i < 26; i++) {
        memset(&g_drives[i], 0, sizeof(g_drives[i]));
        g_drives[i].index = i;
        g_drives[i].device = kNoDevice;
    }
    g_default = -1;
}

void SNDX_CD_CloseAll()
{
    for (int i = 0; i < 26; i++) {
        if (g_drives[i].device != kNoDevice) {
            KillTimer(g_drives[i]);
            mciSendCommandA(g_drives[i].device, MCI_CLOSE, 0, 0);
            g_drives[i].device = kNoDevice;
        }
    }
    g_default = -1;
    if (g_window)
        DestroyWindow(g_window);
    g_window = nullptr;
    if (g_classRegistered)
        UnregisterClassA(kClassName, nullptr);
    g_classRegistered = false;
    // Extraction shutdown takes the lock so it cannot run alongside a stream call.
    std::lock_guard<std::mutex> guard(g_cddaLock);
    CddaShutdown();
}

void SNDX_CD_Update()
{
}

bool SNDX_CD_Open(char drive)
{
    if (!SNDX_State->initialised) {
        SNDX_SetError(SNDX_ERR_UNINITIALIZED);
        return false;
    }
    // A named letter is opened in addition to the default; drive 0 only makes sure that a default
    // exists.
    const int index = drive ? DriveIndex(drive) : -1;
    if (index == -2) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    if (g_default < 0) {
        // The default becomes the first letter from D: that MCI opens as a cdaudio device.
        for (char letter = 'D'; letter <= 'Z' && g_default < 0; letter++) {
            CDDRIVE& d = g_drives[letter - 'A'];
            if (d.device == kNoDevice && OpenMci(d, letter)) {
                g_default = letter - 'A';
                ReadToc(d);
            }
        }
        if (g_default < 0) {
            SNDX_SetError(SNDX_ERR_CDDEVICE);
            return false;
        }
    }
    if (index >= 0 && g_drives[index].device == kNoDevice) {
        if (!OpenMci(g_drives[index], (char)('A' + index))) {
            SNDX_SetError(SNDX_ERR_CDDEVICE);
            return false;
        }
        ReadToc(g_drives[index]);
    }
    CreateWindowOnce();
    return true;
}

bool SNDX_CD_Close(char drive)
{
    CDDRIVE* d = OpenDrive(drive);
    if (!d)
        return false;
    KillTimer(*d);
    mciSendCommandA(d->device, MCI_CLOSE, 0, 0);
    d->device = kNoDevice;
    if (d->index == g_default)
        g_default = -1;
    return true;
}

bool SNDX_CD_Play(char drive, int track, int startms)
{
    CDDRIVE* d = OpenDrive(drive);
    return d && PlayTrack(*d, track, startms < 0 ? 0 : startms);
}

bool SNDX_CD_SetPlayMode(char drive, int mode)
{
    CDDRIVE* d = OpenDrive(drive);
    if (!d)
        return false;
    if (mode < SNDX_CD_PLAYCONTINUOUS || mode > SNDX_CD_PLAYRANDOM) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    d->mode = mode;
    return true;
}

bool SNDX_CD_SetPaused(char drive, bool paused)
{
    CDDRIVE* d = OpenDrive(drive);
    if (!d)
        return false;
    if (paused) {
        if (mciSendCommandA(d->device, MCI_PAUSE, 0, 0) != 0)
            return false;
        KillTimer(*d);
        d->paused = true;
        return true;
    }
    if (!d->paused)
        return true;
    // Resuming plays on from the paused position and restarts the timer chain against the time
    // left.
    if (mciSendCommandA(d->device, MCI_PLAY, 0, 0) != 0)
        return false;
    d->paused = false;
    d->elapsed = 0;
    d->planned = Remaining(*d);
    StartTimer(*d, d->planned);
    return true;
}

bool SNDX_CD_GetPaused(char drive)
{
    CDDRIVE* d = OpenDrive(drive);
    return d && d->paused;
}

bool SNDX_CD_Stop(char drive)
{
    CDDRIVE* d = OpenDrive(drive);
    if (!d)
        return false;
    KillTimer(*d);
    d->paused = false;
    const MCIERROR error = mciSendCommandA(d->device, MCI_STOP, 0, 0);
    if (error) {
        char text[128];
        mciGetErrorStringA(error, text, sizeof(text));
        return false;
    }
    // After a stop the track count is read again and no track counts as current.
    d->numtracks = (int)Status(*d, MCI_STATUS_NUMBER_OF_TRACKS);
    d->track = 0;
    return true;
}

int SNDX_CD_GetTrack(char drive)
{
    CDDRIVE* d = OpenDrive(drive);
    if (!d)
        return -1;
    // Returns the remembered track while paused or stopped. While the drive is playing it returns
    // MCI's current track, and otherwise the remembered one.
    if (d->paused || d->track == 0)
        return d->track;
    return Status(*d, MCI_STATUS_MODE) == MCI_MODE_PLAY ? (int)Status(*d, MCI_STATUS_CURRENT_TRACK) : d->track;
}

int SNDX_CD_GetNumTracks(char drive)
{
    CDDRIVE* d = OpenDrive(drive);
    return d ? d->numtracks : -1;
}

int SNDX_CD_GetTrackLength(char drive, int track)
{
    CDDRIVE* d = OpenDrive(drive);
    if (!d)
        return -1;
    if (track < 1 || track > d->numtracks || track >= SNDX_CD_MAXTRACKS) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return -1;
    }
    return d->tracklength[track];
}

bool SNDX_CD_IsFinished(char drive)
{
    CDDRIVE* d = OpenDrive(drive);
    return d && d->finished;
}

const uint16_t* SNDX_CD_RandomOrder(char drive)
{
    CDDRIVE* d = OpenDrive(drive);
    return d ? d->order : nullptr;
}

char SNDX_CD_DriveOfMask(uint32_t mask)
{
    // Returns the letter of the lowest set bit from B upward. Bit 0 (A) is never looked at, and a
    // mask with no such bit gives 0.
    for (int bit = 1; bit <= 25; bit++)
        if (mask & (1u << bit))
            return (char)('A' + bit);
    return 0;
}

// ---------------------------------------------------------------------------
// Extraction calls

int SNDX_CDDA_AddressToSector(const uint8_t* address)
{
    // Counts minutes, seconds and frames at 60 seconds a minute and 75 frames a second, and adds
    // address[0] times its own fixed multiple. Example: 0:02:00 gives 150, the lead-in that
    // ReadSectors subtracts.
    return (address[1] * 60 + address[2]) * 75 + address[3] + address[0] * 0x101400;
}

int SNDX_CDDA_FindOverlap(const uint8_t* overlap, const uint8_t* data, int bytes, int searchbytes)
{
    // Tries every 4-byte-aligned start up to searchbytes where a whole sector still fits. It
    // returns the offset just past the first match, or -1.
    for (int at = 0; at <= searchbytes && at + SNDX_CD_SECTORBYTES <= bytes; at += 4)
        if (memcmp(data + at, overlap, SNDX_CD_SECTORBYTES) == 0)
            return at + SNDX_CD_SECTORBYTES;
    return -1;
}

bool SNDX_CDDA_IsCDName(const char* name)
{
    // Accepts a letter and a colon, followed either by the end of the string or by '*' and option
    // characters.
    return name && std::isalpha((unsigned char)name[0]) && name[1] == ':' && (name[2] == 0 || name[2] == '*');
}

bool SNDX_CDDA_OpenStream(SNDX_STREAM* stream, const char* name, unsigned mode)
{
    const char letter = (char)std::toupper((unsigned char)name[0]);
    bool info = false;
    bool tocOnly = false;
    bool correction = true;
    bool aspi = false;
    // Reads the options after '*': '?' adds a device-info tag, '!' reads only the table, 'J' or
    // 'j' turns the overlap correction off, and 'A' or 'a' forces the ASPI manager. Other
    // characters are ignored.
    if (name[2] == '*') {
        for (const char* o = name + 3; *o; o++) {
            if (*o == '?')
                info = true;
            else if (*o == '!')
                tocOnly = true;
            else if (*o == 'J' || *o == 'j')
                correction = false;
            else if (*o == 'A' || *o == 'a')
                aspi = true;
        }
    }
    std::lock_guard<std::mutex> guard(g_cddaLock);
    std::string failure;
    if (!CddaInit(aspi, failure))
        return Fail(stream, failure);
    CDDADEVICE& device = g_cdda[letter - 'A'];
    char text[96];
    if (!device.present) {
        snprintf(text, sizeof(text), "Couldn't access CD/DVD device at %c:", letter);
        return Fail(stream, text);
    }
    if (device.inuse) {
        snprintf(text, sizeof(text), "%c: already open", letter);
        return Fail(stream, text);
    }
    if (info) {
        snprintf(text, sizeof(text), "%s\n%s%s%s", g_cddaAspi ? "ASPI" : "NTSCSI", device.vendor, device.product,
                 device.revision);
        SNDX_Tag_Add(6, "CD_DEVICE_INFO", text, (unsigned)strlen(text) + 1, &stream->tags);
    }
    CDDASTREAM* s = new CDDASTREAM();
    s->letter = letter - 'A';
    if (!ReadToc(device, s->toc)) {
        delete s;
        return Fail(stream, "Device not ready  (Make sure there's a CD/DVD in the drive!)");
    }
    // The table is attached as a tag before the audio check, so it is there even when the open
    // then fails for lack of audio tracks.
    SNDX_Tag_Add(6, "CD_TOC", &s->toc, sizeof(SNDX_CDTOC), &stream->tags);
    int audio = -1;
    // The stream starts on the first audio track.
    for (int i = 0; i < s->toc.numtracks && audio < 0; i++)
        if (s->toc.track[i].type == 0)
            audio = i;
    if (audio < 0) {
        delete s;
        return Fail(stream, "No audio tracks!  (Please insert a CD/DVD that contains one or more audio tracks)");
    }
    s->correction = correction;
    s->tocOnly = tocOnly;
    PositionAt(s, audio, 0);
    device.inuse = true;
    // Whatever format bits the caller asks for, the stream delivers 16-bit signed stereo at 44100
    // Hz, 4 bytes a frame, in whole-sector blocks.
    stream->mode = (mode & ~SNDX_FORMAT_BITS) | SNDX_16BITS | SNDX_STEREO | SNDX_SIGNED;
    stream->frequency = 44100;
    stream->channels = 2;
    stream->framebytes = 4;
    // The length in frames is sectors times 588: 19850 sectors give 11671800 frames, or 264666 ms.
    // A table-only stream has length 0.
    stream->lengthpcm = tocOnly ? 0 : (unsigned)s->toc.track[audio].length * 588;
    stream->lengthms = (int)((unsigned long long)stream->lengthpcm * 1000 / 44100);
    stream->decoder = s;
    stream->blockbytes = SNDX_CD_SECTORBYTES;
    stream->read = StreamRead;
    stream->seek = StreamSeek;
    stream->close = StreamClose;
    return true;
}

bool SNDX_CDDA_SelectTrack(SNDX_STREAM* stream, int index)
{
    // Only streams opened here carry StreamClose, and that is what marks the decoder as a
    // CDDASTREAM.
    if (!stream || stream->close != StreamClose)
        return false;
    CDDASTREAM* s = (CDDASTREAM*)stream->decoder;
    std::lock_guard<std::mutex> guard(g_cddaLock);
    if (index < 0 || index >= s->toc.numtracks || s->toc.track[index].type != 0) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    PositionAt(s, index, 0);
    stream->lengthpcm = (unsigned)s->toc.track[index].length * 588;
    stream->lengthms = (int)((unsigned long long)stream->lengthpcm * 1000 / 44100);
    return true;
}
