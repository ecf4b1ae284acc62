// Feeds arbitrary bytes as the disc image of the layer's simulated CD drive
// (D:): the drive's table of contents, play and sub-channel requests, then
// the sound library's digital extraction reading the table of contents,
// the tags and the first blocks of every track, through SCSI pass-through
// and through ASPI without the overlap correction. Its seeds are disc
// images of a few sectors made by the CD tests' writer (SoundSeedWriter).
#include <linux/cdrom.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cdrom/CdDrive.h"
#include "platform/cdrom/cdrom.h"
#include "soundlib/include/sndx.h"
#include "soundlib/src/sndx_stream.h"

namespace {

void AskTheDrive()
{
    std::shared_ptr<CdDrive> drive = Kb2CdDriveFor('D');
    if (!drive)
        return;
    cdrom_tochdr header = {};
    if (drive->request(CDROMREADTOCHDR, &header) == 0) {
        for (int track = header.cdth_trk0; track <= header.cdth_trk1 + 1 && track <= 100; track++) {
            cdrom_tocentry entry = {};
            entry.cdte_track = (uint8_t)(track > header.cdth_trk1 ? CDROM_LEADOUT : track);
            entry.cdte_format = (uint8_t)(track & 1 ? CDROM_MSF : CDROM_LBA);
            drive->request(CDROMREADTOCENTRY, &entry);
        }
    }
    cdrom_msf play = {0, 2, 0, 0, 2, 10};
    drive->request(CDROMPLAYMSF, &play);
    cdrom_subchnl sub = {};
    sub.cdsc_format = CDROM_MSF;
    drive->request(CDROMSUBCHNL, &sub);
    drive->request(CDROMSTOP, nullptr);
    // The full table of contents and two raw sectors read by command.
    std::vector<uint8_t> data(2 * 2352);
    int transferred = 0;
    const uint8_t toc[10] = {0x43, 0x02, 0x02, 0, 0, 0, 1, 0x10, 0x00, 0};
    drive->command(toc, 10, data.data(), (int)data.size(), &transferred);
    const uint8_t read[12] = {0xBE, 0, 0, 0, 0, 0, 0, 0, 2, 0x10, 0, 0};
    drive->command(read, 12, data.data(), (int)data.size(), &transferred);
}

void Extract(const char* name)
{
    SNDX_STREAM* stream = SNDX_Stream_Open(name, 0, 0, 0);
    if (!stream)
        return;
    std::vector<unsigned char> block(4 * 588 * 4);
    for (int track = 0; track < 4; track++) {
        if (track > 0 && !SNDX_Stream_SetSubStream(stream, track))
            continue;
        for (int i = 0; i < 3; i++) {
            int produced = 0;
            if (!stream->read || !stream->read(stream, block.data(), (int)block.size(), &produced) || produced <= 0)
                break;
        }
    }
    SNDX_Stream_Close(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string image = [] {
        const std::string path = "/tmp/kb2-cdfuzz-" + std::to_string(getpid()) + ".img";
        setenv("KB2_CDROM", ("D=" + path).c_str(), 1);
        return path;
    }();
    static const bool started = [] {
        SNDX_SetOutput(SNDX_OUTPUT_NOSOUND_NONREALTIME);
        return SNDX_Init(44100, 8, 0) != 0;
    }();
    if (!started)
        abort();
    FILE* file = fopen(image.c_str(), "wb");
    if (!file)
        abort();
    if (size > 0 && fwrite(data, 1, size, file) != size)
        abort();
    fclose(file);
    Kb2CdDrivesReset();  // a new drive reads the new disc
    AskTheDrive();
    Extract("d:*?");
    Extract("d:*aj");
    Kb2CdDrivesReset();
    remove(image.c_str());
    return 0;
}
