#include "soundlib/src/sndx_cdda.h"

#include "platform/kernel32/kernel32.h"
#include "platform/user32/user32.h"
#include "platform/winmm/Mci.h"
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

CDDRIVE g_drives[26];
int g_default = -1;
HWND g_window = nullptr;
bool g_classRegistered = false;
const char* const kClassName = "SNDX_CDROMNOTIFY";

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
    if (index < 0 || g_drives[index].device == kNoDevice) {
        SNDX_SetError(SNDX_ERR_CDDEVICE);
        return nullptr;
    }
    return &g_drives[index];
}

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
    SetFormat(d, MCI_FORMAT_MSF);
    d.track = (int)Status(d, MCI_STATUS_CURRENT_TRACK);
    d.numtracks = (int)Status(d, MCI_STATUS_NUMBER_OF_TRACKS);
    const DWORD length = Status(d, MCI_STATUS_LENGTH);
    d.length = ((int)MCI_MSF_MINUTE(length) * 60 + MCI_MSF_SECOND(length)) * 1000;
    for (int t = 1; t <= d.numtracks && t < SNDX_CD_MAXTRACKS; t++) {
        const DWORD l = Status(d, MCI_STATUS_LENGTH, (DWORD)t);
        d.tracklength[t] = ((int)MCI_MSF_MINUTE(l) * 60 + MCI_MSF_SECOND(l)) * 1000;
    }
    BuildOrder(d);
}

// Milliseconds left in the current track.
int Remaining(CDDRIVE& d)
{
    SetFormat(d, MCI_FORMAT_TMSF);
    const DWORD position = Status(d, MCI_STATUS_POSITION);
    const int track = MCI_TMSF_TRACK(position);
    SetFormat(d, MCI_FORMAT_MSF);
    const DWORD length = Status(d, MCI_STATUS_LENGTH, (DWORD)(track ? track : 1));
    return ((int)MCI_MSF_MINUTE(length) * 60 + MCI_MSF_SECOND(length) - (int)MCI_TMSF_MINUTE(position) * 60
            - (int)MCI_TMSF_SECOND(position))
        * 1000;
}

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
    if (d.mode == SNDX_CD_PLAYONCE && Status(d, MCI_CDA_STATUS_TYPE_TRACK, (DWORD)track) == MCI_CDA_TRACK_OTHER)
        return false;
    SetFormat(d, MCI_FORMAT_TMSF);
    MCI_PLAY_PARMS p{};
    const int seconds = startms / 1000;
    p.dwFrom = MCI_MAKE_TMSF(track, seconds / 60, seconds % 60, startms % 1000 * 74 / 1000);
    if (mciSendCommandA(d.device, MCI_PLAY, MCI_FROM | MCI_NOTIFY, (DWORD_PTR)&p) != 0) {
        SetFormat(d, MCI_FORMAT_MSF);
        return false;
    }
    SetFormat(d, MCI_FORMAT_MSF);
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
    d.planned = Remaining(d);
    StartTimer(d, d.planned);
    return true;
}

void TrackEnded(CDDRIVE& d)
{
    switch (d.mode) {
    case SNDX_CD_PLAYONCE:
        d.finished = true;
        break;
    case SNDX_CD_PLAYLOOPED:
        PlayTrack(d, d.track, 0);
        break;
    case SNDX_CD_PLAYRANDOM:
        d.advancing = true;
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
            // A new disc: its table of contents is read again.
            if (index >= 0 && g_drives[index].device != kNoDevice) {
                KillTimer(g_drives[index]);
                if (wParam == DBT_DEVICEARRIVAL)
                    ReadToc(g_drives[index]);
                else
                    g_drives[index].numtracks = 0;
            }
        }
        return TRUE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool OpenMci(CDDRIVE& d, char letter)
{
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
    g_window = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName, "SNDX CD Driver", WS_POPUP | WS_DISABLED,
                               0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Digital extraction

constexpr int kSectorsPerRead = 16;
constexpr int kLeadIn = 150;
constexpr int kMethods = 10;

struct CDDADEVICE {
    HANDLE handle;
    bool inuse;
    char vendor[9];
    char product[17];
    char revision[5];
    int method;  // -1 until one works
};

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

// One of the standard audio read commands for `count` sectors at `lba`.
int MakeRead(int method, int lba, int count, uint8_t* cdb)
{
    memset(cdb, 0, 16);
    const uint8_t a[4] = {(uint8_t)(lba >> 24), (uint8_t)(lba >> 16), (uint8_t)(lba >> 8), (uint8_t)lba};
    auto put = [&](uint8_t op, int length) {
        cdb[0] = op;
        memcpy(cdb + 2, a, 4);
        return length;
    };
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

bool Pass(HANDLE handle, const uint8_t* cdb, int cdblength, uint8_t* data, int length, int* got)
{
    SCSI_PASS_THROUGH_DIRECT p{};
    p.Length = sizeof(p);
    p.CdbLength = (UCHAR)cdblength;
    p.DataIn = SCSI_IOCTL_DATA_IN;
    p.DataTransferLength = (ULONG)length;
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

void CopyText(char* out, const uint8_t* in, int length)
{
    memcpy(out, in, (size_t)length);
    out[length] = 0;
}

// Finds the drives through SCSI pass-through (there is no ASPI layer here).
bool CddaInit(std::string& failure)
{
    if (g_cddaInitialised)
        return true;
    int found = 0;
    for (char letter = 'C'; letter <= 'Z'; letter++) {
        CDDADEVICE& device = g_cdda[letter - 'A'];
        memset(&device, 0, sizeof(device));
        device.method = -1;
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
        const uint8_t inquiry[6] = {0x12, 0, 0, 0, 36, 0};
        uint8_t reply[36] = {};
        if (!Pass(handle, inquiry, 6, reply, 36, nullptr) || ((reply[0] & 0x1F) != 5 && (reply[0] & 0x1F) != 4)) {
            CloseHandle(handle);
            continue;
        }
        device.handle = handle;
        CopyText(device.vendor, reply + 8, 8);
        CopyText(device.product, reply + 16, 16);
        CopyText(device.revision, reply + 32, 4);
        found++;
    }
    if (!found) {
        HMODULE aspi = LoadLibraryA("wnaspi32.dll");
        if (aspi)
            FreeLibrary(aspi);
        failure = aspi ? "No CD/DVD devices found!"
                       : "Failed to initialise both ASPI and NTSCSI - you probably need to install ASPI drivers for "
                         "your CD/DVD device!";
        return false;
    }
    g_cddaInitialised = true;
    return true;
}

void CddaShutdown()
{
    for (CDDADEVICE& device : g_cdda) {
        if (device.handle)
            CloseHandle(device.handle);
        memset(&device, 0, sizeof(device));
    }
    g_cddaInitialised = false;
}

bool ReadToc(HANDLE handle, SNDX_CDTOC& toc)
{
    uint8_t reply[2048] = {};
    const uint8_t cdb[10] = {0x43, 0x02, 0x02, 0, 0, 0, 0, (uint8_t)(sizeof(reply) >> 8), (uint8_t)sizeof(reply), 0};
    int got = 0;
    if (!Pass(handle, cdb, 10, reply, (int)sizeof(reply), &got))
        return false;
    const int length = (reply[0] << 8) | reply[1];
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
        return Pass(device.handle, cdb, length, data, count * SNDX_CD_SECTORBYTES, nullptr);
    }
    for (int method = 0; method < kMethods; method++) {
        const int length = MakeRead(method, lba, count, cdb);
        if (Pass(device.handle, cdb, length, data, count * SNDX_CD_SECTORBYTES, nullptr)) {
            device.method = method;
            return true;
        }
    }
    return false;
}

bool Fail(SNDX_STREAM* stream, const std::string& text)
{
    const std::string message = "ERROR: " + text;
    SNDX_Tag_Add(6, "CD_ERROR", message.c_str(), (unsigned)message.size() + 1, &stream->tags);
    SNDX_SetError(SNDX_ERR_CDDEVICE);
    return false;
}

void PositionAt(CDDASTREAM* s, int index, unsigned pcm)
{
    s->track = index;
    s->next = s->toc.track[index].start + (int)(pcm / 588);
    s->end = s->toc.track[index].start + s->toc.track[index].length;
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
    const int index = drive ? DriveIndex(drive) : -1;
    if (index == -2) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    if (g_default < 0) {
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
    d->numtracks = (int)Status(*d, MCI_STATUS_NUMBER_OF_TRACKS);
    d->track = 0;
    return true;
}

int SNDX_CD_GetTrack(char drive)
{
    CDDRIVE* d = OpenDrive(drive);
    if (!d)
        return -1;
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
    for (int bit = 1; bit <= 25; bit++)
        if (mask & (1u << bit))
            return (char)('A' + bit);
    return 0;
}

// ---------------------------------------------------------------------------
// Extraction calls

int SNDX_CDDA_AddressToSector(const uint8_t* address)
{
    return (address[1] * 60 + address[2]) * 75 + address[3] + address[0] * 0x101400;
}

int SNDX_CDDA_FindOverlap(const uint8_t* overlap, const uint8_t* data, int bytes, int searchbytes)
{
    for (int at = 0; at <= searchbytes && at + SNDX_CD_SECTORBYTES <= bytes; at += 4)
        if (memcmp(data + at, overlap, SNDX_CD_SECTORBYTES) == 0)
            return at + SNDX_CD_SECTORBYTES;
    return -1;
}

bool SNDX_CDDA_IsCDName(const char* name)
{
    return name && std::isalpha((unsigned char)name[0]) && name[1] == ':' && (name[2] == 0 || name[2] == '*');
}

bool SNDX_CDDA_OpenStream(SNDX_STREAM* stream, const char* name, unsigned mode)
{
    const char letter = (char)std::toupper((unsigned char)name[0]);
    bool info = false;
    bool tocOnly = false;
    bool correction = true;
    bool aspi = false;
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
    if (aspi)
        return Fail(stream, "Failed to initialise ASPI  (No ASPI managers resident)");
    if (!CddaInit(failure))
        return Fail(stream, failure);
    CDDADEVICE& device = g_cdda[letter - 'A'];
    char text[96];
    if (!device.handle) {
        snprintf(text, sizeof(text), "Couldn't access CD/DVD device at %c:", letter);
        return Fail(stream, text);
    }
    if (device.inuse) {
        snprintf(text, sizeof(text), "%c: already open", letter);
        return Fail(stream, text);
    }
    if (info) {
        snprintf(text, sizeof(text), "NTSCSI\n%s%s%s", device.vendor, device.product, device.revision);
        SNDX_Tag_Add(6, "CD_DEVICE_INFO", text, (unsigned)strlen(text) + 1, &stream->tags);
    }
    CDDASTREAM* s = new CDDASTREAM();
    s->letter = letter - 'A';
    if (!ReadToc(device.handle, s->toc)) {
        delete s;
        return Fail(stream, "Device not ready  (Make sure there's a CD/DVD in the drive!)");
    }
    SNDX_Tag_Add(6, "CD_TOC", &s->toc, sizeof(SNDX_CDTOC), &stream->tags);
    int audio = -1;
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
    stream->mode = (mode & ~SNDX_FORMAT_BITS) | SNDX_16BITS | SNDX_STEREO | SNDX_SIGNED;
    stream->frequency = 44100;
    stream->channels = 2;
    stream->framebytes = 4;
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
