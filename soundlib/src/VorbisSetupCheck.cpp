/*
 * Reads a Vorbis setup header from bytes that arrive in any split, as a chain of bit fields. Add
 * packs each byte into a 64-bit accumulator from the low end and cuts off m_width bits at a time.
 * Step reads each field by the current Field and then calls Expect to name the next field and its
 * width. A codebook's listed values are passed over by counting bits in m_skip, and whole bytes of
 * that count are dropped without being buffered. Account and m_built add up what the decoder would
 * allocate. Start resets everything before each new header, and reading stops at DONE or once a
 * bound is passed.
 */
#include "soundlib/src/VorbisSetupCheck.h"

namespace {

// Bits that hold `v` (libvorbis' ilog).
int Ilog(uint32_t v)
{
    // Counts bits up to the highest set one: Ilog(0)=0, Ilog(1)=1, Ilog(7)=3, Ilog(8)=4.
    int bits = 0;
    for (; v; v >>= 1)
        bits++;
    return bits;
}

// The values of each dimension of a lattice codebook: the largest v whose
// dim-th power is at most the entries.
uint32_t LatticeValues(uint32_t entries, uint32_t dim)
{
    // A codebook with no entries or no dimensions lists no lattice values.
    if (entries < 1 || dim < 1)
        return 0;
    uint32_t low = 1;
    uint32_t high = entries;
    // This is a binary search, and middle rounds up so that low = middle always makes progress.
    // For example, entries 81 and dim 4 give 3 (3^4 = 81), while entries 80 give 2.
    while (low < high) {
        const uint32_t middle = low + (high - low + 1) / 2;
        uint64_t power = 1;
        uint32_t i = 0;
        // Multiplying stops once power passes entries. Power is then at most entries times middle,
        // both below 2^32, so the 64-bit product cannot overflow.
        for (; i < dim && power <= entries; i++)
            power *= middle;
        if (power <= entries)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

// Counts the set bits of a nonnegative value. A residue cascade of 0b1011 names three books.
int Ones(int v)
{
    int ones = 0;
    for (; v; v >>= 1)
        ones += v & 1;
    return ones;
}

}  // namespace

// Assigning a fresh object resets the field to SIGNATURE with 8-bit width, and clears the skip,
// the totals, the recorded books and the Built tables.
void VorbisSetupCheck::Start()
{
    *this = VorbisSetupCheck();
}

bool VorbisSetupCheck::Add(const unsigned char* data, int bytes)
{
    for (int i = 0; i < bytes && !m_tooLarge && m_field != DONE; i++) {
        // Whole skipped bytes are dropped only while no bits are pending, so the bit alignment of
        // the fields that follow is kept.
        if (m_skip >= 8 && m_bitCount == 0) {
            m_skip -= 8;
            continue;
        }
        // Pending bits stay below the next width (at most 32), so adding 8 more never passes 64.
        m_bits |= (uint64_t)data[i] << m_bitCount;
        m_bitCount += 8;
        for (;;) {
            if (m_skip > 0) {
                // The skip takes as many bits as are buffered. If any skip is left over, more
                // bytes are needed before the next field.
                const int n = m_skip < (unsigned long long)m_bitCount ? (int)m_skip : m_bitCount;
                m_bits >>= n;
                m_bitCount -= n;
                m_skip -= (unsigned long long)n;
                if (m_skip > 0)
                    break;
            }
            // A width of 0 reads the value 0 without taking any bits. This happens for floor-1
            // posts when the range bits are 0.
            if (m_tooLarge || m_field == DONE || m_bitCount < m_width)
                break;
            const uint32_t value = (uint32_t)(m_bits & ((1ull << m_width) - 1));
            m_bits >>= m_width;
            m_bitCount -= m_width;
            Step(value);
        }
    }
    // Only a passed bound returns false. A header that ends early at DONE still returns true.
    return !m_tooLarge;
}

void VorbisSetupCheck::Expect(Field field, int width)
{
    m_field = field;
    m_width = width;
}

// The totals build up across every codebook and residue, and once m_tooLarge is set it stays set
// until Start.
bool VorbisSetupCheck::Account(long long entries, long long values)
{
    m_totalEntries += entries;
    m_totalValues += values;
    if (m_totalEntries > ENTRIES || m_totalValues > VALUES)
        m_tooLarge = true;
    return !m_tooLarge;
}

void VorbisSetupCheck::EndBook()
{
    // After the last codebook comes the 6-bit time count. Otherwise the next book's 24-bit sync
    // field follows.
    if (++m_index == m_count)
        Expect(TIMECOUNT, 6);
    else
        Expect(SYNC, 24);
}

void VorbisSetupCheck::NextFloor()
{
    if (++m_index == m_count)
        Expect(RESIDUECOUNT, 6);
    else
        Expect(FLOORTYPE, 16);
}

void VorbisSetupCheck::NextResidue()
{
    // Reading ends after the last residue, so nothing after the residues is read.
    if (++m_index == m_count)
        m_field = DONE;
    else
        Expect(RESIDUETYPE, 16);
}

// One field read. Where the decoder refuses the header the reading ends
// (DONE): it builds nothing from what follows.
void VorbisSetupCheck::Step(uint32_t value)
{
    switch (m_field) {
    case SIGNATURE:
        // Compares byte by byte against the packet type 5 followed by "vorbis". The first mismatch
        // ends reading.
        if (value != (uint32_t)(unsigned char)"\x05vorbis"[m_signature])
            m_field = DONE;
        else if (++m_signature == 7)
            Expect(BOOKCOUNT, 8);
        return;
    case BOOKCOUNT:
        // The stored count is one less than the real one, so 8 bits give 1 to 256 books, which
        // fits the 256 slots of m_bookEntries.
        m_count = (int)value + 1;
        m_index = 0;
        Expect(SYNC, 24);
        return;
    case SYNC:
        // Any value other than the codebook sync value ends reading.
        if (value != 0x564342)
            m_field = DONE;
        else
            Expect(DIM, 16);
        return;
    case DIM:
        m_dim = value;
        Expect(ENTRIES_, 24);
        return;
    case ENTRIES_:
        m_entries = value;
        // For example, dim 1 (1 bit) with 2^23 entries (24 bits) makes 25 bits, which ends
        // reading.
        if (Ilog(m_dim) + Ilog(m_entries) > 24) {
            m_field = DONE;
            return;
        }
        // An oversized book sets m_tooLarge, so Account returns false and the book is never
        // recorded.
        if (m_entries > (uint32_t)BOOKENTRIES)
            m_tooLarge = true;
        if (!Account(m_entries, (long long)m_entries * m_dim))
            return;
        m_bookEntries[m_books] = m_entries;
        m_bookDim[m_books] = m_dim;
        m_books++;
        m_entry = 0;
        m_used = 0;
        m_sparse = false;
        Expect(ORDERED, 1);
        return;
    case ORDERED:
        if (value)
            Expect(FIRSTLENGTH, 5);
        else
            Expect(SPARSE, 1);
        return;
    case SPARSE:
        // A book with no entries has no lengths and goes straight to its map type.
        m_sparse = value != 0;
        if (m_entries == 0)
            Expect(MAPTYPE, 4);
        else
            Expect(m_sparse ? USED : LENGTH, m_sparse ? 1 : 5);
        return;
    case USED:
        // A used sparse entry reads a 5-bit length. An unused one falls through to advance to the
        // next entry.
        if (value) {
            m_used++;
            Expect(LENGTH, 5);
            return;
        }
        [[fallthrough]];
    case LENGTH:
        if (++m_entry == m_entries)
            Expect(MAPTYPE, 4);
        else
            Expect(m_sparse ? USED : LENGTH, m_sparse ? 1 : 5);
        return;
    case FIRSTLENGTH:
        // Ordered books give their lengths as runs. Each run count is read in Ilog of the entries
        // left, so with 10 entries after a run of 3, the next count takes Ilog(7) = 3 bits.
        m_length = value + 1;
        if (m_entries == 0)
            Expect(MAPTYPE, 4);
        else
            Expect(RUN, Ilog(m_entries - m_entry));
        return;
    case RUN:
        // A run longer than the entries left, or a length past 32, ends reading.
        if (m_length > 32 || value > m_entries - m_entry) {
            m_field = DONE;
            return;
        }
        m_entry += value;
        m_length++;
        if (m_entry == m_entries)
            Expect(MAPTYPE, 4);
        else
            Expect(RUN, Ilog(m_entries - m_entry));
        return;
    case MAPTYPE: {
        m_maptype = (int)value;
        // Every entry of a book that is not sparse has a codeword.
        const uint32_t used = m_sparse ? m_used : m_entries;
        m_built.used += used;
        if (used > 0) {
            // The first table gets 2^(Ilog(used)-4) cells, held between 2^5 and 2^8. Used 1000
            // gives Ilog 10, then 6, so 64 cells. Used 10 gives 0, raised to 5, so 32 cells.
            int bits = Ilog(used) - 4;
            bits = bits < 5 ? 5 : bits > 8 ? 8 : bits;
            m_built.firstCells += 1LL << bits;
        }
        if (value == 1 || value == 2) {
            m_built.mapped += (long long)used * m_dim;
            // Type 1 lists one lattice of values per dimension; type 2 lists entries times dim.
            // With 81 entries and dim 4, that is 3 values against 324.
            m_built.listed += value == 1 ? LatticeValues(m_entries, m_dim) : (long long)m_entries * m_dim;
        }
        if (value == 0)
            EndBook();
        else if (value <= 2)
            Expect(QMIN, 32);
        else
            m_field = DONE;
        return;
    }
    case QMIN:
        Expect(QDELTA, 32);
        return;
    case QDELTA:
        Expect(QBITS, 4);
        return;
    case QBITS:
        // Each listed value takes the stored count plus one bits, from 1 to 16.
        m_quantbits = (int)value + 1;
        Expect(QSEQUENCE, 1);
        return;
    case QSEQUENCE: {
        // The values the codebook lists, passed over.
        const unsigned long long values =
            m_maptype == 1 ? LatticeValues(m_entries, m_dim) : (unsigned long long)m_entries * m_dim;
        // The skip is set before EndBook names the next field, and Add passes it over before
        // reading that field. Type 2 with 100 entries, dim 2 and 8 quant bits skips 1600 bits, or
        // 200 whole bytes.
        m_skip = values * (unsigned long long)m_quantbits;
        EndBook();
        return;
    }
    case TIMECOUNT:
        m_count = (int)value + 1;
        m_index = 0;
        Expect(TIMETYPE, 16);
        return;
    case TIMETYPE:
        // Every 16-bit time entry must be 0, or reading ends.
        if (value != 0)
            m_field = DONE;
        else if (++m_index == m_count)
            Expect(FLOORCOUNT, 6);
        else
            Expect(TIMETYPE, 16);
        return;
    case FLOORCOUNT:
        m_count = (int)value + 1;
        m_index = 0;
        Expect(FLOORTYPE, 16);
        return;
    case FLOORTYPE:
        if (value == 0)
            Expect(F0ORDER, 8);
        else if (value == 1)
            Expect(F1PARTITIONS, 5);
        else
            m_field = DONE;
        return;
    case F0ORDER:
        Expect(F0RATE, 16);
        return;
    case F0RATE:
        Expect(F0BARKMAP, 16);
        return;
    case F0BARKMAP:
        Expect(F0AMPBITS, 6);
        return;
    case F0AMPBITS:
        Expect(F0AMPDB, 8);
        return;
    case F0AMPDB:
        Expect(F0BOOKCOUNT, 4);
        return;
    case F0BOOKCOUNT:
        // A floor-0 book count is stored one less than its real value, and each book then takes 8
        // bits.
        m_items = (int)value + 1;
        Expect(F0BOOK, 8);
        return;
    case F0BOOK:
        if (--m_items == 0)
            NextFloor();
        else
            Expect(F0BOOK, 8);
        return;
    case F1PARTITIONS:
        // With 5 bits there are at most 31 partitions, which fits m_partitionClass. With 4-bit
        // classes (0 to 15), classes fit m_classDim. Classes 0 through m_maxClass are each read
        // once.
        m_partitions = (int)value;
        m_partition = 0;
        m_maxClass = -1;
        if (m_partitions > 0) {
            Expect(F1PARTITIONCLASS, 4);
            return;
        }
        // With no partitions no class is read, and the multiplier comes next.
        m_class = 0;
        Expect(F1MULTIPLIER, 2);
        return;
    case F1PARTITIONCLASS:
        m_partitionClass[m_partition] = (int)value;
        if ((int)value > m_maxClass)
            m_maxClass = (int)value;
        if (++m_partition < m_partitions) {
            Expect(F1PARTITIONCLASS, 4);
            return;
        }
        m_class = 0;
        Expect(F1CLASSDIM, 3);
        return;
    case F1CLASSDIM:
        m_classDim[m_class] = (int)value + 1;
        Expect(F1CLASSSUBS, 2);
        return;
    case F1CLASSSUBS:
        // A class has 1, 2, 4 or 8 subbooks. A nonzero subclass count puts a master book before
        // them.
        m_items = 1 << value;
        if (value)
            Expect(F1CLASSBOOK, 8);
        else
            Expect(F1SUBBOOK, 8);
        return;
    case F1CLASSBOOK:
        Expect(F1SUBBOOK, 8);
        return;
    case F1SUBBOOK:
        if (--m_items > 0)
            Expect(F1SUBBOOK, 8);
        else if (++m_class <= m_maxClass)
            Expect(F1CLASSDIM, 3);
        else
            Expect(F1MULTIPLIER, 2);
        return;
    case F1MULTIPLIER:
        Expect(F1RANGEBITS, 4);
        return;
    case F1RANGEBITS: {
        m_rangebits = (int)value;
        int posts = 0;
        // Posts are the class dimensions added over the partitions. For example, four partitions
        // of a class of dimension 3 read 12 posts, each m_rangebits wide.
        for (int j = 0; j < m_partitions; j++)
            posts += m_classDim[m_partitionClass[j]];
        // The decoder takes at most 63 points.
        if (posts > 63) {
            m_field = DONE;
            return;
        }
        m_items = posts;
        // A floor with no posts ends at once.
        if (m_items == 0)
            NextFloor();
        else
            Expect(F1POST, m_rangebits);
        return;
    }
    case F1POST:
        if (--m_items == 0)
            NextFloor();
        else
            Expect(F1POST, m_rangebits);
        return;
    case RESIDUECOUNT:
        m_count = (int)value + 1;
        m_index = 0;
        Expect(RESIDUETYPE, 16);
        return;
    case RESIDUETYPE:
        // Residue types 0 to 2 go on to begin, end and grouping, 24 bits each. Any higher type
        // ends reading.
        if (value > 2)
            m_field = DONE;
        else
            Expect(RBEGIN, 24);
        return;
    case RBEGIN:
        Expect(REND, 24);
        return;
    case REND:
        Expect(RGROUPING, 24);
        return;
    case RGROUPING:
        Expect(RPARTITIONS, 6);
        return;
    case RPARTITIONS:
        // Six bits plus one give 1 to 64 partitions.
        m_partitions = (int)value + 1;
        Expect(RGROUPBOOK, 8);
        return;
    case RGROUPBOOK: {
        // The group book must be one already recorded, since its dimension is looked up in
        // m_bookDim.
        if ((int)value >= m_books) {
            m_field = DONE;
            return;
        }
        // The map of partition values the decoder makes: the partitions
        // raised to the phrase book's dimension, each with a number for
        // every dimension and a pointer.
        const uint32_t dim = m_bookDim[value];
        long long cells = 1;
        // The loop stops once cells pass VALUES, so the product cannot overflow. Sixty-four
        // partitions with dim 4 reach 64^4 = 16,777,216 cells, and Account then sets m_tooLarge.
        // Eight partitions with dim 2 make 64 cells and 64 * 4 = 256 values.
        for (uint32_t i = 0; i < dim && cells <= VALUES; i++)
            cells *= m_partitions;
        if (!Account(0, cells * (2 + (long long)dim)))
            return;
        m_built.partvals += cells;
        m_built.partvalNumbers += cells * dim;
        m_partition = 0;
        m_booksToRead = 0;
        Expect(RCASCADE, 3);
        return;
    }
    case RCASCADE:
        // The low 3 cascade bits come first. A set flag adds 5 high bits shifted up by 3.
        m_cascade = (int)value;
        Expect(RCASCADEFLAG, 1);
        return;
    case RCASCADEFLAG:
        if (value) {
            Expect(RCASCADEHIGH, 5);
            return;
        }
        [[fallthrough]];
    case RCASCADEHIGH:
        // When falling through from the flag, m_field is still RCASCADEFLAG, so no high bits are
        // added.
        if (m_field == RCASCADEHIGH)
            m_cascade |= (int)value << 3;
        // Each set cascade bit is one 8-bit book number, and these are read after all the
        // cascades. For example, 0b101 adds two.
        m_booksToRead += Ones(m_cascade);
        if (++m_partition < m_partitions)
            Expect(RCASCADE, 3);
        else if (m_booksToRead > 0)
            Expect(RBOOK, 8);
        else
            NextResidue();
        return;
    case RBOOK:
        if (--m_booksToRead == 0)
            NextResidue();
        else
            Expect(RBOOK, 8);
        return;
    case DONE:
        return;
    }
}
