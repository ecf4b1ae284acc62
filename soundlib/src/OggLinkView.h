// An Ogg file as its Vorbis decoder reads it, seeking: the file's bytes as
// they are, except that a link chained under the serial number of the
// link before it (a first page of the stream being read that begins a
// Vorbis stream anew) carries a serial number of its own on its pages.
// The decoder finds a file's links by changes of serial number (it
// bisects the file for the page where the numbers of one link end) and
// starts a link only at a first page of another number: without the view
// such a link's pages would be taken on as the link before's, its sound
// decoded with the other link's headers (noise, or a length that counts
// nothing that plays). Through the view it is a link like any other: read
// with its own headers when its format is the stream's, or where the
// sound ends when it is another (the reader checks the format of each
// link). A link whose headers the decoder refuses (an identification
// header of no channels, no rate or another version, a setup header that
// does not fit it, headers that end before the three) makes the view
// Refused: the reader refuses the file, as the decoder refuses a file
// with such a link under a number of its own when it finds the links.
//
// The open reads the file once from start to end (every byte, as the
// decoder's page search does, to find pages where the decoder finds them:
// some 0.7 ms a MB from the system's cache, 70 ms for 100 MB), holding a
// page and a read, 8 KB of the serial numbers seen and, while they pass,
// the headers of such a link (OggHeaderCheck). The view keeps 12 bytes
// for each such link (where its pages lie), less than the decoder keeps
// for every link of the file, and nothing for a page. While the file is
// read it finds the pages as the decoder does, from where the decoder
// last seeked, and rewrites the serial number and checksum of the pages
// of such a link as they pass; what it holds then is the page being found
// (a page and a read at most). A file without such a link is read
// straight through.
//
// The serial numbers given are numbers no page of the file has: a number
// whose low 16 bits no page's has, and the link's place above them. A
// file in which every value of those 16 bits is taken, or of more than
// 65,536 such links, ends at the first link that gets none.
#pragma once

#include "soundlib/src/sndx_file.h"

#include <ogg/ogg.h>

#include <cstdint>

class OggLinkView {
public:
    // Scans `file` (which stays the caller's), and leaves it at its start.
    explicit OggLinkView(SNDX_FILE* file);
    ~OggLinkView();
    OggLinkView(const OggLinkView&) = delete;
    OggLinkView& operator=(const OggLinkView&) = delete;

    // False when memory ran out during the scan.
    bool Valid() const { return m_valid; }
    // Links chained under the serial number of the link before.
    int Restarts() const { return m_restarts; }
    // The file has a link chained under the number before whose headers
    // the decoder refuses: the file is refused.
    bool Refused() const { return m_refused; }
    // Bytes the decoder reads: the file's, or up to the first link that
    // got no number of its own.
    long long Size() const { return m_end; }

    // The decoder's file calls: bytes read; 0 or -1; the position.
    int Read(void* buffer, int bytes);
    int Seek(long long offset, int origin);
    long long Tell() const { return m_pos; }

private:
    struct Restart {
        uint32_t start;   // offset of its first page
        uint32_t end;     // offset past its last page
        uint32_t serial;  // the serial number it came under
    };

    void Scan();
    bool AddRestart(uint32_t start, uint32_t serial);
    const Restart* RestartAt(long long offset) const;
    bool Produce();

    SNDX_FILE* const m_file;
    bool m_valid = true;
    bool m_refused = false;
    long long m_end = 0;
    Restart* m_list = nullptr;
    int m_restarts = 0;
    int m_capacity = 0;
    uint32_t m_freeLow = 0;   // low 16 bits of the serial numbers given

    // Reading: the position, the sync state fed from the file from the
    // last seek, and the bytes found and not yet given.
    long long m_pos = 0;
    long long m_fed = 0;
    ogg_sync_state m_sync;
    unsigned char* m_pending = nullptr;
    int m_pendingBytes = 0;
    bool m_tail = false;      // the pending bytes are what the sync held at the end
};
