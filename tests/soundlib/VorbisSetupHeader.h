// Vorbis setup headers with codebooks of many entries put in, or made as
// far as a residue, for the tests of what the decoder is let build from a
// setup header.
#pragma once

#include <ogg/ogg.h>

#include <cstdint>
#include <string>
#include <vector>

namespace SoundTest {

inline int SetupIlog(uint32_t v)
{
    int bits = 0;
    for (; v; v >>= 1)
        bits++;
    return bits;
}

// Codebooks written into a setup header.
struct SetupBook {
    uint32_t dim;
    uint32_t entries;
    int maptype;  // 0, or 2 with a value of one bit for each entry and dimension
};

inline void WriteBook(oggpack_buffer* w, const SetupBook& book)
{
    oggpack_write(w, 0x564342, 24);
    oggpack_write(w, book.dim, 16);
    oggpack_write(w, book.entries, 24);
    // Ordered: every entry as long as the entries need.
    const int length = SetupIlog(book.entries - 1) > 0 ? SetupIlog(book.entries - 1) : 1;
    oggpack_write(w, 1, 1);
    oggpack_write(w, (unsigned long)length - 1, 5);
    oggpack_write(w, book.entries, SetupIlog(book.entries));
    oggpack_write(w, (unsigned long)book.maptype, 4);
    if (book.maptype == 2) {
        oggpack_write(w, 0, 32);
        oggpack_write(w, 0, 32);
        oggpack_write(w, 0, 4);
        oggpack_write(w, 0, 1);
        for (uint64_t i = 0; i < (uint64_t)book.entries * book.dim; i++)
            oggpack_write(w, i & 1, 1);
    }
}

// Where the setup header's codebooks end, in bits.
inline long BooksEnd(const std::vector<uint8_t>& setup)
{
    oggpack_buffer r;
    oggpack_readinit(&r, const_cast<unsigned char*>(setup.data()), (long)setup.size());
    oggpack_adv(&r, 7 * 8);
    const int books = (int)oggpack_read(&r, 8) + 1;
    for (int b = 0; b < books; b++) {
        oggpack_adv(&r, 24);
        const long dim = oggpack_read(&r, 16);
        const long entries = oggpack_read(&r, 24);
        if (oggpack_read(&r, 1) == 0) {
            const bool sparse = oggpack_read(&r, 1) != 0;
            for (long i = 0; i < entries; i++) {
                if (!sparse || oggpack_read(&r, 1))
                    oggpack_adv(&r, 5);
            }
        } else {
            oggpack_adv(&r, 5);
            for (long i = 0; i < entries;)
                i += oggpack_read(&r, SetupIlog((uint32_t)(entries - i)));
        }
        const long maptype = oggpack_read(&r, 4);
        if (maptype == 1 || maptype == 2) {
            oggpack_adv(&r, 64);
            const int bits = (int)oggpack_read(&r, 4) + 1;
            oggpack_adv(&r, 1);
            long values = maptype == 2 ? entries * dim : 0;
            if (maptype == 1) {
                for (values = 1;; values++) {
                    long long power = 1;
                    for (long d = 0; d < dim && power <= entries; d++)
                        power *= values + 1;
                    if (power > entries)
                        break;
                }
            }
            oggpack_adv(&r, values * bits);
        }
    }
    return oggpack_bits(&r);
}

inline void CopyBits(oggpack_buffer* r, oggpack_buffer* w, long bits)
{
    for (; bits > 0; bits -= 32) {
        const int n = bits < 32 ? (int)bits : 32;
        oggpack_write(w, (unsigned long)oggpack_read(r, n), n);
    }
}

// The setup header with `extra` codebooks after its own.
inline std::vector<uint8_t> WithBooks(const std::vector<uint8_t>& setup, const std::vector<SetupBook>& extra)
{
    const long end = BooksEnd(setup);
    oggpack_buffer r;
    oggpack_readinit(&r, const_cast<unsigned char*>(setup.data()), (long)setup.size());
    oggpack_buffer w;
    oggpack_writeinit(&w);
    CopyBits(&r, &w, 7 * 8);
    oggpack_write(&w, (unsigned long)oggpack_read(&r, 8) + extra.size(), 8);
    CopyBits(&r, &w, end - 7 * 8 - 8);
    for (const SetupBook& book : extra)
        WriteBook(&w, book);
    CopyBits(&r, &w, (long)setup.size() * 8 - end);
    std::vector<uint8_t> out(oggpack_get_buffer(&w), oggpack_get_buffer(&w) + oggpack_bytes(&w));
    oggpack_writeclear(&w);
    return out;
}

// A setup header as far as its residues: one codebook, one floor of no
// points, and one residue of `partitions` partitions whose phrase book it
// is.
inline std::vector<uint8_t> WithResidue(const SetupBook& book, int partitions)
{
    oggpack_buffer w;
    oggpack_writeinit(&w);
    for (const char c : std::string("\x05vorbis"))
        oggpack_write(&w, (unsigned char)c, 8);
    oggpack_write(&w, 0, 8);
    WriteBook(&w, book);
    oggpack_write(&w, 0, 6);   // one time slot
    oggpack_write(&w, 0, 16);
    oggpack_write(&w, 0, 6);   // one floor, of type 1
    oggpack_write(&w, 1, 16);
    oggpack_write(&w, 0, 5);   // no partitions
    oggpack_write(&w, 1, 2);
    oggpack_write(&w, 8, 4);
    oggpack_write(&w, 0, 6);   // one residue, of type 0
    oggpack_write(&w, 0, 16);
    oggpack_write(&w, 0, 24);
    oggpack_write(&w, 128, 24);
    oggpack_write(&w, 15, 24);
    oggpack_write(&w, (unsigned long)partitions - 1, 6);
    oggpack_write(&w, 0, 8);
    for (int i = 0; i < partitions; i++)
        oggpack_write(&w, 0, 4);
    for (int i = 0; i < 32; i++)
        oggpack_write(&w, 0, 32);
    std::vector<uint8_t> out(oggpack_get_buffer(&w), oggpack_get_buffer(&w) + oggpack_bytes(&w));
    oggpack_writeclear(&w);
    return out;
}

}  // namespace SoundTest
