#include "soundlib/src/OggLinkView.h"

#include "soundlib/src/OggLinkHeaders.h"
#include "soundlib/src/OggPage.h"
#include "soundlib/src/format_oggvorbis.h"
#include "soundlib/src/sndx_memory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Bytes read from the file at a time by the page search.
constexpr int READBYTES = 8192;
// The largest page: its header, 255 lacing values, 255 segments of 255.
constexpr int MOSTPAGE = OGG_PAGEHEADER + 255 + 255 * 255;
// Bytes the walk reads from the file at a time, and holds.
constexpr int WINDOW = 131072;
// The decoder's chunk (libvorbisfile's CHUNKSIZE). It looks for each of a
// link's first pages and header pages at most this many bytes on from the
// page before, and for a link's last page back from this much further each
// time it finds none: a run of bytes that hold no page this long or longer
// among a later link's first pages and headers has the file refused, and
// after a link's headers it is left out of what the decoder reads.
constexpr long long CHUNKBYTES = 65536;
// How far the walk goes on pages whose checksums it does not check before
// it checks one.
constexpr long long CHECKSPAN = 1048576;

// Makes room for one more item in a list of `count` items grown by
// doubling from `first`; false when memory ran out (the list is kept).
template <typename T>
bool Room(T*& list, int count, int& capacity, int first)
{
    if (count < capacity)
        return true;
    const int grown = capacity ? capacity * 2 : first;
    T* larger = (T*)SNDX_CALLOC(sizeof(T) * (size_t)grown);
    if (!larger)
        return false;
    if (count > 0)
        memcpy(larger, list, sizeof(T) * (size_t)count);
    SNDX_MEMFREE(list);
    list = larger;
    capacity = grown;
    return true;
}

// The bytes of the page whose header begins where the sync's search is,
// when they are all in it (the search then checks its checksum); else 0.
long Claimed(const ogg_sync_state* sync)
{
    const unsigned char* p = sync->data + sync->returned;
    const long have = sync->fill - sync->returned;
    if (have < OGG_PAGEHEADER || memcmp(p, "OggS", 4) != 0 || have < OGG_PAGEHEADER + p[26])
        return 0;
    long bytes = OGG_PAGEHEADER + p[26];
    for (int i = 0; i < p[26]; i++)
        bytes += p[OGG_PAGEHEADER + i];
    return bytes <= have ? bytes : 0;
}

}  // namespace

struct OggLinkView::WalkState {
    unsigned char page[MOSTPAGE];
    unsigned char window[WINDOW];     // the file's bytes from windowStart
    long long windowStart = 0;
    int windowBytes = 0;
    unsigned char taken[65536 / 8];   // low 16 bits of the serial numbers met
    // The serial numbers of the links the decoder reads under the file's
    // numbers (open addressing, the number plus one; 0 is free).
    uint64_t* seen = nullptr;
    int seenCapacity = 0;
    int seenCount = 0;
    ogg_sync_state sync;              // the search where no page follows
    long long failed = 0;             // bytes the search checksummed in vain
    long long pageEnd = 0;            // past the last page taken
    long long checkedEnd = 0;         // past the last page whose checksum held
    bool inRun = false;               // the last page was a first page
    bool tracking = false;            // the link's Vorbis headers are being read
    // A page of the link's Vorbis stream after its headers has told a
    // granule position, its checksum holding.
    bool timed = false;
    OggLinkHeaders headers;
    // What the decoder keeps for the links before this one, the most it
    // holds while it decodes one of them, and both for this one.
    long long keptBefore = 0;
    long long liveMost = 0;
    long long linkKept = 0;
    long long linkLive = 0;
};

OggLinkView::OggLinkView(SNDX_FILE* file) : m_file(file)
{
    ogg_sync_init(&m_sync);
    const int size = SNDX_File_Seek(file, 0, 2);
    m_end = size > 0 ? size : 0;
    void* memory = SNDX_CALLOC(sizeof(WalkState));
    if (!memory) {
        m_valid = false;
        return;
    }
    m_walk = new (memory) WalkState();
    ogg_sync_init(&m_walk->sync);
    Walk();
    ogg_sync_clear(&m_walk->sync);
    SNDX_MEMFREE(m_walk->seen);
    m_walk->~WalkState();
    SNDX_MEMFREE(m_walk);
    m_walk = nullptr;
    SNDX_File_Seek(file, 0, 0);
    m_fileAt = 0;
}

OggLinkView::~OggLinkView()
{
    ogg_sync_clear(&m_sync);
    SNDX_MEMFREE(m_list);
    SNDX_MEMFREE(m_serials);
    SNDX_MEMFREE(m_gaps);
}

bool OggLinkView::Refuse()
{
    m_refused = true;
    return false;
}

// The file's `bytes` from `offset`, in the walk's window (read into it
// when they are not there); null when the file ends before them.
const unsigned char* OggLinkView::Window(long long offset, int bytes)
{
    WalkState& walk = *m_walk;
    if (offset < walk.windowStart || offset + bytes > walk.windowStart + walk.windowBytes) {
        walk.windowStart = offset;
        walk.windowBytes = 0;
        const int wanted = m_end - offset < WINDOW ? (int)(m_end - offset) : WINDOW;
        if (wanted < bytes || SNDX_File_Seek(m_file, (int)offset, 0) < 0)
            return nullptr;
        const int got = SNDX_File_Read(walk.window, 1, wanted, m_file);
        if (got < bytes)
            return nullptr;
        walk.windowBytes = got;
    }
    return walk.window + (offset - walk.windowStart);
}

// Copies `bytes` of the file from `offset`, through the walk's window.
bool OggLinkView::Fetch(long long offset, unsigned char* to, int bytes)
{
    const unsigned char* from = Window(offset, bytes);
    if (!from)
        return false;
    memcpy(to, from, (size_t)bytes);
    return true;
}

// Whether a capture pattern begins inside the `length` bytes of the page
// at `offset`, after its own: where the page fails its checksum, the
// decoder looks for a page there. True too when the bytes cannot be read.
bool OggLinkView::HoldsCapture(long long offset, long long length)
{
    const long long from = offset + 1;
    const long long to = offset + length + 3 < m_end ? offset + length + 3 : m_end;
    if (to - from < 4)
        return false;
    const unsigned char* bytes = Window(from, (int)(to - from));
    if (!bytes)
        return true;
    const unsigned char* at = bytes;
    const unsigned char* last = bytes + (to - from) - 3;   // past where a pattern can begin
    if (last > bytes + length - 1)
        last = bytes + length - 1;
    while (at < last) {
        at = (const unsigned char*)memchr(at, 'O', (size_t)(last - at));
        if (!at)
            return false;
        if (at[1] == 'g' && at[2] == 'g' && at[3] == 'S')
            return true;
        at++;
    }
    return false;
}

// Reads the page header at `offset` into the walk's page, and the body
// too where the page's checksum decides what the walk finds: the decoder
// passes over a page that fails its checksum and looks for pages from the
// byte after its start. Those are a first page, the page the file begins
// with, a page of the Vorbis headers being read, and a page inside whose
// bytes a capture pattern begins (as where a page cut short, or one whose
// lacing values claim more bytes than it has, holds the next link's first
// page); any other page the decoder passes over leads it to the page after
// it, as the walk goes (and so does the page checked CHECKSPAN on). False
// when no page begins there as one follows another, or the page fails its
// checksum: the walk's search goes on from there as the decoder's does.
bool OggLinkView::PageAt(long long offset, ogg_page* page)
{
    WalkState& walk = *m_walk;
    if (!HeaderAt(offset, page))
        return false;
    const bool headers = Reading()
                         || (walk.tracking && (uint32_t)ogg_page_serialno(page) == walk.headers.Serial()
                             && !walk.headers.Done());
    if (!ogg_page_bos(page) && m_links > 0 && !headers && offset - walk.checkedEnd < CHECKSPAN
        && !HoldsCapture(offset, page->header_len + page->body_len))
        return true;
    if (!Holds(offset, page))
        return false;
    walk.checkedEnd = offset + page->header_len + page->body_len;
    return true;
}

// Reads the page header at `offset` into the walk's page: false when none
// is there, or the page runs past the file's end.
bool OggLinkView::HeaderAt(long long offset, ogg_page* page)
{
    unsigned char* p = m_walk->page;
    if (offset + OGG_PAGEHEADER > m_end || !Fetch(offset, p, OGG_PAGEHEADER) || memcmp(p, "OggS", 4) != 0
        || p[4] != 0)
        return false;
    const int segments = p[26];
    if (offset + OGG_PAGEHEADER + segments > m_end || !Fetch(offset + OGG_PAGEHEADER, p + OGG_PAGEHEADER, segments))
        return false;
    long body = 0;
    for (int i = 0; i < segments; i++)
        body += p[OGG_PAGEHEADER + i];
    if (offset + OGG_PAGEHEADER + segments + body > m_end)
        return false;
    page->header = p;
    page->header_len = OGG_PAGEHEADER + segments;
    page->body = p + OGG_PAGEHEADER + segments;
    page->body_len = body;
    return true;
}

// Reads the body of the page at `offset` (its header read): whether its
// checksum holds.
bool OggLinkView::Holds(long long offset, ogg_page* page)
{
    if (!Fetch(offset + page->header_len, page->body, (int)page->body_len))
        return false;
    unsigned char* p = page->header;
    unsigned char stored[4];
    memcpy(stored, p + 22, 4);
    ogg_page_checksum_set(page);
    const bool sound = memcmp(stored, p + 22, 4) == 0;
    memcpy(p + 22, stored, 4);
    return sound;
}

// Where the walk's pages from `from` to `to` end in a run of pages that
// fail their checksums: past the last whose checksum holds.
long long OggLinkView::FailingFrom(long long from, long long to)
{
    long long start = from;
    ogg_page page;
    while (from < to && HeaderAt(from, &page)) {
        const long long next = from + page.header_len + page.body_len;
        if (Holds(from, &page))
            start = next;
        from = next;
    }
    return start;
}

// Looks for the next page from `offset` as the decoder does (bytes passed
// over until a capture pattern begins a page whose checksum holds): its
// offset, the page in the walk's page; -1 at the end, or where the file is
// refused: the walk's search has checksummed MOSTFAILED bytes more in vain
// than the file's bytes it has passed.
long long OggLinkView::Search(long long offset, ogg_page* page)
{
    ogg_sync_state* sync = &m_walk->sync;
    ogg_sync_reset(sync);
    if (SNDX_File_Seek(m_file, (int)offset, 0) < 0)
        return -1;
    long long at = offset;
    long long fed = offset;
    for (;;) {
        ogg_page found;
        const long claimed = Claimed(sync);
        const long n = ogg_sync_pageseek(sync, &found);
        if (n < 0) {
            m_walk->failed += claimed;
            if (m_walk->failed > at + MOSTFAILED) {
                Refuse();
                return -1;
            }
            at -= n;
            continue;
        }
        if (n > 0) {
            memcpy(m_walk->page, found.header, (size_t)found.header_len);
            memcpy(m_walk->page + found.header_len, found.body, (size_t)found.body_len);
            page->header = m_walk->page;
            page->header_len = found.header_len;
            page->body = m_walk->page + found.header_len;
            page->body_len = found.body_len;
            ogg_sync_reset(sync);
            return at;
        }
        if (fed >= m_end)
            return -1;
        char* buffer = ogg_sync_buffer(sync, READBYTES);
        if (!buffer) {
            m_valid = false;
            return -1;
        }
        const int wanted = m_end - fed < READBYTES ? (int)(m_end - fed) : READBYTES;
        const int got = SNDX_File_Read(buffer, 1, wanted, m_file);
        if (got <= 0)
            return -1;
        ogg_sync_wrote(sync, got);
        fed += got;
    }
}

void OggLinkView::Walk()
{
    WalkState& walk = *m_walk;
    long long offset = 0;
    while (offset < m_end && m_valid) {
        ogg_page page;
        if (!PageAt(offset, &page)) {
            // The run the decoder passes over begins past the last page
            // whose checksum holds. It is left out only after a link's
            // headers: the decoder gives up on a link whose first or header
            // pages lie CHUNKBYTES apart (of the first link it refuses the
            // file; a later link Take refuses), as it then does through the
            // view.
            const bool leave = m_links > 0 && !walk.inRun && walk.tracking && walk.headers.Done();
            const long long from = leave ? FailingFrom(walk.checkedEnd, offset) : offset;
            const long long found = Search(offset, &page);
            if (found < 0) {
                // Nor are the pages before that fail their checksums.
                if (m_valid && !m_refused)
                    walk.pageEnd = leave ? from : FailingFrom(walk.checkedEnd, offset);
                break;
            }
            walk.checkedEnd = found + page.header_len + page.body_len;
            if (leave && found - from >= CHUNKBYTES && !Leave(from, found))
                return;
            offset = found;
        }
        if (!Take(offset, &page))
            return;
        offset += page.header_len + page.body_len;
        walk.pageEnd = offset;
    }
    if (!m_valid || m_refused)
        return;
    // After the last page is no page the decoder finds: the file it reads
    // ends there (its search for the last page begins there).
    m_end = walk.pageEnd - m_shift;
    if (m_walk->inRun && !EndRun(m_end))
        return;
    if (m_links == 0 || !m_walk->headers.Done()) {
        // No link, or a last link whose headers never end.
        Refuse();
        return;
    }
    m_list[m_links - 1].end = m_end;
    int low = 0;
    while (low < 65536 && (m_walk->taken[low >> 3] & (1 << (low & 7))))
        low++;
    if (m_renumbered > 0 && low == 65536) {
        Refuse();
        return;
    }
    m_freeLow = (uint32_t)low;
}

// Leaves the file's bytes from `from` to `to` out of what the decoder reads.
bool OggLinkView::Leave(long long from, long long to)
{
    if (!Room(m_gaps, m_gapCount, m_gapCapacity, 8)) {
        m_valid = false;
        return false;
    }
    m_gaps[m_gapCount++] = {from - m_shift, m_shift + (to - from)};
    m_shift += to - from;
    return true;
}

// One page of the walk, at `offset` in the file (the links are listed at
// their offsets in what the decoder reads); false when the walk ends there.
bool OggLinkView::Take(long long offset, ogg_page* page)
{
    WalkState& walk = *m_walk;
    // The decoder reads a later link's first pages and headers from the
    // link's first page on, each page at most CHUNKBYTES on from the one
    // before (no run among them is left out: the file's offsets tell).
    if (Reading() && !(ogg_page_bos(page) && !walk.inRun) && offset - walk.pageEnd >= CHUNKBYTES)
        return Refuse();
    const long long at = offset;
    offset -= m_shift;
    const uint32_t serial = (uint32_t)ogg_page_serialno(page);
    walk.taken[(serial & 0xFFFF) >> 3] |= (unsigned char)(1 << (serial & 7));
    if (ogg_page_bos(page)) {
        if (!walk.inRun && !BeginLink(offset))
            return false;
        walk.inRun = true;
        Link& link = m_list[m_links - 1];
        if (link.count == MOSTSTREAMS)
            return Refuse();
        if (!AddSerial(serial))
            return false;
        if (!walk.tracking && OggPage_BeginsVorbis(page)) {
            walk.tracking = true;
            walk.headers.Start(serial);
        } else {
            return true;
        }
    } else {
        if (m_links == 0)
            return Refuse();   // the file begins with no first page
        if (walk.inRun && !EndRun(offset))
            return false;
        walk.inRun = false;
        if (serial != walk.headers.Serial()) {
            // Among a later link's headers, a page of a stream the link
            // does not begin: the decoder is not to meet it (Produce).
            return !Reading() || Begins(m_list[m_links - 1], serial) || Refuse();
        }
        if (walk.headers.Done()) {
            // A later link's sound begins where the decoder first finds a
            // page of it that tells a granule position.
            if (m_links > 1 && !walk.timed && ogg_page_granulepos(page) != -1)
                walk.timed = Holds(at, page);
            return walk.headers.Page(page->header, nullptr, 0) != OggLinkHeaders::REFUSED || Refuse();
        }
    }
    const OggLinkHeaders::Result result = walk.headers.Page(page->header, page->body, page->body_len);
    walk.linkKept = walk.headers.Kept();
    walk.linkLive = walk.headers.Live();
    if (result == OggLinkHeaders::REFUSED || !Count())
        return Refuse();
    if (result == OggLinkHeaders::DONE && m_links == 1
        && !SNDX_OGG_Playable(walk.headers.Channels(), (long)walk.headers.Rate()))
        return Refuse();
    return true;
}

// Counts what the decoder would keep for the links so far, and hold while
// it decodes the largest of them: false past MOSTKEPT.
bool OggLinkView::Count()
{
    const WalkState& walk = *m_walk;
    m_kept = walk.keptBefore + walk.linkKept + (walk.liveMost > walk.linkLive ? walk.liveMost : walk.linkLive);
    return m_kept <= MOSTKEPT;
}

bool OggLinkView::BeginLink(long long offset)
{
    WalkState& walk = *m_walk;
    if (m_links > 0 && !walk.headers.Done())
        return Refuse();   // the link's headers end before they do
    if (m_links > 1 && !walk.timed)
        return Refuse();   // the decoder would look for the link's sound past its end
    if (m_links == MOSTLINKS)
        return Refuse();
    if (!Room(m_list, m_links, m_capacity, 8)) {
        m_valid = false;
        return false;
    }
    if (m_links > 0)
        m_list[m_links - 1].end = offset;
    m_list[m_links++] = {offset, offset, offset, m_serialCount, 0, false};
    // A link keeps its records whatever its headers; those add the rest.
    walk.keptBefore += walk.linkKept;
    walk.liveMost = walk.liveMost > walk.linkLive ? walk.liveMost : walk.linkLive;
    walk.linkKept = OggLinkHeaders::LINKBYTES;
    walk.linkLive = 0;
    walk.tracking = false;
    walk.timed = false;
    return Count() || Refuse();
}

// The first pages that begin the last link end at `offset`: the link is
// renumbered when one of its serial numbers is one an earlier link is read
// under.
bool OggLinkView::EndRun(long long offset)
{
    Link& link = m_list[m_links - 1];
    link.runEnd = offset;
    if (!m_walk->tracking)
        return Refuse();   // no Vorbis stream begins the link
    for (int i = 0; i < link.count; i++)
        link.renumbered = link.renumbered || Seen(m_serials[link.first + i]);
    if (link.renumbered) {
        m_renumbered++;
        return true;
    }
    for (int i = 0; i < link.count; i++) {
        if (!Remember(m_serials[link.first + i]))
            return false;
    }
    return true;
}

bool OggLinkView::AddSerial(uint32_t serial)
{
    Link& link = m_list[m_links - 1];
    if (Begins(link, serial))
        return Refuse();   // a stream begun twice: the decoder refuses the link
    if (!Room(m_serials, m_serialCount, m_serialCapacity, 16)) {
        m_valid = false;
        return false;
    }
    m_serials[m_serialCount++] = serial;
    link.count++;
    return true;
}

// Whether the walk is among a later link's first pages or headers, which
// the decoder reads whole before it looks for the link after.
bool OggLinkView::Reading() const
{
    return m_links > 1 && (m_walk->inRun || !m_walk->headers.Done());
}

// Whether a stream of that serial number begins the link.
bool OggLinkView::Begins(const Link& link, uint32_t serial) const
{
    for (int i = 0; i < link.count; i++) {
        if (m_serials[link.first + i] == serial)
            return true;
    }
    return false;
}

bool OggLinkView::Seen(uint32_t serial) const
{
    const WalkState& walk = *m_walk;
    if (walk.seenCapacity == 0)
        return false;
    const uint64_t key = (uint64_t)serial + 1;
    for (int i = (int)((serial * 2654435761u) & (uint32_t)(walk.seenCapacity - 1));; i = (i + 1) & (walk.seenCapacity - 1)) {
        if (walk.seen[i] == key)
            return true;
        if (walk.seen[i] == 0)
            return false;
    }
}

bool OggLinkView::Remember(uint32_t serial)
{
    WalkState& walk = *m_walk;
    if (Seen(serial))
        return true;
    if (2 * (walk.seenCount + 1) > walk.seenCapacity) {
        const int capacity = walk.seenCapacity ? walk.seenCapacity * 2 : 64;
        uint64_t* table = (uint64_t*)SNDX_CALLOC(sizeof(uint64_t) * (size_t)capacity);
        if (!table) {
            m_valid = false;
            return false;
        }
        uint64_t* old = walk.seen;
        const int oldCapacity = walk.seenCapacity;
        walk.seen = table;
        walk.seenCapacity = capacity;
        walk.seenCount = 0;
        for (int i = 0; i < oldCapacity; i++) {
            if (old[i])
                Remember((uint32_t)(old[i] - 1));
        }
        SNDX_MEMFREE(old);
    }
    const uint64_t key = (uint64_t)serial + 1;
    int i = (int)((serial * 2654435761u) & (uint32_t)(walk.seenCapacity - 1));
    while (walk.seen[i])
        i = (i + 1) & (walk.seenCapacity - 1);
    walk.seen[i] = key;
    walk.seenCount++;
    return true;
}

// How many links begin at or before `offset`.
int OggLinkView::LinksFrom(long long offset) const
{
    return (int)(std::upper_bound(m_list, m_list + m_links, offset,
                                  [](long long at, const Link& link) { return at < link.start; })
                 - m_list);
}

// The renumbered link whose pages lie at `offset`, or null.
const OggLinkView::Link* OggLinkView::LinkAt(long long offset) const
{
    const int low = LinksFrom(offset);
    if (low == 0 || offset >= m_list[low - 1].end || !m_list[low - 1].renumbered)
        return nullptr;
    return &m_list[low - 1];
}

// Whether a first page at `offset` is one the walk saw begin a link.
bool OggLinkView::Known(long long offset) const
{
    const int low = LinksFrom(offset);
    return low > 0 && offset < m_list[low - 1].runEnd;
}

// Whether the page at `offset` lies outside the links the walk found: a
// first page that begins none of them or, in a file of more than one link,
// a page of a stream that its link does not begin (in a file of one link
// the decoder passes such a page over, and nothing it finds there is kept).
bool OggLinkView::Outside(long long offset, const ogg_page* page) const
{
    if (ogg_page_bos(page))
        return !Known(offset);
    const int links = LinksFrom(offset);
    if (m_links < 2 || links == 0)
        return false;
    return !Begins(m_list[links - 1], (uint32_t)ogg_page_serialno(page));
}

void OggLinkView::Opened()
{
    m_opening = false;
    if (m_renumbered > 0 || !m_searching)
        return;
    // Nothing to rewrite: the file is read straight through from here.
    ogg_sync_clear(&m_sync);
    ogg_sync_init(&m_sync);
    m_pending = nullptr;
    m_pendingBytes = 0;
    m_tail = false;
    m_searching = false;
    SNDX_MEMFREE(m_list);
    SNDX_MEMFREE(m_serials);
    m_list = nullptr;
    m_serials = nullptr;
    m_capacity = 0;
    m_serialCount = 0;
    m_serialCapacity = 0;
}

// Reads `bytes` of what the decoder reads from `offset` there: the file's
// bytes, the runs left out passed over.
int OggLinkView::Source(long long offset, void* buffer, int bytes)
{
    int done = 0;
    while (done < bytes && offset < m_end) {
        // The first run left out after `offset`.
        const int low = (int)(std::upper_bound(m_gaps, m_gaps + m_gapCount, offset,
                                               [](long long at, const Gap& gap) { return at < gap.at; })
                              - m_gaps);
        const long long shift = low > 0 ? m_gaps[low - 1].shift : 0;
        const long long until = low < m_gapCount ? m_gaps[low].at : m_end;
        const int wanted = until - offset < bytes - done ? (int)(until - offset) : bytes - done;
        if (offset + shift != m_fileAt && SNDX_File_Seek(m_file, (int)(offset + shift), 0) < 0) {
            m_fileAt = -1;
            break;
        }
        const int got = SNDX_File_Read((unsigned char*)buffer + done, 1, wanted, m_file);
        if (got <= 0) {
            m_fileAt = -1;
            break;
        }
        m_fileAt = offset + shift + got;
        done += got;
        offset += got;
        if (got < wanted)
            break;
    }
    return done;
}

int OggLinkView::Read(void* buffer, int bytes)
{
    if (bytes <= 0 || m_pos >= m_end)
        return 0;
    if (!m_searching) {
        const int wanted = m_end - m_pos < bytes ? (int)(m_end - m_pos) : bytes;
        const int got = Source(m_pos, buffer, wanted);
        if (got <= 0)
            return 0;
        m_pos += got;
        return got;
    }
    int done = 0;
    while (done < bytes) {
        if (m_pendingBytes == 0 && !Produce())
            break;
        const int n = bytes - done < m_pendingBytes ? bytes - done : m_pendingBytes;
        memcpy((unsigned char*)buffer + done, m_pending, (size_t)n);
        m_pending += n;
        m_pendingBytes -= n;
        m_pos += n;
        done += n;
    }
    return done;
}

// Finds the next piece of the file as the decoder will, from the last
// seek: bytes that are no page, as they are, or a page, under a serial
// number of its own when it is one of a renumbered link. While the
// decoder opens the file, a page outside the walk's links is given as
// bytes that are no page: its first byte changed, and the search goes on
// from the byte after it, as the decoder's does. False at the end.
bool OggLinkView::Produce()
{
    if (m_tail) {
        ogg_sync_reset(&m_sync);
        m_tail = false;
        return false;
    }
    for (;;) {
        unsigned char* at = m_sync.data + m_sync.returned;
        ogg_page page;
        const long n = ogg_sync_pageseek(&m_sync, &page);
        if (n < 0) {
            m_pending = at;
            m_pendingBytes = (int)-n;
            return true;
        }
        if (n > 0) {
            if (m_opening && Outside(m_pos, &page)) {
                m_hidden = true;
                m_sync.returned = (int)(at - m_sync.data) + 1;
                m_passed = (unsigned char)~at[0];
                m_pending = &m_passed;
                m_pendingBytes = 1;
                return true;
            }
            if (const Link* link = LinkAt(m_pos)) {
                const uint32_t serial = (uint32_t)ogg_page_serialno(&page);
                for (int i = 0; i < link->count; i++) {
                    if (m_serials[link->first + i] == serial) {
                        OggPage_Put32(page.header + 14, m_freeLow | (uint32_t)(link->first + i) << 16);
                        ogg_page_checksum_set(&page);
                        break;
                    }
                }
            }
            m_pending = at;
            m_pendingBytes = (int)n;
            return true;
        }
        if (m_fed >= m_end) {
            // What is left is no whole page: it goes as it is.
            m_pending = at;
            m_pendingBytes = m_sync.fill - m_sync.returned;
            m_tail = true;
            return m_pendingBytes > 0;
        }
        char* buffer = ogg_sync_buffer(&m_sync, READBYTES);
        if (!buffer)
            return false;
        const int wanted = m_end - m_fed < READBYTES ? (int)(m_end - m_fed) : READBYTES;
        const int got = Source(m_fed, buffer, wanted);
        if (got <= 0) {
            m_end = m_fed;
            continue;
        }
        ogg_sync_wrote(&m_sync, got);
        m_fed += got;
    }
}

int OggLinkView::Seek(long long offset, int origin)
{
    const long long base = origin == 0 ? 0 : origin == 1 ? m_pos : origin == 2 ? m_end : -1;
    if (base < 0 || base + offset < 0 || base + offset > m_end)
        return -1;
    const long long target = base + offset;
    m_pos = target;
    m_fed = target;
    ogg_sync_reset(&m_sync);
    m_pending = nullptr;
    m_pendingBytes = 0;
    m_tail = false;
    return 0;
}
