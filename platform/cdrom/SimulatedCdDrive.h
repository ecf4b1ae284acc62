// A drive playing a disc image (the format is in cdrom.h): the table of
// contents, play with a position that follows the clock, and the raw
// sector reads of the audio read commands. The image file is the disc in
// the drive: while no file is at its path the drive is empty (the disc was
// ejected); a file put there (again) is a disc inserted, read on the
// drive's next request.
#pragma once

#include "platform/cdrom/CdDrive.h"

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

class SimulatedCdDrive : public CdDrive {
public:
    explicit SimulatedCdDrive(const std::string& image);
    ~SimulatedCdDrive() override;
    int request(unsigned long request, void* argument) override;
    bool command(const uint8_t* cdb, int cdbLength, uint8_t* data, int length, int* transferred) override;

    static int jitter;

private:
    struct Track {
        uint32_t start;
        uint32_t flags;
    };
    enum class State { Idle, Playing, Paused, Completed };

    // Follows the image file: loads a disc put there, drops one taken away
    // (or replaced by another file).
    void checkDisc();
    bool load();
    void eject();
    uint32_t sectorNow();
    int trackOf(uint32_t sector) const;
    bool readSectors(uint32_t first, uint32_t count, uint8_t* data);
    int fullToc(uint8_t* data, int length);

    std::mutex m_lock;
    std::string m_image;
    FILE* m_file = nullptr;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    long m_dataStart = 0;
    std::vector<Track> m_tracks;
    uint32_t m_leadOut = 0;
    State m_state = State::Idle;
    uint32_t m_playStart = 0;
    uint32_t m_playEnd = 0;
    uint32_t m_pausedAt = 0;
    std::chrono::steady_clock::time_point m_started;
    int m_reads = 0;
};
