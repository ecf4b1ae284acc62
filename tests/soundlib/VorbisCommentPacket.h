// Vorbis comment header packets written byte by byte, for Ogg bodies whose
// comment header is huge (millions of comments, or one comment of many
// megabytes) or malformed: the encoder's own comment list would take far
// longer to build them. Pass the packet to EncodeOgg as its comment header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace SoundTest {

class VorbisCommentPacket {
public:
    // A header that declares `count` comments (Add each of them).
    VorbisCommentPacket(uint32_t count, const std::string& vendor = "SoundTest")
    {
        static const char signature[] = "\x03vorbis";
        m_bytes.assign(signature, signature + 7);
        Number((uint32_t)vendor.size());
        m_bytes.insert(m_bytes.end(), vendor.begin(), vendor.end());
        Number(count);
    }
    void Reserve(size_t bytes) { m_bytes.reserve(bytes); }
    void Add(const std::string& text)
    {
        Number((uint32_t)text.size());
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    }
    // A comment "NAME=" followed by `bytes` value bytes `fill`.
    void Add(const std::string& name, size_t bytes, char fill)
    {
        Number((uint32_t)(name.size() + 1 + bytes));
        m_bytes.insert(m_bytes.end(), name.begin(), name.end());
        m_bytes.push_back('=');
        m_bytes.insert(m_bytes.end(), bytes, (uint8_t)fill);
    }
    // A length written as it is, whatever follows.
    void Number(uint32_t value)
    {
        for (int i = 0; i < 4; i++)
            m_bytes.push_back((uint8_t)(value >> (8 * i)));
    }
    // The packet, with the framing bit (0 makes the header invalid).
    std::vector<uint8_t> Finish(uint8_t framing = 1)
    {
        m_bytes.push_back(framing);
        return std::move(m_bytes);
    }

private:
    std::vector<uint8_t> m_bytes;
};

// "ARTIST=<artist>", "TITLE=<title>", then numbered comments
// ("C0000002=vvv..." with `valuebytes` value bytes) up to `count` in all.
inline std::vector<uint8_t> ManyCommentsPacket(uint32_t count, size_t valuebytes, const std::string& artist,
                                               const std::string& title)
{
    VorbisCommentPacket packet(count);
    packet.Reserve((size_t)count * (4 + 9 + 1 + valuebytes) + 64 + artist.size() + title.size());
    packet.Add("ARTIST=" + artist);
    packet.Add("TITLE=" + title);
    char name[16];
    for (uint32_t i = 2; i < count; i++) {
        snprintf(name, sizeof(name), "C%07u", i);
        packet.Add(name, valuebytes, 'v');
    }
    return packet.Finish();
}

// One comment "<name>=" and `bytes` value bytes `fill`.
inline std::vector<uint8_t> OneCommentPacket(const std::string& name, size_t bytes, char fill)
{
    VorbisCommentPacket packet(1);
    packet.Reserve(bytes + name.size() + 64);
    packet.Add(name, bytes, fill);
    return packet.Finish();
}

}  // namespace SoundTest
