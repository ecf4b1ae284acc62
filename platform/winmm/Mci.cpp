// CD audio devices of the media control interface, over the CD layer's
// drives and their CD-ROM requests.
#include "platform/winmm/Mci.h"

#include "platform/cdrom/CdDrive.h"
#include "platform/cdrom/cdrom.h"

#include <linux/cdrom.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

constexpr DWORD kPregap = 150;

struct Device {
    std::shared_ptr<CdDrive> drive;
    DWORD timeFormat = MCI_FORMAT_MSF;
};

std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

std::map<MCIDEVICEID, Device>& Devices()
{
    static std::map<MCIDEVICEID, Device> devices;
    return devices;
}

MCIDEVICEID g_next = 1;

struct Toc {
    int first = 0;
    int last = 0;
    DWORD start[101] = {};  // absolute frames (with the 2 s lead-in), [last + 1] = lead-out
    bool data[101] = {};
};

bool ReadToc(CdDrive& drive, Toc& toc)
{
    cdrom_tochdr header{};
    if (drive.request(CDROMREADTOCHDR, &header) != 0 || header.cdth_trk0 < 1 || header.cdth_trk1 > 99
        || header.cdth_trk1 < header.cdth_trk0)
        return false;
    toc.first = header.cdth_trk0;
    toc.last = header.cdth_trk1;
    for (int t = toc.first; t <= toc.last + 1; t++) {
        cdrom_tocentry entry{};
        entry.cdte_track = (uint8_t)(t == toc.last + 1 ? CDROM_LEADOUT : t);
        entry.cdte_format = CDROM_MSF;
        if (drive.request(CDROMREADTOCENTRY, &entry) != 0)
            return false;
        toc.start[t] = ((DWORD)entry.cdte_addr.msf.minute * 60 + entry.cdte_addr.msf.second) * 75
            + entry.cdte_addr.msf.frame;
        toc.data[t] = (entry.cdte_ctrl & CDROM_DATA_TRACK) != 0;
    }
    return true;
}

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
        frames = toc.start[track] + ((DWORD)MCI_TMSF_MINUTE(value) * 60 + MCI_TMSF_SECOND(value)) * 75
            + MCI_TMSF_FRAME(value);
        return true;
    }
    case MCI_FORMAT_MILLISECONDS:
        frames = value * 75 / 1000;
        return true;
    }
    return false;
}

DWORD FromFrames(const Device& device, DWORD frames, DWORD length)
{
    if (device.timeFormat == MCI_FORMAT_MILLISECONDS)
        return (DWORD)((unsigned long long)frames * 1000 / 75);
    (void)length;
    return Msf(frames);
}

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
    if (track && ((int)p->dwTrack < toc.first || (int)p->dwTrack > toc.last))
        return MCIERR_OUTOFRANGE;
    cdrom_subchnl sub{};
    sub.cdsc_format = CDROM_MSF;
    const bool haveSub = device.drive->request(CDROMSUBCHNL, &sub) == 0;
    const DWORD now = haveSub ? ((DWORD)sub.cdsc_absaddr.msf.minute * 60 + sub.cdsc_absaddr.msf.second) * 75
            + sub.cdsc_absaddr.msf.frame
                              : toc.start[toc.first];
    switch (p->dwItem) {
    case MCI_STATUS_NUMBER_OF_TRACKS:
        p->dwReturn = (DWORD)(toc.last - toc.first + 1);
        return 0;
    case MCI_STATUS_LENGTH: {
        const DWORD frames = track ? toc.start[p->dwTrack + 1] - toc.start[p->dwTrack]
                                   : toc.start[toc.last + 1] - toc.start[toc.first];
        p->dwReturn = device.timeFormat == MCI_FORMAT_MILLISECONDS ? (DWORD)((unsigned long long)frames * 1000 / 75)
                                                                   : Msf(frames);
        return 0;
    }
    case MCI_STATUS_POSITION: {
        const DWORD frames = track ? toc.start[p->dwTrack] : now;
        if (device.timeFormat == MCI_FORMAT_TMSF) {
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
        p->dwReturn = haveSub ? sub.cdsc_trk : (DWORD)toc.first;
        return 0;
    case MCI_STATUS_MODE:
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
    return MCIERR_UNSUPPORTED_FUNCTION;
}

MCIERROR Play(Device& device, DWORD flags, MCI_PLAY_PARMS* p)
{
    Toc toc;
    if (!ReadToc(*device.drive, toc))
        return MCIERR_DEVICE_NOT_READY;
    if (!(flags & (MCI_FROM | MCI_TO))) {
        // Go on from where it stands: a paused drive resumes.
        cdrom_subchnl sub{};
        sub.cdsc_format = CDROM_MSF;
        if (device.drive->request(CDROMSUBCHNL, &sub) == 0 && sub.cdsc_audiostatus == CDROM_AUDIO_PAUSED)
            return device.drive->request(CDROMRESUME, nullptr) == 0 ? 0 : MCIERR_HARDWARE;
    }
    DWORD from = toc.start[toc.first];
    DWORD to = toc.start[toc.last + 1];
    if (p && (flags & MCI_FROM) && !ToFrames(device, toc, p->dwFrom, from))
        return MCIERR_OUTOFRANGE;
    if (p && (flags & MCI_TO) && !ToFrames(device, toc, p->dwTo, to))
        return MCIERR_OUTOFRANGE;
    if (!(flags & MCI_FROM)) {
        cdrom_subchnl sub{};
        sub.cdsc_format = CDROM_MSF;
        if (device.drive->request(CDROMSUBCHNL, &sub) == 0 && sub.cdsc_audiostatus != CDROM_AUDIO_NO_STATUS
            && sub.cdsc_audiostatus != CDROM_AUDIO_COMPLETED)
            from = ((DWORD)sub.cdsc_absaddr.msf.minute * 60 + sub.cdsc_absaddr.msf.second) * 75
                + sub.cdsc_absaddr.msf.frame;
    }
    if (from < kPregap || from >= to || to > toc.start[toc.last + 1])
        return MCIERR_OUTOFRANGE;
    cdrom_msf msf{};
    msf.cdmsf_min0 = (uint8_t)(from / 4500);
    msf.cdmsf_sec0 = (uint8_t)(from / 75 % 60);
    msf.cdmsf_frame0 = (uint8_t)(from % 75);
    msf.cdmsf_min1 = (uint8_t)(to / 4500);
    msf.cdmsf_sec1 = (uint8_t)(to / 75 % 60);
    msf.cdmsf_frame1 = (uint8_t)(to % 75);
    return device.drive->request(CDROMPLAYMSF, &msf) == 0 ? 0 : MCIERR_HARDWARE;
}

}  // namespace

MCIERROR WINAPI mciSendCommandA(MCIDEVICEID id, UINT message, DWORD_PTR flags, DWORD_PTR parameters)
{
    std::lock_guard<std::mutex> guard(Lock());
    if (message == MCI_OPEN) {
        MCI_OPEN_PARMSA* p = (MCI_OPEN_PARMSA*)parameters;
        if (!p || !(flags & MCI_OPEN_TYPE) || !(flags & MCI_OPEN_ELEMENT) || !p->lpstrElementName)
            return MCIERR_MISSING_PARAMETER;
        if (!p->lpstrDeviceType || strcasecmp(p->lpstrDeviceType, "cdaudio") != 0)
            return MCIERR_INVALID_DEVICE_NAME;
        const char* element = p->lpstrElementName;
        if (!std::isalpha((unsigned char)element[0]) || element[1] != ':' || (element[2] && element[2] != '\\'))
            return MCIERR_INVALID_DEVICE_NAME;
        std::shared_ptr<CdDrive> drive = Kb2CdDriveFor(element[0]);
        if (!drive)
            return MCIERR_INVALID_DEVICE_NAME;
        const MCIDEVICEID made = g_next++;
        Devices()[made].drive = drive;
        p->wDeviceID = made;
        return 0;
    }
    auto found = Devices().find(id);
    if (found == Devices().end())
        return MCIERR_INVALID_DEVICE_ID;
    Device& device = found->second;
    switch (message) {
    case MCI_CLOSE:
        Devices().erase(found);
        return 0;
    case MCI_STATUS:
        return Status(device, (DWORD)flags, (MCI_STATUS_PARMS*)parameters);
    case MCI_SET: {
        MCI_SET_PARMS* p = (MCI_SET_PARMS*)parameters;
        if (!(flags & MCI_SET_TIME_FORMAT))
            return 0;
        if (!p)
            return MCIERR_MISSING_PARAMETER;
        if (p->dwTimeFormat != MCI_FORMAT_MSF && p->dwTimeFormat != MCI_FORMAT_TMSF
            && p->dwTimeFormat != MCI_FORMAT_MILLISECONDS)
            return MCIERR_BAD_TIME_FORMAT;
        device.timeFormat = p->dwTimeFormat;
        return 0;
    }
    case MCI_PLAY:
        return Play(device, (DWORD)flags, (MCI_PLAY_PARMS*)parameters);
    case MCI_PAUSE:
        return device.drive->request(CDROMPAUSE, nullptr) == 0 ? 0 : MCIERR_HARDWARE;
    case MCI_RESUME:
        return device.drive->request(CDROMRESUME, nullptr) == 0 ? 0 : MCIERR_HARDWARE;
    case MCI_STOP:
        return device.drive->request(CDROMSTOP, nullptr) == 0 ? 0 : MCIERR_HARDWARE;
    }
    return MCIERR_UNRECOGNIZED_COMMAND;
}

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
    snprintf(text, length, "%s", message ? message : "Unknown MCI error.");
    return message != nullptr;
}
