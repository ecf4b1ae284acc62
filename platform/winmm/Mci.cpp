// CD audio devices of the media control interface, over the CD layer's
// drives and their CD-ROM requests.
#include "platform/winmm/Mci.h"

#include "platform/cdrom/CdDrive.h"
#include "platform/cdrom/cdrom.h"
#include "platform/user32/user32.h"

#include <linux/cdrom.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// At 75 frames a second, 150 frames is the 2 s lead-in that absolute addresses count; Play refuses
// any start inside it.
constexpr DWORD kPregap = 150;

// The state of one open device, kept in Devices() under its id and read or changed only with
// Lock() held.
struct Device {
    std::shared_ptr<CdDrive> drive;
    // Starts as MSF and only MCI_SET changes it; it decides how ToFrames reads play bounds and how
    // Status reports times.
    DWORD timeFormat = MCI_FORMAT_MSF;
    // Where the last play ends (absolute frames), and the window waiting
    // for it to get there (null: none).
    DWORD playTo = 0;
    // Cleared by EndWaiting, or by Watch once it has queued the outcome, so each waiting window
    // gets one final notice.
    HWND waiting = nullptr;
};

// A notification to post once the layer's lock is let go.
struct Notice {
    HWND window;
    WPARAM code;
    // Goes out as the lParam of MM_MCINOTIFY.
    MCIDEVICEID device;
};

// The thread that watches plays whose end a window waits for; it runs while
// there are any. It is never joined: it ends on its own once nothing waits
// (with nothing left to do after it let go of the lock), and the next wait
// starts another.
struct Watcher {
    // Set by StartWatching and cleared by Watch, both with Lock() held, so at most one watching
    // thread runs at a time.
    bool running = false;
};

Watcher& TheWatcher()
{
    // Kept for the whole run: the thread may outlive static destruction.
    static Watcher* watcher = new Watcher;
    return *watcher;
}

// Both kept for the whole run: the thread that watches plays may still look
// during static destruction.
std::mutex& Lock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::map<MCIDEVICEID, Device>& Devices()
{
    static auto* devices = new std::map<MCIDEVICEID, Device>;
    return *devices;
}

// The id the next MCI_OPEN hands out; it starts at 1 so 0 never names a device, and closed ids are
// not handed out again.
MCIDEVICEID g_next = 1;

// Read afresh from the drive by each status and play; indexed by track number, so slot 0 stays
// unused when the disc starts at track 1.
struct Toc {
    int first = 0;
    int last = 0;
    DWORD start[101] = {};  // absolute frames (with the 2 s lead-in), [last + 1] = lead-out
    // True for data tracks; Status reports them as MCI_CDA_TRACK_OTHER.
    bool data[101] = {};
};

// False when any request fails or the track numbers fall outside 1..99; callers treat that as no
// disc in the drive.
bool ReadToc(CdDrive& drive, Toc& toc)
{
    cdrom_tochdr header{};
    // Keeping the last track at 99 or below keeps the lead-out slot, last + 1, within the 101
    // entries of start and data.
    if (drive.request(CDROMREADTOCHDR, &header) != 0 || header.cdth_trk0 < 1 || header.cdth_trk1 > 99
        || header.cdth_trk1 < header.cdth_trk0)
        return false;
    toc.first = header.cdth_trk0;
    toc.last = header.cdth_trk1;
    for (int t = toc.first; t <= toc.last + 1; t++) {
        cdrom_tocentry entry{};
        // The pass after the last track asks for the lead-out, so every track t has an end at
        // start[t + 1].
        entry.cdte_track = (uint8_t)(t == toc.last + 1 ? CDROM_LEADOUT : t);
        entry.cdte_format = CDROM_MSF;
        if (drive.request(CDROMREADTOCENTRY, &entry) != 0)
            return false;
        // Example: 2:00:10 gives (2 * 60 + 0) * 75 + 10 = 9010 frames.
        toc.start[t] = ((DWORD)entry.cdte_addr.msf.minute * 60 + entry.cdte_addr.msf.second) * 75
            + entry.cdte_addr.msf.frame;
        toc.data[t] = (entry.cdte_ctrl & CDROM_DATA_TRACK) != 0;
    }
    return true;
}

// A minute holds 4500 frames. Example: 9010 gives 9010 / 4500 = 2 minutes, 120 % 60 = 0 seconds
// and 9010 % 75 = 10 frames, so 2:00:10.
DWORD Msf(DWORD frames)
{
    return MCI_MAKE_MSF(frames / 4500, frames / 75 % 60, frames % 75);
}

// A time in the device's format as absolute frames.
bool ToFrames(const Device& device, const Toc& toc, DWORD value, DWORD& frames)
{
    switch (device.timeFormat) {
    case MCI_FORMAT_MSF:
        frames = ((DWORD)MCI_MSF_MINUTE(value) * 60 + MCI_MSF_SECOND(value)) * 75 + MCI_MSF_FRAME(value);
        return true;
    case MCI_FORMAT_TMSF: {
        const int track = MCI_TMSF_TRACK(value);
        if (track < toc.first || track > toc.last)
            return false;
        // Example: with track 2 starting at 20000, TMSF 2 0:01:05 gives 20000 + 75 + 5 = 20080.
        frames = toc.start[track] + ((DWORD)MCI_TMSF_MINUTE(value) * 60 + MCI_TMSF_SECOND(value)) * 75
            + MCI_TMSF_FRAME(value);
        return true;
    }
    case MCI_FORMAT_MILLISECONDS:
        // Example: 2000 ms gives 150 frames; the division truncates, so 10 ms gives 0.
        frames = value * 75 / 1000;
        return true;
    }
    // MCI_SET stores only the three formats above, so no stored timeFormat reaches this.
    return false;
}

// Gives milliseconds or MSF; Status converts TMSF itself before it gets here.
DWORD FromFrames(const Device& device, DWORD frames, DWORD length)
{
    if (device.timeFormat == MCI_FORMAT_MILLISECONDS)
        return (DWORD)((unsigned long long)frames * 1000 / 75);
    (void)length;
    return Msf(frames);
}

// The time format needs no disc; media present and ready report whether the TOC could be read;
// every other item needs a disc and fails with MCIERR_DEVICE_NOT_READY without one.
MCIERROR Status(Device& device, DWORD flags, MCI_STATUS_PARMS* p)
{
    if (!p || !(flags & MCI_STATUS_ITEM))
        return MCIERR_MISSING_PARAMETER;
    if (p->dwItem == MCI_STATUS_TIME_FORMAT) {
        p->dwReturn = device.timeFormat;
        return 0;
    }
    Toc toc;
    const bool present = ReadToc(*device.drive, toc);
    if (p->dwItem == MCI_STATUS_MEDIA_PRESENT || p->dwItem == MCI_STATUS_READY) {
        p->dwReturn = present ? 1 : 0;
        return 0;
    }
    if (!present)
        return MCIERR_DEVICE_NOT_READY;
    const bool track = (flags & MCI_TRACK) != 0;
    // Checking dwTrack here keeps the later toc.start[dwTrack + 1] and toc.data[dwTrack] within
    // the table.
    if (track && ((int)p->dwTrack < toc.first || (int)p->dwTrack > toc.last))
        return MCIERR_OUTOFRANGE;
    cdrom_subchnl sub{};
    sub.cdsc_format = CDROM_MSF;
    const bool haveSub = device.drive->request(CDROMSUBCHNL, &sub) == 0;
    // The drive's absolute position, or the first track's start when the subchannel cannot be
    // read.
    const DWORD now = haveSub ? ((DWORD)sub.cdsc_absaddr.msf.minute * 60 + sub.cdsc_absaddr.msf.second) * 75
            + sub.cdsc_absaddr.msf.frame
                              : toc.start[toc.first];
    switch (p->dwItem) {
    case MCI_STATUS_NUMBER_OF_TRACKS:
        p->dwReturn = (DWORD)(toc.last - toc.first + 1);
        return 0;
    case MCI_STATUS_LENGTH: {
        // A track's length runs to the next start; the disc's runs from the first track to the
        // lead-out, so the lead-in is left out. The length is given as MSF under TMSF too.
        const DWORD frames = track ? toc.start[p->dwTrack + 1] - toc.start[p->dwTrack]
                                   : toc.start[toc.last + 1] - toc.start[toc.first];
        p->dwReturn = device.timeFormat == MCI_FORMAT_MILLISECONDS ? (DWORD)((unsigned long long)frames * 1000 / 75)
                                                                   : Msf(frames);
        return 0;
    }
    case MCI_STATUS_POSITION: {
        // With MCI_TRACK the position is that track's start, else the drive's position.
        const DWORD frames = track ? toc.start[p->dwTrack] : now;
        if (device.timeFormat == MCI_FORMAT_TMSF) {
            // t ends as the highest track starting at or before frames. Example: starts 150 and
            // 20000 with frames 20080 give track 2 and relative 80, so 0:01:05.
            int t = toc.first;
            for (int i = toc.first; i <= toc.last; i++)
                if (frames >= toc.start[i])
                    t = i;
            const DWORD relative = frames - toc.start[t];
            p->dwReturn = MCI_MAKE_TMSF(t, relative / 4500, relative / 75 % 60, relative % 75);
        } else {
            p->dwReturn = FromFrames(device, frames, 0);
        }
        return 0;
    }
    case MCI_STATUS_CURRENT_TRACK:
        // The track number the subchannel reports, or the first track when it could not be read.
        p->dwReturn = haveSub ? sub.cdsc_trk : (DWORD)toc.first;
        return 0;
    case MCI_STATUS_MODE:
        // Every audio status other than play and pause, completed and no status among them, reads
        // as stopped.
        if (!haveSub)
            p->dwReturn = MCI_MODE_NOT_READY;
        else if (sub.cdsc_audiostatus == CDROM_AUDIO_PLAY)
            p->dwReturn = MCI_MODE_PLAY;
        else if (sub.cdsc_audiostatus == CDROM_AUDIO_PAUSED)
            p->dwReturn = MCI_MODE_PAUSE;
        else
            p->dwReturn = MCI_MODE_STOP;
        return 0;
    case MCI_CDA_STATUS_TYPE_TRACK:
        if (!track)
            return MCIERR_MISSING_PARAMETER;
        p->dwReturn = toc.data[p->dwTrack] ? MCI_CDA_TRACK_OTHER : MCI_CDA_TRACK_AUDIO;
        return 0;
    }
    // Reached by any item not handled above.
    return MCIERR_UNSUPPORTED_FUNCTION;
}

// Without MCI_FROM or MCI_TO, a paused drive is resumed. Otherwise the range defaults to the first
// track's start through the lead-out, MCI_FROM and MCI_TO override it, and a missing MCI_FROM
// starts at the drive's position.
MCIERROR Play(Device& device, DWORD flags, MCI_PLAY_PARMS* p)
{
    Toc toc;
    if (!ReadToc(*device.drive, toc))
        return MCIERR_DEVICE_NOT_READY;
    if (!(flags & (MCI_FROM | MCI_TO))) {
        // Go on from where it stands: a paused drive resumes.
        cdrom_subchnl sub{};
        sub.cdsc_format = CDROM_MSF;
        if (device.drive->request(CDROMSUBCHNL, &sub) == 0 && sub.cdsc_audiostatus == CDROM_AUDIO_PAUSED) {
            // playTo is 0 when no play is recorded, as after a stop; the resume is then taken to
            // run to the lead-out so PlayOutcome has an end to compare with.
            if (device.playTo == 0)
                device.playTo = toc.start[toc.last + 1];
            // Returning before playTo changes makes Command treat a resume as the same play, so a
            // window already waiting keeps waiting.
            return device.drive->request(CDROMRESUME, nullptr) == 0 ? 0 : MCIERR_HARDWARE;
        }
    }
    DWORD from = toc.start[toc.first];
    DWORD to = toc.start[toc.last + 1];
    // With a null p the flags are ignored and the defaults stand.
    if (p && (flags & MCI_FROM) && !ToFrames(device, toc, p->dwFrom, from))
        return MCIERR_OUTOFRANGE;
    if (p && (flags & MCI_TO) && !ToFrames(device, toc, p->dwTo, to))
        return MCIERR_OUTOFRANGE;
    // Without MCI_FROM the play goes on from the drive's position, unless the drive reports no
    // status or a completed play; then it starts at the first track.
    if (!(flags & MCI_FROM)) {
        cdrom_subchnl sub{};
        sub.cdsc_format = CDROM_MSF;
        if (device.drive->request(CDROMSUBCHNL, &sub) == 0 && sub.cdsc_audiostatus != CDROM_AUDIO_NO_STATUS
            && sub.cdsc_audiostatus != CDROM_AUDIO_COMPLETED)
            from = ((DWORD)sub.cdsc_absaddr.msf.minute * 60 + sub.cdsc_absaddr.msf.second) * 75
                + sub.cdsc_absaddr.msf.frame;
    }
    // Example: in milliseconds, a from of 1000 gives 75 frames, below the 150 of the lead-in, so
    // it is out of range.
    if (from < kPregap || from >= to || to > toc.start[toc.last + 1])
        return MCIERR_OUTOFRANGE;
    // Splits both ends the way Msf does.
    cdrom_msf msf{};
    msf.cdmsf_min0 = (uint8_t)(from / 4500);
    msf.cdmsf_sec0 = (uint8_t)(from / 75 % 60);
    msf.cdmsf_frame0 = (uint8_t)(from % 75);
    msf.cdmsf_min1 = (uint8_t)(to / 4500);
    msf.cdmsf_sec1 = (uint8_t)(to / 75 % 60);
    msf.cdmsf_frame1 = (uint8_t)(to % 75);
    if (device.drive->request(CDROMPLAYMSF, &msf) != 0)
        return MCIERR_HARDWARE;
    // Recorded only once the drive took the play; PlayOutcome watches for it, and Command compares
    // it with the old end.
    device.playTo = to;
    return 0;
}

// How a play that a window waits for stands: 0 while it goes on (or is
// paused), else the outcome to post.
WPARAM PlayOutcome(Device& device)
{
    cdrom_subchnl sub{};
    sub.cdsc_format = CDROM_MSF;
    if (device.drive->request(CDROMSUBCHNL, &sub) != 0)
        return MCI_NOTIFY_FAILURE;
    switch (sub.cdsc_audiostatus) {
    case CDROM_AUDIO_PLAY: {
        const DWORD now = ((DWORD)sub.cdsc_absaddr.msf.minute * 60 + sub.cdsc_absaddr.msf.second) * 75
            + sub.cdsc_absaddr.msf.frame;
        return now >= device.playTo ? MCI_NOTIFY_SUCCESSFUL : 0;
    }
    case CDROM_AUDIO_PAUSED:
        return 0;
    case CDROM_AUDIO_ERROR:
        return MCI_NOTIFY_FAILURE;
    // Every other status lands here, no status included.
    default:
        // Completed (a drive says so once, then has no status).
        return MCI_NOTIFY_SUCCESSFUL;
    }
}

// Both callers run it only after letting go of Lock().
void Post(const std::vector<Notice>& notices)
{
    for (const Notice& notice : notices)
        PostMessageA(notice.window, MM_MCINOTIFY, notice.code, (LPARAM)notice.device);
}

// Polls every 50 ms; each finished play is queued and its window cleared under the lock, then the
// notices are posted outside it.
void Watch()
{
    for (;;) {
        // Sleeping first means no outcome is seen sooner than 50 ms after the wait starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::vector<Notice> notices;
        bool waiting = false;
        {
            std::lock_guard<std::mutex> guard(Lock());
            for (auto& entry : Devices()) {
                Device& device = entry.second;
                if (!device.waiting)
                    continue;
                const WPARAM outcome = PlayOutcome(device);
                if (outcome) {
                    notices.push_back({device.waiting, outcome, entry.first});
                    device.waiting = nullptr;
                } else {
                    waiting = true;
                }
            }
            // Clearing running in the same locked section that found nothing waiting means a later
            // wait sees false and starts a new thread, while an earlier one would have been seen
            // by this pass.
            if (!waiting)
                TheWatcher().running = false;
        }
        Post(notices);
        // Returning only after Post, so the last notices still go out.
        if (!waiting)
            return;
    }
}

// Called with the lock held, once a window waits for a play.
void StartWatching()
{
    Watcher& watcher = TheWatcher();
    // A thread already running will see the new wait on its next pass.
    if (watcher.running)
        return;
    watcher.running = true;
    std::thread(Watch).detach();
}

// The waiting play's notice ends with `code`.
void EndWaiting(Device& device, MCIDEVICEID id, WPARAM code, std::vector<Notice>& notices)
{
    // The notice is queued only when a window waits, but waiting is cleared either way.
    if (device.waiting)
        notices.push_back({device.waiting, code, id});
    device.waiting = nullptr;
}

}  // namespace

namespace {

// Runs with Lock() held and only queues its notices, which the caller posts later. MCI_OPEN is
// handled before the id lookup because it makes the id; every other command needs an open device.
MCIERROR Command(MCIDEVICEID id, UINT message, DWORD flags, DWORD_PTR parameters, std::vector<Notice>& notices)
{
    HWND callback = nullptr;
    // Every parameter structure begins with dwCallback, so the generic view reads it for any
    // command.
    if ((flags & MCI_NOTIFY) && parameters)
        callback = (HWND)((const MCI_GENERIC_PARMS*)parameters)->dwCallback;
    if (message == MCI_OPEN) {
        MCI_OPEN_PARMSA* p = (MCI_OPEN_PARMSA*)parameters;
        if (!p || !(flags & MCI_OPEN_TYPE) || !(flags & MCI_OPEN_ELEMENT) || !p->lpstrElementName)
            return MCIERR_MISSING_PARAMETER;
        if (!p->lpstrDeviceType || strcasecmp(p->lpstrDeviceType, "cdaudio") != 0)
            return MCIERR_INVALID_DEVICE_NAME;
        const char* element = p->lpstrElementName;
        // Accepts a letter and a colon, optionally followed by a backslash; "D:" and "D:\" pass,
        // "DD" does not.
        if (!std::isalpha((unsigned char)element[0]) || element[1] != ':' || (element[2] && element[2] != '\\'))
            return MCIERR_INVALID_DEVICE_NAME;
        std::shared_ptr<CdDrive> drive = Kb2CdDriveFor(element[0]);
        // A null drive is reported as an unknown device name.
        if (!drive)
            return MCIERR_INVALID_DEVICE_NAME;
        const MCIDEVICEID made = g_next++;
        Devices()[made].drive = drive;
        p->wDeviceID = made;
        // An open with MCI_NOTIFY succeeds at once, so its notice is queued straight away.
        if (callback)
            notices.push_back({callback, MCI_NOTIFY_SUCCESSFUL, made});
        return 0;
    }
    auto found = Devices().find(id);
    if (found == Devices().end())
        return MCIERR_INVALID_DEVICE_ID;
    Device& device = found->second;
    MCIERROR result = MCIERR_UNRECOGNIZED_COMMAND;
    switch (message) {
    case MCI_CLOSE:
        EndWaiting(device, id, MCI_NOTIFY_ABORTED, notices);
        // This erase leaves device dangling, so the case returns here rather than reaching the
        // common tail.
        Devices().erase(found);
        if (callback)
            notices.push_back({callback, MCI_NOTIFY_SUCCESSFUL, id});
        return 0;
    case MCI_STATUS:
        result = Status(device, flags, (MCI_STATUS_PARMS*)parameters);
        break;
    case MCI_SET: {
        MCI_SET_PARMS* p = (MCI_SET_PARMS*)parameters;
        result = 0;
        // A set without MCI_SET_TIME_FORMAT succeeds and changes nothing.
        if (!(flags & MCI_SET_TIME_FORMAT))
            break;
        if (!p)
            return MCIERR_MISSING_PARAMETER;
        if (p->dwTimeFormat != MCI_FORMAT_MSF && p->dwTimeFormat != MCI_FORMAT_TMSF
            && p->dwTimeFormat != MCI_FORMAT_MILLISECONDS)
            return MCIERR_BAD_TIME_FORMAT;
        device.timeFormat = p->dwTimeFormat;
        break;
    }
    case MCI_PLAY: {
        // Kept to tell whether this play has a different end from the one being waited on.
        const DWORD before = device.playTo;
        result = Play(device, flags, (MCI_PLAY_PARMS*)parameters);
        if (result)
            return result;
        // A play to another end cuts the waiting one short; one to the same
        // end leaves it waiting, unless this one asks for its own notice.
        if (device.playTo != before)
            EndWaiting(device, id, MCI_NOTIFY_ABORTED, notices);
        else if (callback)
            EndWaiting(device, id, MCI_NOTIFY_SUPERSEDED, notices);
        // Example: window A waits on a play to X; a play to X with notify from B sends A
        // MCI_NOTIFY_SUPERSEDED and B waits; a later play to Y without notify sends B
        // MCI_NOTIFY_ABORTED.
        if (callback) {
            device.waiting = callback;
            StartWatching();
        }
        // Returning here skips the common tail, which would post success at once.
        return 0;
    }
    case MCI_PAUSE:
        // The waiting window is left alone, since PlayOutcome reports a paused play as still
        // going.
        result = device.drive->request(CDROMPAUSE, nullptr) == 0 ? 0 : MCIERR_HARDWARE;
        break;
    case MCI_RESUME:
        result = device.drive->request(CDROMRESUME, nullptr) == 0 ? 0 : MCIERR_HARDWARE;
        break;
    case MCI_STOP:
        result = device.drive->request(CDROMSTOP, nullptr) == 0 ? 0 : MCIERR_HARDWARE;
        if (result == 0) {
            EndWaiting(device, id, MCI_NOTIFY_ABORTED, notices);
            // playTo back at 0 marks no play, which the resume path of Play relies on.
            device.playTo = 0;
        }
        break;
    }
    // Any other successful command with MCI_NOTIFY, status and pause included, supersedes a
    // waiting play's notice and is itself reported successful at once.
    if (result == 0 && callback) {
        EndWaiting(device, id, MCI_NOTIFY_SUPERSEDED, notices);
        notices.push_back({callback, MCI_NOTIFY_SUCCESSFUL, id});
    }
    return result;
}

}  // namespace

// flags is cut to 32 bits; the command runs under the lock and its notices are posted once the
// lock is let go.
MCIERROR WINAPI mciSendCommandA(MCIDEVICEID id, UINT message, DWORD_PTR flags, DWORD_PTR parameters)
{
    std::vector<Notice> notices;
    MCIERROR result;
    {
        std::lock_guard<std::mutex> guard(Lock());
        result = Command(id, message, (DWORD)flags, parameters, notices);
    }
    Post(notices);
    return result;
}

// An unknown code still writes a generic text but returns FALSE; a null buffer or zero length
// writes nothing and returns FALSE.
BOOL WINAPI mciGetErrorStringA(MCIERROR error, LPSTR text, UINT length)
{
    const char* message = nullptr;
    switch (error) {
    case 0: message = "The specified command was carried out."; break;
    case MCIERR_INVALID_DEVICE_ID: message = "Invalid MCI device ID."; break;
    case MCIERR_UNRECOGNIZED_COMMAND: message = "The driver cannot recognize the specified command."; break;
    case MCIERR_HARDWARE: message = "There is a problem with your media device."; break;
    case MCIERR_INVALID_DEVICE_NAME: message = "The specified device is not open or is not recognized by MCI."; break;
    case MCIERR_OUTOFRANGE: message = "The specified parameter is out of range for the specified command."; break;
    case MCIERR_MISSING_PARAMETER: message = "The specified command requires a parameter."; break;
    case MCIERR_UNSUPPORTED_FUNCTION: message = "The MCI device cannot carry out the specified command."; break;
    case MCIERR_DEVICE_NOT_READY: message = "The device is not ready."; break;
    case MCIERR_BAD_TIME_FORMAT: message = "The specified value for the time format is invalid."; break;
    }
    if (!text || length == 0)
        return FALSE;
    // snprintf truncates to length - 1 characters and always ends the text with a NUL.
    snprintf(text, length, "%s", message ? message : "Unknown MCI error.");
    return message != nullptr;
}
