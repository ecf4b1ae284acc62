/*
 * Builds a 256-entry attenuation table once, on first use, under std::call_once, interpolating
 * between fixed anchor points in log2 of the volume. Lookups clamp the volume to 0..255 and index
 * the table.
 */
#include "soundlib/src/sndx_volumetable.h"

#include <cmath>
#include <mutex>

namespace {

// Attenuations at these volumes; the table runs between them evenly in the
// logarithm of the volume.
const struct {
    int volume;
    int value;
} VOLUME_ANCHORS[] = {{1, -7678},  {2, -6830},  {4, -5912},  {8, -4955},  {16, -3977}, {32, -2988},
                      {64, -1994}, {128, -997}, {192, -413}, {200, -354}, {254, -5},   {255, 0}};

const int* Table()
{
    static int table[256];
    static std::once_flag once;
    std::call_once(once, [] {
        table[0] = -10000;
        const int anchors = (int)(sizeof(VOLUME_ANCHORS) / sizeof(VOLUME_ANCHORS[0]));
        for (int v = 1; v < 256; v++) {
            int a = 0;
            // a stops at the last anchor whose successor's volume is not below v; for example, v =
            // 3 stops at the anchor for 2, with 4 next.
            while (a + 1 < anchors && VOLUME_ANCHORS[a + 1].volume < v)
                a++;
            if (VOLUME_ANCHORS[a].volume == v || a + 1 == anchors) {
                table[v] = VOLUME_ANCHORS[a].value;
                continue;
            }
            const double x0 = std::log2((double)VOLUME_ANCHORS[a].volume);
            const double x1 = std::log2((double)VOLUME_ANCHORS[a + 1].volume);
            // For example, v = 3 gives t = (log2 3 - 1) / (2 - 1) ≈ 0.585, so -6830 + 0.585 * 918
            // ≈ -6293. v = 100 lies between 64 and 128 and gives about -1352.
            const double t = (std::log2((double)v) - x0) / (x1 - x0);
            table[v] = (int)std::lround(VOLUME_ANCHORS[a].value
                                        + t * (VOLUME_ANCHORS[a + 1].value - VOLUME_ANCHORS[a].value));
        }
    });
    return table;
}

}  // namespace

int SNDX_VolumeTable_Attenuation(int volume)
{
    return Table()[volume < 0 ? 0 : (volume > 255 ? 255 : volume)];
}
