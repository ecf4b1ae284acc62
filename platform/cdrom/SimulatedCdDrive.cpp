/*
 * Plays a disc image as a CD drive. Each request and command takes m_lock and first calls
 * checkDisc, which ejects or loads when the file at the image path changed, told apart by device
 * and inode. load parses the header into the track table and keeps the FILE open at sector 0 for
 * readSectors. Play is a state machine of Idle, Playing, Paused and Completed whose position
 * sectorNow derives from the steady clock at 75 sectors a second; fullToc and readSectors answer
 * the SCSI commands.
 */
#include "platform/cdrom/SimulatedCdDrive.h"

#include <linux/cdrom.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

// Counted in stereo frames of 4 bytes each, so readSectors shifts a read by jitter * 4 bytes.
int SimulatedCdDrive::jitter = 0;

namespace {

constexpr int kSector = 2352;
constexpr uint32_t kPregap = 150;

// Once `ok` is false no further bytes are read, so the first short read stops all later reads of
// the header; the returned value then means nothing and callers must test `ok`.
uint32_t Read32(FILE* file, bool& ok)
{
    uint8_t b[4];
    ok = ok && fread(b, 1, 4, file) == 4;
    return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}

// Adds the 150-frame pregap before splitting: sector 0 gives 0:02:00, and sector 4350 gives 4500
// frames, that is 1:00:00.
void ToMsf(uint32_t sector, uint8_t& minute, uint8_t& second, uint8_t& frame)
{
    const uint32_t address = sector + kPregap;
    minute = (uint8_t)(address / (75 * 60));
    second = (uint8_t)(address / 75 % 60);
    frame = (uint8_t)(address % 75);
}

// The inverse of ToMsf; addresses before 0:02:00 become sector 0, and 0:02:10 gives 160 - 150 =
// sector 10.
uint32_t FromMsf(uint8_t minute, uint8_t second, uint8_t frame)
{
    const uint32_t address = ((uint32_t)minute * 60 + second) * 75 + frame;
    return address >= kPregap ? address - kPregap : 0;
}

// Reads a big-endian number of `bytes` bytes: 00 00 01 00 gives 256.
uint32_t Big(const uint8_t* p, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; i++)
        value = (value << 8) | p[i];
    return value;
}

}  // namespace

// A failed load leaves the drive empty; checkDisc tries again on the next request.
SimulatedCdDrive::SimulatedCdDrive(const std::string& image) : m_image(image)
{
    load();
}

SimulatedCdDrive::~SimulatedCdDrive()
{
    eject();
}

// Accepts an image only with the magic, 1 to 99 tracks with strictly rising starts and a lead-out
// after the last start; on any failure the file is closed and the drive keeps its state.
bool SimulatedCdDrive::load()
{
    FILE* file = fopen(m_image.c_str(), "rb");
    if (!file)
        return false;
    struct stat info;
    char magic[8];
    bool ok = fstat(fileno(file), &info) == 0 && fread(magic, 1, 8, file) == 8 && memcmp(magic, "KB2CDIMG", 8) == 0;
    const uint32_t count = Read32(file, ok);
    ok = ok && count >= 1 && count <= 99;
    std::vector<Track> tracks;
    for (uint32_t i = 0; ok && i < count; i++) {
        Track track;
        track.start = Read32(file, ok);
        track.flags = Read32(file, ok);
        // An equal start is rejected too, so trackOf always finds one track for a sector.
        ok = ok && (tracks.empty() || track.start > tracks.back().start);
        tracks.push_back(track);
    }
    const uint32_t leadOut = Read32(file, ok);
    ok = ok && !tracks.empty() && leadOut > tracks.back().start;
    if (!ok) {
        fclose(file);
        return false;
    }
    // Nothing is committed before the whole header has passed, so a bad image never leaves half a
    // table of contents.
    m_tracks = tracks;
    m_leadOut = leadOut;
    // The header takes 8 + 4 + 8 * N + 4 bytes, so two tracks put sector 0 at byte 32; readSectors
    // seeks relative to this offset.
    m_dataStart = ftell(file);
    m_file = file;
    // Kept so that checkDisc can tell another file put at the same path from the one loaded.
    m_device = info.st_dev;
    m_inode = info.st_ino;
    m_state = State::Idle;
    m_pausedAt = 0;
    return true;
}

// Also resets the play state, so an empty drive reports sector 0 and no play.
void SimulatedCdDrive::eject()
{
    if (m_file)
        fclose(m_file);
    m_file = nullptr;
    m_tracks.clear();
    m_leadOut = 0;
    m_state = State::Idle;
    m_pausedAt = 0;
}

// Ejects before it loads, so a file replaced by another (new inode) is dropped and the new one
// loaded within the same call; anything at the path that is not a regular file counts as no disc.
void SimulatedCdDrive::checkDisc()
{
    struct stat info;
    const bool there = ::stat(m_image.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    if (m_file && (!there || info.st_dev != m_device || info.st_ino != m_inode))
        eject();
    if (!m_file && there)
        load();
}

// While playing, the position is the start plus elapsed seconds times 75, truncated: a play from
// sector 1000 reads 1187 after 2.5 seconds. Reaching the end switches the state to Completed here,
// so callers must read the state after calling this.
uint32_t SimulatedCdDrive::sectorNow()
{
    if (m_state == State::Paused || m_state == State::Idle)
        return m_pausedAt;
    if (m_state == State::Completed)
        return m_playEnd;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
    const uint32_t sector = m_playStart + (uint32_t)(seconds * 75.0);
    if (sector >= m_playEnd) {
        m_state = State::Completed;
        return m_playEnd;
    }
    return sector;
}

// Picks the last track whose start is at or before the sector: with tracks at 0 and 15000, sector
// 20000 is track 2. A sector before the first start still reports track 1.
int SimulatedCdDrive::trackOf(uint32_t sector) const
{
    int found = 1;
    for (size_t i = 0; i < m_tracks.size(); i++)
        if (sector >= m_tracks[i].start)
            found = (int)i + 1;
    return found;
}

int SimulatedCdDrive::request(unsigned long request, void* argument)
{
    std::lock_guard<std::mutex> guard(m_lock);
    checkDisc();
    // The drive status is answered with or without a disc, so callers can ask whether one is
    // there.
    if (request == CDROM_DRIVE_STATUS)
        return m_file ? CDS_DISC_OK : CDS_NO_DISC;
    // Only pause, resume and stop take no argument. Failures answer -1 with errno, as ioctl does:
    // ENOMEDIUM with no disc, EINVAL for a null argument.
    if (!m_file || (!argument && request != CDROMPAUSE && request != CDROMRESUME && request != CDROMSTOP)) {
        errno = m_file ? EINVAL : ENOMEDIUM;
        return -1;
    }
    switch (request) {
    case CDROMREADTOCHDR: {
        cdrom_tochdr* header = (cdrom_tochdr*)argument;
        header->cdth_trk0 = 1;
        // Tracks are always numbered from 1 to the count.
        header->cdth_trk1 = (uint8_t)m_tracks.size();
        return 0;
    }
    case CDROMREADTOCENTRY: {
        cdrom_tocentry* entry = (cdrom_tocentry*)argument;
        uint32_t sector;
        if (entry->cdte_track == CDROM_LEADOUT) {
            sector = m_leadOut;
            entry->cdte_ctrl = 0;
        } else if (entry->cdte_track >= 1 && entry->cdte_track <= m_tracks.size()) {
            sector = m_tracks[entry->cdte_track - 1].start;
            // Bit 1 of a track's flags marks a data track.
            entry->cdte_ctrl = (m_tracks[entry->cdte_track - 1].flags & 1) ? CDROM_DATA_TRACK : 0;
        } else {
            errno = EINVAL;
            return -1;
        }
        entry->cdte_adr = 1;
        if (entry->cdte_format == CDROM_MSF)
            ToMsf(sector, entry->cdte_addr.msf.minute, entry->cdte_addr.msf.second, entry->cdte_addr.msf.frame);
        else
            entry->cdte_addr.lba = (int)sector;
        entry->cdte_datamode = 0;
        return 0;
    }
    // The end is cut to the lead-out and an empty or reversed range is refused; a new play
    // restarts the clock from its start whatever the previous state was.
    case CDROMPLAYMSF: {
        const cdrom_msf* msf = (const cdrom_msf*)argument;
        const uint32_t start = FromMsf(msf->cdmsf_min0, msf->cdmsf_sec0, msf->cdmsf_frame0);
        uint32_t end = FromMsf(msf->cdmsf_min1, msf->cdmsf_sec1, msf->cdmsf_frame1);
        if (end > m_leadOut)
            end = m_leadOut;
        if (start >= end) {
            errno = EINVAL;
            return -1;
        }
        m_playStart = start;
        m_playEnd = end;
        m_started = std::chrono::steady_clock::now();
        m_state = State::Playing;
        return 0;
    }
    case CDROMPAUSE:
        if (m_state == State::Playing) {
            // sectorNow may itself end the play as Completed, so the state is tested again and a
            // finished play stays completed; pausing when not playing succeeds and changes
            // nothing.
            m_pausedAt = sectorNow();
            if (m_state == State::Playing)
                m_state = State::Paused;
        }
        return 0;
    case CDROMRESUME:
        if (m_state != State::Paused) {
            errno = EINVAL;
            return -1;
        }
        // Resumes from the paused sector to the same end the play had before.
        m_playStart = m_pausedAt;
        m_started = std::chrono::steady_clock::now();
        m_state = State::Playing;
        return 0;
    case CDROMSTOP:
        m_state = State::Idle;
        m_pausedAt = 0;
        return 0;
    // sectorNow runs before the status is chosen because it may move Playing to Completed.
    case CDROMSUBCHNL: {
        cdrom_subchnl* sub = (cdrom_subchnl*)argument;
        const uint32_t sector = sectorNow();
        switch (m_state) {
        case State::Playing: sub->cdsc_audiostatus = CDROM_AUDIO_PLAY; break;
        case State::Paused: sub->cdsc_audiostatus = CDROM_AUDIO_PAUSED; break;
        case State::Completed: sub->cdsc_audiostatus = CDROM_AUDIO_COMPLETED; break;
        default: sub->cdsc_audiostatus = CDROM_AUDIO_NO_STATUS; break;
        }
        const int track = trackOf(sector);
        sub->cdsc_adr = 1;
        // load accepts only images with a track, so track - 1 always indexes m_tracks.
        sub->cdsc_ctrl = (m_tracks[(size_t)track - 1].flags & 1) ? CDROM_DATA_TRACK : 0;
        sub->cdsc_trk = (uint8_t)track;
        sub->cdsc_ind = 1;
        // The relative time has no pregap added, unlike the absolute one: sector 300 of a track
        // starting at 0 is 0:06:00 absolute and 0:04:00 relative.
        const uint32_t relative = sector - m_tracks[(size_t)track - 1].start;
        if (sub->cdsc_format == CDROM_MSF) {
            ToMsf(sector, sub->cdsc_absaddr.msf.minute, sub->cdsc_absaddr.msf.second, sub->cdsc_absaddr.msf.frame);
            sub->cdsc_reladdr.msf.minute = (uint8_t)(relative / (75 * 60));
            sub->cdsc_reladdr.msf.second = (uint8_t)(relative / 75 % 60);
            sub->cdsc_reladdr.msf.frame = (uint8_t)(relative % 75);
        } else {
            sub->cdsc_absaddr.lba = (int)sector;
            sub->cdsc_reladdr.lba = (int)relative;
        }
        return 0;
    }
    default:
        // ENOTTY is what ioctl answers for a request the device does not know.
        errno = ENOTTY;
        return -1;
    }
}

// The output buffer is zeroed first, so bytes shifted before sector 0 or past the lead-out read as
// zeros; a range past the lead-out is refused.
bool SimulatedCdDrive::readSectors(uint32_t first, uint32_t count, uint8_t* data)
{
    if (first + count > m_leadOut)
        return false;
    long long offset = (long long)first * kSector;
    // A drive without accurate streaming lands a little off the sector.
    if (jitter && first > 0) {
        // Reads alternate: with m_reads even the read lands early, with it odd late; for jitter 3
        // the first read starts 12 bytes before the sector. Sector 0 is never shifted.
        const long long shift = (long long)jitter * 4 * ((m_reads++ & 1) ? 1 : -1);
        offset += shift;
    }
    const long long end = (long long)m_leadOut * kSector;
    memset(data, 0, (size_t)count * kSector);
    // The wanted bytes are cut to the image's sectors, and `from - offset` places what is read at
    // its spot in the buffer: an offset of -12 leaves 12 zero bytes and reads into data + 12.
    const long long from = offset < 0 ? 0 : offset;
    const long long to = std::min(end, offset + (long long)count * kSector);
    if (to <= from)
        return true;
    if (fseek(m_file, m_dataStart + (long)from, SEEK_SET) != 0)
        return false;
    return fread(data + (from - offset), 1, (size_t)(to - from), m_file) == (size_t)(to - from);
}

// Builds a 4-byte header and 11-byte descriptors: first the first track number, the track count
// and the lead-out time, then one per track with control 4 for data tracks. The first two header
// bytes hold the length after them in big-endian, so two tracks give 4 + 5 * 11 = 59 bytes and a
// length of 57; the reply is cut to `length` and the copied count returned.
int SimulatedCdDrive::fullToc(uint8_t* data, int length)
{
    std::vector<uint8_t> reply(4);
    auto descriptor = [&reply](uint8_t control, uint8_t point, uint8_t m, uint8_t s, uint8_t f) {
        const uint8_t d[11] = {1, (uint8_t)(0x10 | control), 0, point, 0, 0, 0, 0, m, s, f};
        reply.insert(reply.end(), d, d + 11);
    };
    descriptor(0, 0xA0, 1, 0, 0);
    descriptor(0, 0xA1, (uint8_t)m_tracks.size(), 0, 0);
    uint8_t m, s, f;
    ToMsf(m_leadOut, m, s, f);
    descriptor(0, 0xA2, m, s, f);
    for (size_t i = 0; i < m_tracks.size(); i++) {
        ToMsf(m_tracks[i].start, m, s, f);
        descriptor((m_tracks[i].flags & 1) ? 4 : 0, (uint8_t)(i + 1), m, s, f);
    }
    const size_t size = reply.size() - 2;
    reply[0] = (uint8_t)(size >> 8);
    reply[1] = (uint8_t)size;
    reply[2] = 1;
    reply[3] = 1;
    const int copied = std::min(length, (int)reply.size());
    memcpy(data, reply.data(), (size_t)copied);
    return copied;
}

// transferred starts at 0 so that every failure reports nothing read. A block shorter than 6 bytes
// is refused, and without a disc only INQUIRY is answered.
bool SimulatedCdDrive::command(const uint8_t* cdb, int cdbLength, uint8_t* data, int length, int* transferred)
{
    std::lock_guard<std::mutex> guard(m_lock);
    checkDisc();
    if (transferred)
        *transferred = 0;
    if (cdbLength < 6 || (!m_file && cdb[0] != 0x12))
        return false;
    switch (cdb[0]) {
    case 0x12: {  // INQUIRY
        // The fixed 36-byte reply is cut to the caller's length.
        uint8_t reply[36] = {5, 0x80, 0, 2, 31};
        memcpy(reply + 8, "KB2     ", 8);
        memcpy(reply + 16, "Simulated CD    ", 16);
        memcpy(reply + 32, "1.0 ", 4);
        const int copied = std::min(length, 36);
        memcpy(data, reply, (size_t)copied);
        if (transferred)
            *transferred = copied;
        return true;
    }
    case 0x43: {  // READ TOC
        // Only the full table of contents, format 2 in the low bits of byte 2, is answered.
        if ((cdb[2] & 0x0F) != 2)
            return false;
        const int copied = fullToc(data, length);
        if (transferred)
            *transferred = copied;
        return true;
    }
    case 0xBE:
    case 0x28:
    case 0xA8:
    case 0xD4:
    case 0xD5:
    case 0xD8: {
        // These reads need at least a 10-byte block; the first sector is the big-endian number in
        // bytes 2 to 5.
        if (cdbLength < 10)
            return false;
        const uint32_t first = Big(cdb + 2, 4);
        uint32_t count;
        // Where the count sits depends on the command: 3 bytes at 6 for 0xBE, 4 bytes at 6 in a
        // 12-byte block, otherwise 2 bytes at 7.
        if (cdb[0] == 0xBE)
            count = Big(cdb + 6, 3);
        else if (cdbLength >= 12)
            count = Big(cdb + 6, 4);
        else
            count = Big(cdb + 7, 2);
        // The product is taken in 64 bits so that a large count compares correctly; the whole
        // transfer must fit the caller's buffer.
        if ((long long)count * kSector > length || !readSectors(first, count, data))
            return false;
        if (transferred)
            *transferred = (int)(count * kSector);
        return true;
    }
    default:
        return false;
    }
}
