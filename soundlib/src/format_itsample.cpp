// IT sample decompression (the IT 2.14 scheme and its 2.15 variant, which
// outputs the second delta). Each block is a 16-bit little-endian byte count
// and that many bytes of codes, read least significant bit first.
#include "soundlib/src/sndx_format.h"

#include "soundlib/src/sndx_memory.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

// State for reading one compressed sample: each block is copied out of the source and its bits are
// read from the copy until the block's samples are done.
struct SNDX_ITBITS {
    const unsigned char* source;   // next block header
    long long remaining;           // source bytes left
    unsigned char* block;          // the block copied, with 1024 spare zero bytes
    // blockbytes is the count from the block's header; bitposition counts bits from bit 0 of the
    // copy's first byte.
    int blockbytes;
    int bitposition;
};

// Copies the next block; false at the end of the source or without memory.
bool SNDX_IT_ReadBlock(SNDX_ITBITS* bits)
{
    if (bits->remaining < 2)
        return false;
    const int count = bits->source[0] | (bits->source[1] << 8);
    bits->source += 2;
    bits->remaining -= 2;
    // A block claiming more bytes than remain fails the whole decompression.
    if (bits->remaining < count)
        return false;
    bits->block = (unsigned char*)SNDX_CALLOC(count + 1024);
    if (!bits->block)
        return false;
    memcpy(bits->block, bits->source, (size_t)count);
    bits->source += count;
    bits->remaining -= count;
    bits->blockbytes = count;
    bits->bitposition = 0;
    return true;
}

void SNDX_IT_FreeBlock(SNDX_ITBITS* bits)
{
    SNDX_MEMFREE(bits->block);
    bits->block = nullptr;
    bits->blockbytes = 0;
}

// Reads n bits (1..32); past the block's end the bits read as zero.
unsigned SNDX_IT_ReadBits(SNDX_ITBITS* bits, int n)
{
    unsigned value = 0;
    // Bits fill the value from its low end: 3 bits of byte 0x06 give 0, 1, 1, the value 6.
    for (int i = 0; i < n; i++) {
        const int byte = bits->bitposition >> 3;
        if (byte < bits->blockbytes && ((bits->block[byte] >> (bits->bitposition & 7)) & 1))
            value |= 1u << i;
        bits->bitposition++;
    }
    return value;
}

// MaxWidth is one more than the sample's bits (9 or 17), BlockSamples the samples a block holds,
// WidthBits the size of the short width code.
template <typename Sample, int MaxWidth, int BlockSamples, int WidthBits>
bool Decompress(const void* source, int sourcebytes, void* destination, int samples, int variant)
{
    if (!source || !destination || samples < 0)
        return false;
    Sample* out = (Sample*)destination;
    // Zeroed first, so samples a failing call never reached are silent.
    memset(out, 0, sizeof(Sample) * (size_t)samples);
    SNDX_ITBITS bits = {};
    bits.source = (const unsigned char*)source;
    // INT_MAX, as passed by the wrappers without a size, means no limit on the source.
    bits.remaining = sourcebytes == INT_MAX ? LLONG_MAX : sourcebytes;
    constexpr int SampleBits = MaxWidth - 1;
    int done = 0;
    while (done < samples) {
        if (!SNDX_IT_ReadBlock(&bits))
            return false;
        // The last block may hold fewer: 40000 8-bit samples come as 32768 and 7232.
        const int length = samples - done < BlockSamples ? samples - done : BlockSamples;
        // Width and both running sums start again at every block.
        int width = MaxWidth;
        int d1 = 0;
        int d2 = 0;
        int at = 0;
        while (at < length) {
            // Width codes can yield 0 or more than MaxWidth (0x1FF at full 8-bit width gives 0);
            // such a stream fails.
            if (width < 1 || width > MaxWidth) {
                SNDX_IT_FreeBlock(&bits);
                return false;
            }
            unsigned value = SNDX_IT_ReadBits(&bits, width);
            if (width < 7) {
                // Widths 1..6: the value with only its top bit set escapes; the next width is
                // WidthBits bits plus one, skipping the current width, so at width 5 a code of 4
                // gives 6 and a code of 1 gives 2.
                if (value == 1u << (width - 1)) {
                    const int next = (int)SNDX_IT_ReadBits(&bits, WidthBits) + 1;
                    width = next < width ? next : next + 1;
                    continue;
                }
            } else if (width < MaxWidth) {
                // Widths 7..MaxWidth-1 reserve the 8 (or 16) values above a border: 8-bit width 7
                // has border (255 >> 2) - 4 = 59, so values 60..67 give widths 1..6, 8 or 9.
                const unsigned border = ((unsigned)((1 << SampleBits) - 1) >> (MaxWidth - width)) - (MaxWidth == 9 ? 4 : 8);
                if (value > border && value <= border + (MaxWidth == 9 ? 8 : 16)) {
                    const int next = (int)(value - border);
                    width = next < width ? next : next + 1;
                    continue;
                }
            } else if (value & (1u << SampleBits)) {
                width = (int)((value + 1) & 0xFF);
                continue;
            }
            int v;
            // Sign-extends from the width: width 4, value 0xE gives -2.
            if (width < SampleBits) {
                const int shift = 32 - width;
                v = (int)((int32_t)(value << shift) >> shift);
            } else {
                v = (int)(int32_t)(value << (32 - SampleBits)) >> (32 - SampleBits);
            }
            // Both sums wrap in the sample's type, so 8-bit 127 + 1 becomes -128.
            d1 = (Sample)(d1 + v);
            d2 = (Sample)(d2 + d1);
            // variant 0 outputs the first sum (IT 2.14), any other value the second (2.15).
            out[done + at] = (Sample)(variant ? d2 : d1);
            at++;
        }
        SNDX_IT_FreeBlock(&bits);
        done += length;
    }
    return true;
}

}  // namespace

bool SNDX_IT_Decompress8Ex(const void* source, int sourcebytes, void* destination, int samples, int variant)
{
    return Decompress<int8_t, 9, 32768, 3>(source, sourcebytes, destination, samples, variant);
}

bool SNDX_IT_Decompress16Ex(const void* source, int sourcebytes, void* destination, int samples, int variant)
{
    return Decompress<int16_t, 17, 16384, 4>(source, sourcebytes, destination, samples, variant);
}

bool SNDX_IT_Decompress8(const void* source, void* destination, int samples, int variant)
{
    return SNDX_IT_Decompress8Ex(source, INT_MAX, destination, samples, variant);
}

bool SNDX_IT_Decompress16(const void* source, void* destination, int samples, int variant)
{
    return SNDX_IT_Decompress16Ex(source, INT_MAX, destination, samples, variant);
}
