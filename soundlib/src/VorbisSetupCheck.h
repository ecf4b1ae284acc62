// Reads a Vorbis setup header (the third header packet) as it arrives, a
// piece at a time and without holding it, as far as its residues, and
// works out the tables the decoder builds from it. A codebook declares its
// entries in a few bits, and libvorbis allocates for every entry (when it
// reads the header, and again, partly on its stack, when it starts
// decoding), so that a setup header of a few KB can ask for gigabytes: one
// codebook of 2^20 entries overflows the decoding thread's stack. The
// header passes while its codebooks have at most BOOKENTRIES entries each
// and ENTRIES in all, and their entries times their dimensions together
// with its residues' partition maps (the partitions raised to the
// dimension of their phrase book, each a number for every dimension and a
// pointer) come to at most VALUES. The decoder's tables for such a header
// take some 5 MB at most; libvorbis' own headers (every quality, one to
// eight channels, 8 to 96 kHz) have codebooks of at most 6,561 entries,
// 19,413 in all, and 88,016 values (its six channels at the highest
// quality).
//
// A header the decoder refuses is read as far as its layout allows, and
// may be taken past the bounds by what follows its fault: the decoder
// refuses it either way.
#pragma once

#include <cstdint>

class VorbisSetupCheck {
public:
    static constexpr int BOOKENTRIES = 65536;
    static constexpr long long ENTRIES = 131072;
    static constexpr long long VALUES = 262144;

    // A new header.
    void Start();
    // Its next bytes; false once it has passed a bound (and at every call
    // after that).
    bool Add(const unsigned char* data, int bytes);
    bool TooLarge() const { return m_tooLarge; }
    // What it has counted so far: entries, and values and partition map
    // cells.
    long long Entries() const { return m_totalEntries; }
    long long Values() const { return m_totalValues; }

    // What the decoder builds from the codebooks and residues counted so
    // far: a codebook's lengths and listed values when it reads the header
    // (a byte an entry, a long a value), its decode tables when it starts
    // decoding (for each entry with a codeword its code, index and length,
    // the values of those entries as floats when the book maps values, and
    // a first lookup table), and each residue's partition map while it
    // decodes.
    struct Tables {
        long long used = 0;         // entries with a codeword
        long long mapped = 0;       // values of those entries, in books that map values
        long long listed = 0;       // values the books list
        long long firstCells = 0;   // cells of the books' first lookup tables
        long long partvals = 0;     // cells of the residues' partition maps
        long long partvalNumbers = 0;  // their numbers, one for every dimension
    };
    const Tables& Built() const { return m_built; }

private:
    enum Field {
        SIGNATURE,
        BOOKCOUNT,
        SYNC,
        DIM,
        ENTRIES_,
        ORDERED,
        SPARSE,
        USED,
        LENGTH,
        FIRSTLENGTH,
        RUN,
        MAPTYPE,
        QMIN,
        QDELTA,
        QBITS,
        QSEQUENCE,
        TIMECOUNT,
        TIMETYPE,
        FLOORCOUNT,
        FLOORTYPE,
        F0ORDER,
        F0RATE,
        F0BARKMAP,
        F0AMPBITS,
        F0AMPDB,
        F0BOOKCOUNT,
        F0BOOK,
        F1PARTITIONS,
        F1PARTITIONCLASS,
        F1CLASSDIM,
        F1CLASSSUBS,
        F1CLASSBOOK,
        F1SUBBOOK,
        F1MULTIPLIER,
        F1RANGEBITS,
        F1POST,
        RESIDUECOUNT,
        RESIDUETYPE,
        RBEGIN,
        REND,
        RGROUPING,
        RPARTITIONS,
        RGROUPBOOK,
        RCASCADE,
        RCASCADEFLAG,
        RCASCADEHIGH,
        RBOOK,
        DONE
    };

    void Step(uint32_t value);
    void Expect(Field field, int width);
    void EndBook();
    void NextFloor();
    void NextResidue();
    bool Account(long long entries, long long values);

    Field m_field = SIGNATURE;
    int m_width = 8;             // bits of the next field
    uint64_t m_bits = 0;         // bits come in from the low end
    int m_bitCount = 0;
    unsigned long long m_skip = 0;  // bits to pass over (a codebook's values)
    bool m_tooLarge = false;

    int m_signature = 0;         // signature bytes read
    int m_count = 0;             // codebooks, time slots, floors or residues
    int m_index = 0;             // the one being read
    // The codebook being read, and the entries and dimensions of each read.
    uint32_t m_dim = 0;
    uint32_t m_entries = 0;
    uint32_t m_entry = 0;
    uint32_t m_length = 0;
    uint32_t m_used = 0;         // of a sparse codebook, its entries with a codeword
    bool m_sparse = false;
    int m_maptype = 0;
    int m_quantbits = 0;
    uint32_t m_bookEntries[256];
    uint32_t m_bookDim[256];
    int m_books = 0;
    long long m_totalEntries = 0;
    long long m_totalValues = 0;
    Tables m_built;
    // Floors and residues.
    int m_items = 0;             // books, partitions or posts left
    int m_partitions = 0;
    int m_partition = 0;
    int m_partitionClass[32];
    int m_maxClass = -1;
    int m_class = 0;
    int m_classDim[16];
    int m_rangebits = 0;
    int m_cascade = 0;
    int m_booksToRead = 0;
};
