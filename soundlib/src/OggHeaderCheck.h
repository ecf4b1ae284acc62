// The three headers of a Vorbis stream read as its pages pass, as the
// decoder reads them: refused when the decoder refuses one. It holds the
// stream's headers until the three have passed (or it is stopped).
#pragma once

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstdint>

class OggHeaderCheck {
public:
    OggHeaderCheck() {}
    ~OggHeaderCheck();
    OggHeaderCheck(const OggHeaderCheck&) = delete;
    OggHeaderCheck& operator=(const OggHeaderCheck&) = delete;

    // Whether headers are still awaited.
    bool Checking() const { return m_checking; }
    // Awaits the headers of the stream of that serial number.
    void Start(uint32_t serial);
    // A page of that stream; false when the decoder would refuse a header
    // (or the page). The check ends once the three headers have passed.
    bool Page(ogg_page* page);
    void Stop();
    // Once the three headers have passed: the bytes libvorbis keeps for
    // the setup's modes, mappings, floors, residues and codebook records
    // (not the codebooks' entries and values), from above; and the bytes
    // it makes of the floors, residues and mappings while it decodes the
    // stream (not the residues' partition maps).
    long long SetupRecords() const { return m_records; }
    long long SetupLooks() const { return m_looks; }

private:
    bool m_checking = false;
    int m_headers = 0;
    long long m_records = 0;
    long long m_looks = 0;
    ogg_stream_state m_stream;
    vorbis_info m_info;
    vorbis_comment m_comment;
};
