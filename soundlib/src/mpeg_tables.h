// Constant tables of the MPEG audio decoder that come from the standards.
#pragma once

// A big-value code book: one entry per pair (x * size + y), the code length
// in the top byte and the code below; values of 15 carry `linbits` more bits.
struct MPEG_CODEBOOK {
    const unsigned* codes;
    int size;
    int linbits;
};

constexpr int MPEG_CODEBOOKS = 32;
extern const MPEG_CODEBOOK MPEG_CodeBooks[MPEG_CODEBOOKS];
extern const unsigned MPEG_Count1A[16];
extern const int MPEG_WindowBase[257];
