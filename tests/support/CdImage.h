// A disc image for the CD layer's simulated drive, written to a folder of its
// own and mapped to D: through KB2_CDROM while it lives. Every stereo frame
// of the disc is different (FrameOf), so what a read returns shows where it
// came from.
#pragma once

#include "platform/cdrom/cdrom.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace kb2test {

// Frame n of the disc (from sector 0): unique enough for the overlap search.
inline void FrameOf(uint32_t n, int16_t out[2])
{
    out[0] = (int16_t)((n * 7919u) ^ (n >> 3));
    out[1] = (int16_t)(n * 31u + 7u);
}

struct CdImage {
    struct Track {
        uint32_t start; // first sector
        uint32_t length; // sectors
        bool data;
    };

    std::string folder;
    std::string image;
    std::vector<Track> tracks;

    explicit CdImage(std::vector<Track> layout = {{0, 300, false}, {300, 150, false}, {450, 75, true}})
        : tracks(std::move(layout))
    {
        char name[] = "/tmp/kb2-cd-XXXXXX";
        folder = mkdtemp(name);
        image = folder + "/disc.img";
        write(image, tracks);
        setenv("KB2_CDROM", ("D=" + image).c_str(), 1);
        Kb2CdDrivesReset();
    }
    ~CdImage()
    {
        unsetenv("KB2_CDROM");
        Kb2CdDrivesReset();
        remove(image.c_str());
        remove((image + ".out").c_str());
        rmdir(folder.c_str());
    }

    // Takes the disc out of the drive (the image moves aside) and puts it
    // back.
    void eject() const { rename(image.c_str(), (image + ".out").c_str()); }
    void insert() const { rename((image + ".out").c_str(), image.c_str()); }

    static void write(const std::string& path, const std::vector<Track>& tracks)
    {
        FILE* file = fopen(path.c_str(), "wb");
        if (!file)
            return;
        auto put = [file](uint32_t v) {
            const uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
            fwrite(b, 1, 4, file);
        };
        fwrite("KB2CDIMG", 1, 8, file);
        put((uint32_t)tracks.size());
        for (const Track& t : tracks) {
            put(t.start);
            put(t.data ? 1 : 0);
        }
        const uint32_t leadout = tracks.back().start + tracks.back().length;
        put(leadout);
        std::vector<int16_t> pcm((size_t)leadout * 588 * 2);
        for (uint32_t n = 0; n < leadout * 588; n++)
            FrameOf(n, &pcm[(size_t)n * 2]);
        fwrite(pcm.data(), 2, pcm.size(), file);
        fclose(file);
    }
};

} // namespace kb2test
