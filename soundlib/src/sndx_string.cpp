/*
 * Plain byte-string and memory routines that walk their input one byte at a time until a zero
 * terminator or a count is reached. None of them checks for null pointers or buffer sizes beyond
 * the counts passed in. Comparisons read bytes as unsigned, so the sign of a result follows byte
 * order, and the case-blind ones fold only ASCII A to Z.
 */
#include "soundlib/src/sndx_string.h"

int SNDX_String_Length(const char* s)
{
    int n = 0;
    while (s[n])
        n++;
    return n;
}

char* SNDX_String_Copy(char* dest, const char* src)
{
    char* d = dest;
    // The terminator is copied too, since the loop only ends after writing the zero byte.
    while ((*d++ = *src++) != 0) {
    }
    return dest;
}

char* SNDX_String_CopyN(char* dest, const char* src, int n)
{
    // Stops after the terminator; no terminator is added when n is reached.
    for (int i = 0; i < n; i++) {
        dest[i] = src[i];
        if (!src[i])
            break;
    }
    return dest;
}

char* SNDX_String_CopyFit(char* dest, const char* src, int size)
{
    if (size <= 0)
        return dest;
    // Copies at most size - 1 bytes and puts the terminator in the last slot, so size 4 with
    // "abcdef" gives "abc"; a size of zero or less leaves dest untouched.
    SNDX_String_CopyN(dest, src, size - 1);
    dest[size - 1] = 0;
    return dest;
}

char* SNDX_String_Concat(char* dest, const char* src)
{
    SNDX_String_Copy(dest + SNDX_String_Length(dest), src);
    return dest;
}

char* SNDX_String_ConcatN(char* dest, const char* src, int n)
{
    char* d = dest + SNDX_String_Length(dest);
    int i = 0;
    for (; i < n && src[i]; i++)
        d[i] = src[i];
    // Always terminates, so dest needs room for its current length plus n plus one byte.
    d[i] = 0;
    return dest;
}

int SNDX_String_ToLower(int c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

int SNDX_String_Compare(const char* a, const char* b)
{
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    // Stops at the end of a or at the first mismatch; if b ends first, its zero differs from a's
    // byte and the loop stops there.
    while (*x && *x == *y) {
        x++;
        y++;
    }
    return (int)*x - (int)*y;
}

int SNDX_String_CompareN(const char* a, const char* b, int n)
{
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    for (int i = 0; i < n; i++) {
        // A zero in x after equal bytes means both strings ended together, so the result is 0.
        if (x[i] != y[i] || !x[i])
            return (int)x[i] - (int)y[i];
    }
    return 0;
}

int SNDX_String_CompareNoCase(const char* a, const char* b)
{
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    while (*x && SNDX_String_ToLower(*x) == SNDX_String_ToLower(*y)) {
        x++;
        y++;
    }
    return SNDX_String_ToLower(*x) - SNDX_String_ToLower(*y);
}

int SNDX_String_CompareNoCaseN(const char* a, const char* b, int n)
{
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    for (int i = 0; i < n; i++) {
        const int cx = SNDX_String_ToLower(x[i]);
        const int cy = SNDX_String_ToLower(y[i]);
        // With n = 2, "ABC" against "abd" returns 0 because only the first two folded bytes are
        // compared.
        if (cx != cy || !cx)
            return cx - cy;
    }
    return 0;
}

const char* SNDX_String_Find(const char* s, const char* pattern)
{
    // An empty pattern matches at the start of s.
    if (!*pattern)
        return s;
    for (; *s; s++) {
        int i = 0;
        // If s ends first, its zero differs from the pattern's byte, so the scan never reads past
        // s.
        while (pattern[i] && s[i] == pattern[i])
            i++;
        if (!pattern[i])
            return s;
    }
    return nullptr;
}

const char* SNDX_String_SkipSpace(const char* s)
{
    while (*s == ' ' || *s == '\t' || *s == '\n')
        s++;
    return s;
}

int SNDX_Memory_Compare(const void* a, const void* b, int n)
{
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    for (int i = 0; i < n; i++)
        if (x[i] != y[i])
            return (int)x[i] - (int)y[i];
    return 0;
}

void* SNDX_Memory_Move(void* dest, const void* src, int n)
{
    unsigned char* d = (unsigned char*)dest;
    const unsigned char* s = (const unsigned char*)src;
    if (n <= 0 || d == s)
        return dest;
    // When dest lies after src, copying from the end reads each overlapping byte before it is
    // overwritten; moving 4 bytes from offset 0 to offset 2 needs this.
    if (d > s) {
        for (int i = n - 1; i >= 0; i--)
            d[i] = s[i];
    } else {
        for (int i = 0; i < n; i++)
            d[i] = s[i];
    }
    return dest;
}
