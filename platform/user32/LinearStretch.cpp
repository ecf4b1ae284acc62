#include "platform/user32/LinearStretch.h"

#include <emmintrin.h>

#include <algorithm>

namespace kb2layer {

namespace {

const int FRACTION_BITS = 7;
const int ONE = 1 << FRACTION_BITS;

// The overlap of a rectangle with [0, width) x [0, height).
StretchRect clip(const StretchRect& r, int width, int height)
{
    const int left = std::max(r.x, 0);
    const int top = std::max(r.y, 0);
    const int right = std::min(r.x + r.width, width);
    const int bottom = std::min(r.y + r.height, height);
    if (right <= left || bottom <= top)
        return StretchRect{};
    return StretchRect{left, top, right - left, bottom - top};
}

} // namespace

LinearStretch::LinearStretch(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight)
{
    if (sourceWidth < 2 || sourceHeight < 2 || targetWidth < 1 || targetHeight < 1 || sourceWidth > 65535 ||
        sourceHeight > 65535 || targetWidth > 65535 || targetHeight > 65535)
        return;
    m_across = axis(sourceWidth, targetWidth);
    m_down = axis(sourceHeight, targetHeight);
}

// Positions in 16.16 fixed point: the step is the source size over the
// target size, rounded down; the first target pixel's centre lies half a
// step (rounded) from the source's edge, less half a source pixel. Targets
// before the first source centre take the first pixel, those from the last
// centre on the last one.
std::vector<LinearStretch::Tap> LinearStretch::axis(int sourceSize, int targetSize)
{
    const int step = static_cast<int>((static_cast<uint32_t>(sourceSize) << 16) / static_cast<uint32_t>(targetSize));
    const int64_t half = 1 << 15;
    int position = static_cast<int>((static_cast<int64_t>(step) * half + 0x8000) >> 16) - (1 << 15);
    std::vector<Tap> taps(static_cast<size_t>(targetSize));
    for (Tap& tap : taps) {
        if (position < 0) {
            tap.index = 0;
            tap.weight = 0;
        } else if (static_cast<int>(static_cast<uint32_t>(position) >> 16) > sourceSize - 2) {
            tap.index = sourceSize - 2;
            tap.weight = ONE;
        } else {
            tap.index = static_cast<int>(static_cast<uint32_t>(position) >> 16);
            tap.weight = (position >> (16 - FRACTION_BITS)) & (ONE - 1);
        }
        position += step;
    }
    return taps;
}

bool LinearStretch::reached(const std::vector<Tap>& taps, int from, int to, int* first, int* last)
{
    // Taps only move forward: the first whose pair ends at `from` or later,
    // and the last whose pair starts at `to` or earlier.
    const auto begin = std::partition_point(taps.begin(), taps.end(),
                                            [from](const Tap& tap) { return tap.index + 1 < from; });
    const auto end = std::partition_point(taps.begin(), taps.end(), [to](const Tap& tap) { return tap.index <= to; });
    if (begin >= end)
        return false;
    *first = static_cast<int>(begin - taps.begin());
    *last = static_cast<int>(end - taps.begin()) - 1;
    return true;
}

StretchRect LinearStretch::reach(const StretchRect& changed) const
{
    if (!valid() || changed.width <= 0 || changed.height <= 0)
        return StretchRect{};
    int left = 0, right = 0, top = 0, bottom = 0;
    if (!reached(m_across, changed.x, changed.x + changed.width - 1, &left, &right) ||
        !reached(m_down, changed.y, changed.y + changed.height - 1, &top, &bottom))
        return StretchRect{};
    return StretchRect{left, top, right - left + 1, bottom - top + 1};
}

void LinearStretch::draw(const uint32_t* source, int sourcePitch, uint32_t* target, int targetPitch,
                         const StretchRect& wanted) const
{
    if (!valid())
        return;
    const StretchRect part =
        clip(wanted, static_cast<int>(m_across.size()), static_cast<int>(m_down.size()));
    const __m128i zero = _mm_setzero_si128();
    for (int y = part.y; y < part.y + part.height; ++y) {
        const Tap& down = m_down[static_cast<size_t>(y)];
        const uint32_t* upper = reinterpret_cast<const uint32_t*>(reinterpret_cast<const unsigned char*>(source) +
                                                                  static_cast<size_t>(down.index) * sourcePitch);
        const uint32_t* lower = reinterpret_cast<const uint32_t*>(reinterpret_cast<const unsigned char*>(upper) +
                                                                  sourcePitch);
        const __m128i upperWeight = _mm_set1_epi16(static_cast<short>(ONE - down.weight));
        const __m128i lowerWeight = _mm_set1_epi16(static_cast<short>(down.weight));
        uint32_t* out = reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(target) +
                                                    static_cast<size_t>(y) * targetPitch);
        for (int x = part.x; x < part.x + part.width; ++x) {
            const Tap& across = m_across[static_cast<size_t>(x)];
            // Two neighbouring pixels of each row, each channel weighted
            // down the column (at most 255 * 128, which fits 16 bits)...
            const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(upper + across.index));
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lower + across.index));
            const __m128i column = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), upperWeight),
                                                 _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), lowerWeight));
            // ... then the two weighted along the row, channel by channel.
            const __m128i pairs = _mm_unpacklo_epi16(column, _mm_srli_si128(column, 8));
            const __m128i rowWeights = _mm_set1_epi32(static_cast<int>(
                static_cast<uint32_t>(ONE - across.weight) | (static_cast<uint32_t>(across.weight) << 16)));
            const __m128i sum = _mm_srli_epi32(_mm_madd_epi16(pairs, rowWeights), 2 * FRACTION_BITS);
            const __m128i packed = _mm_packs_epi32(sum, sum);
            out[x] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(packed, packed)));
        }
    }
}

} // namespace kb2layer
