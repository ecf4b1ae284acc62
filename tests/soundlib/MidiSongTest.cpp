// MIDI songs through the DirectMusic layer and its software synthesizer,
// rendered to a buffer.
#include "platform/dmusic/dmusic.h"
#include "platform/kernel32/kernel32.h"
#include "platform/winmm/Mixer.h"
#include "tests/soundlib/SongTestFixture.h"

#include <cmath>

namespace SoundTest {
namespace {

// Writes `v` as a MIDI variable-length quantity: seven bits per byte, most significant group
// first, with the top bit set on every byte but the last. For example, 480 splits into groups 3
// and 0x60 and is written as 0x83 0x60, and 0 is written as the single byte 0x00. Four bytes hold
// values of up to 28 bits.
void PutVarLen(std::vector<uint8_t>& out, unsigned v)
{
    uint8_t bytes[4];
    int n = 0;
    // The lowest group is taken first, without the continuation bit, because it is written last.
    bytes[n++] = v & 0x7F;
    while ((v >>= 7) > 0)
        bytes[n++] = (uint8_t)(0x80 | (v & 0x7F));
    // The groups were gathered low to high, so they are emitted in reverse.
    while (n > 0)
        out.push_back(bytes[--n]);
}

// One event at an absolute time in milliseconds, with its raw bytes: a channel message or a meta
// event starting with 0xFF.
struct MidiEvent {
    int ms;
    std::vector<uint8_t> bytes;
};

// A format-0 file at 120 beats per minute (480 ticks a beat) of the events
// given, at their times in milliseconds (the track's end among them).
std::vector<uint8_t> WriteEvents(std::vector<MidiEvent> events)
{
    events.insert(events.begin(), {0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}});  // 500000 us a beat
    // A stable sort keeps events with equal times in the order they were pushed, so the tempo
    // inserted at the front stays first and a program change stays ahead of the notes at time 0.
    std::stable_sort(events.begin(), events.end(), [](const MidiEvent& a, const MidiEvent& b) { return a.ms < b.ms; });
    std::vector<uint8_t> track;
    int now = 0;
    for (const MidiEvent& e : events) {
        // Delta ticks: 480 ticks per 500 ms beat, so 500 ms gives 480 ticks and 200 ms gives 192.
        // Each delta is truncated on its own, so times that are multiples of 25 ms convert
        // exactly.
        PutVarLen(track, (unsigned)((e.ms - now) * 480 / 500));
        now = e.ms;
        track.insert(track.end(), e.bytes.begin(), e.bytes.end());
    }
    // Header chunk: length 6, format 0, one track, and a division of 0x01E0, which is 480 ticks
    // per quarter note. It is followed by the track chunk's id.
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    const size_t n = track.size();
    // Track chunk length, 32-bit big-endian.
    out.push_back((uint8_t)(n >> 24));
    out.push_back((uint8_t)(n >> 16));
    out.push_back((uint8_t)(n >> 8));
    out.push_back((uint8_t)n);
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

// A piano note at each of `starts` (milliseconds) lasting 200 ms; the track
// ends at `end`.
std::vector<uint8_t> WriteMidi(const std::vector<int>& starts, int end)
{
    std::vector<MidiEvent> events;
    // Program change on channel 0 to program 0.
    events.push_back({0, {0xC0, 0x00}});  // piano
    for (int start : starts) {
        // Note-on on channel 0 for key 60 at velocity 110, matched by a note-off 200 ms later.
        events.push_back({start, {0x90, 60, 110}});
        events.push_back({start + 200, {0x80, 60, 0}});
    }
    // End-of-track sorts by its time, so `end` must not come before the last note-off or later
    // events would follow it.
    events.push_back({end, {0xFF, 0x2F, 0x00}});
    return WriteEvents(events);
}

// As loud as General MIDI files get: eight instruments at full channel
// volume and expression, each striking a four-note chord at full velocity
// every half second, over drums at full velocity, for two seconds.
std::vector<uint8_t> WriteLoudMidi()
{
    const int programs[8] = {0, 19, 30, 33, 48, 56, 61, 81};  // piano, organ, guitar, bass, strings, brass, lead
    const int chords[4][4] = {{48, 55, 60, 64}, {45, 52, 57, 60}, {41, 48, 53, 57}, {43, 50, 55, 59}};
    std::vector<MidiEvent> events;
    for (int c = 0; c < 8; c++) {
        events.push_back({0, {(uint8_t)(0xC0 | c), (uint8_t)programs[c]}});
        // Controllers 7 and 11 (channel volume and expression) are set to 127 on each of channels
        // 0 to 7.
        events.push_back({0, {(uint8_t)(0xB0 | c), 7, 127}});
        events.push_back({0, {(uint8_t)(0xB0 | c), 11, 127}});
    }
    // Channel index 9 is the General MIDI percussion channel; only its volume is raised.
    events.push_back({0, {0xB9, 7, 127}});
    for (int beat = 0; beat < 4; beat++) {
        const int at = beat * 500;
        for (int c = 0; c < 8; c++) {
            for (int note : chords[beat]) {
                // Channel 3 plays each chord an octave lower.
                const uint8_t key = (uint8_t)(note + (c == 3 ? -12 : 0));
                events.push_back({at, {(uint8_t)(0x90 | c), key, 127}});
                // The note-off at 480 ms lands before the next beat at 500 ms, so chords do not
                // overlap.
                events.push_back({at + 480, {(uint8_t)(0x80 | c), key, 0}});
            }
        }
        for (int drum : {36, 38, 42, 49}) {
            events.push_back({at, {0x99, (uint8_t)drum, 127}});
            events.push_back({at + 100, {0x89, (uint8_t)drum, 0}});
        }
    }
    // The track ends at 2000 ms, after the last note-offs at 1980 ms.
    events.push_back({2000, {0xFF, 0x2F, 0x00}});
    return WriteEvents(events);
}

class MidiSongTest : public SongFixture {
protected:
    // Renders `ms` milliseconds; returns the level of each 10 ms window.
    std::vector<double> Render(int ms)
    {
        std::vector<double> windows;
        // Each render call fills 441 interleaved stereo frames; the 10 ms windows take that as
        // 44100 Hz.
        std::vector<int16_t> buffer(441 * 2);
        for (int w = 0; w < ms / 10; w++) {
            // A failed render ends the list early, so the result can be shorter than `ms / 10`;
            // callers that need the full length check the size.
            if (!Kb2DirectMusicRender(buffer.data(), 441))
                return windows;
            double sum = 0;
            for (int16_t v : buffer)
                sum += (double)v * v;
            // RMS level over both channels of the window.
            windows.push_back(std::sqrt(sum / (double)buffer.size()));
        }
        return windows;
    }

    // Windows (10 ms) where the level is above a fifth of the loudest and
    // at least twice what it was 20 ms before, 100 ms or more after the
    // last onset.
    static std::vector<int> Onsets(const std::vector<double>& windows)
    {
        // The threshold is relative to the loudest window of this render, not to any absolute
        // level.
        double peak = 0;
        for (double v : windows)
            peak = std::max(peak, v);
        std::vector<int> onsets;
        for (size_t i = 0; i < windows.size(); i++) {
            // The comparison is with the window two back, so a rise that straddles a window
            // boundary still counts. The first two windows compare against 0, so sound at the very
            // start counts as an onset at 0.
            const double before = i >= 2 ? windows[i - 2] : 0.0;
            const bool rise = windows[i] > peak / 5 && windows[i] > 2 * before;
            // The 100 ms hold-off turns a rise spanning several windows into a single onset: if
            // windows 0 and 1 both rise, only 0 is recorded.
            if (rise && (onsets.empty() || (int)i * 10 - onsets.back() >= 100))
                onsets.push_back((int)i * 10);
        }
        return onsets;
    }

    static double Mean(const std::vector<double>& windows)
    {
        double sum = 0;
        for (double v : windows)
            sum += v;
        // An empty list gives 0 instead of dividing by zero.
        return windows.empty() ? 0 : sum / (double)windows.size();
    }
};

TEST_F(MidiSongTest, NotesSoundAtTheirTimes)
{
    SNDX_SONG* song = Load(WriteMidi({0, 500, 1000}, 1500), SNDX_LOOP_OFF);
    ASSERT_NE(song, nullptr) << SNDX_GetError();
    EXPECT_EQ(song->format, SNDX_SONG_MIDI);
    EXPECT_EQ(song->masterscale, 255);
    ASSERT_TRUE(SNDX_Music_PlaySong(song));
    EXPECT_TRUE(song->playing);
    // Rendering 1400 ms stays before the track end at 1500 ms, so exactly the three notes at 0,
    // 500 and 1000 are expected.
    const std::vector<int> onsets = Onsets(Render(1400));
    ASSERT_EQ(onsets.size(), 3u);
    EXPECT_NEAR(onsets[0], 0, 30);
    EXPECT_NEAR(onsets[1], 500, 30);
    EXPECT_NEAR(onsets[2], 1000, 30);
    // Played once: silence after the end.
    const std::vector<double> tail = Render(1500);
    ASSERT_EQ(tail.size(), 150u);
    // The last 50 windows (500 ms) of a render that runs to 2900 ms must be near silence.
    EXPECT_LT(Mean(std::vector<double>(tail.end() - 50, tail.end())), 1.0);
}

TEST_F(MidiSongTest, VolumeChangesTheLevel)
{
    const std::vector<uint8_t> bytes = WriteMidi({0}, 400);
    SNDX_SONG* song = Load(bytes, SNDX_LOOP_OFF);
    ASSERT_NE(song, nullptr);
    ASSERT_TRUE(SNDX_Music_PlaySong(song));
    const double full = Mean(Render(300));
    SNDX_Music_StopSong(song);
    // 64 of 255 is about a quarter; the test only asks for below 70% of full and above zero.
    song->masterscale = 64;
    ASSERT_TRUE(SNDX_MIDI_SetVolume(song));
    ASSERT_TRUE(SNDX_Music_PlaySong(song));
    const double quiet = Mean(Render(300));
    EXPECT_GT(full, 10.0);
    EXPECT_LT(quiet, full * 0.7);
    EXPECT_GT(quiet, 0.0);
}

TEST_F(MidiSongTest, ALoudFileAtFullVolumeDoesNotClip)
{
    SNDX_SONG* song = Load(WriteLoudMidi(), SNDX_LOOP_OFF);
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(song->masterscale, 255);
    ASSERT_TRUE(SNDX_Music_PlaySong(song));
    std::vector<int16_t> buffer(441 * 2);
    int clipped = 0;
    int peak = 0;
    // 250 windows of 10 ms is 2.5 s, past the 2000 ms end.
    for (int w = 0; w < 250; w++) {
        ASSERT_TRUE(Kb2DirectMusicRender(buffer.data(), 441));
        for (int16_t v : buffer) {
            // Any sample sitting at either 16-bit limit counts as clipped.
            clipped += v == 32767 || v == -32768;
            peak = std::max(peak, std::abs((int)v));
        }
    }
    EXPECT_EQ(clipped, 0) << "peak " << peak;
    // Loud all the same: within 12 dB of full scale.
    EXPECT_GT(peak, 32768 / 4);
}

TEST(MidiSongMixerLine, VolumeAlsoSetsTheSynthesizerLine)
{
    const Kb2FakeMixerCard card[1] = {{{0, 31, 20}, {0, 65535, 1000}}};
    Kb2FakeMixerInstall(card, 1);
    ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_NOSOUND_NONREALTIME));
    ASSERT_TRUE(SNDX_Init(44100, 8, 0));
    const std::vector<uint8_t> bytes = WriteMidi({0}, 100);
    // Loads from memory without the fixture; `SNDX_Close` later frees the song.
    SNDX_SONG* song = SNDX_Music_LoadSongInternal(nullptr, (const char*)bytes.data(), SNDX_LOADMEMORY, 0,
                                                  (int)bytes.size(), nullptr, 0);
    ASSERT_NE(song, nullptr);
    song->masterscale = 128;
    EXPECT_TRUE(SNDX_MIDI_SetVolume(song));
    Kb2FakeMixerCard out{};
    ASSERT_TRUE(Kb2FakeMixerRead(0, &out));
    // With masterscale 128 the synthesizer line reads 65535 * 128 / 255 = 32896, while the cd line
    // keeps its 20.
    EXPECT_EQ(out.synthesizer.value, 32896);
    EXPECT_EQ(out.cd.value, 20);
    SNDX_Close();  // frees the song
    Kb2FakeMixerRemove();
}

TEST_F(MidiSongTest, LoopsRepeatAndStopSilences)
{
    SNDX_SONG* song = Load(WriteMidi({0, 300}, 800), SNDX_LOOP_NORMAL);
    ASSERT_NE(song, nullptr);
    EXPECT_TRUE(song->looping);
    ASSERT_TRUE(SNDX_Music_PlaySong(song));
    // With a loop length of 800 ms, 2350 ms gives onsets near 0, 300, 800, 1100, 1600 and 1900.
    // The tolerance widens for later repeats.
    const std::vector<int> onsets = Onsets(Render(2350));
    ASSERT_GE(onsets.size(), 6u);
    EXPECT_NEAR(onsets[2], 800, 40);
    EXPECT_NEAR(onsets[3], 1100, 40);
    EXPECT_NEAR(onsets[4], 1600, 60);
    ASSERT_TRUE(SNDX_Music_StopSong(song));
    EXPECT_FALSE(song->playing);
    const std::vector<double> after = Render(300);
    // The first two windows (20 ms) are skipped to allow for what was already rendered or decaying
    // at the stop.
    EXPECT_LT(*std::max_element(after.begin() + 2, after.end()), 1.0);
}

TEST_F(MidiSongTest, SegmentStartRepeatEndAndStopSetTheNotificationEvent)
{
    struct Case {
        const char* what;
        unsigned mode;
    };
    for (const Case& c : {Case{"once", SNDX_LOOP_OFF}, Case{"looping", SNDX_LOOP_NORMAL}}) {
        SNDX_SONG* song = Load(WriteMidi({0, 300}, 800), c.mode);
        ASSERT_NE(song, nullptr) << c.what;
        HANDLE event = (HANDLE)SNDX_MIDI_NotificationEvent(song);
        ASSERT_NE(event, nullptr) << c.what;
        // A zero timeout polls the event without blocking.
        auto set = [&] { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; };
        EXPECT_FALSE(set()) << c.what;
        ASSERT_TRUE(SNDX_Music_PlaySong(song));
        EXPECT_TRUE(set()) << c.what << ": start";
        // 700 ms stays inside the 800 ms segment; the next 200 ms crosses its end, where it either
        // repeats or ends.
        Render(700);
        EXPECT_FALSE(set()) << c.what << ": within the segment";
        Render(200);
        EXPECT_TRUE(set()) << c.what << (song->looping ? ": repeat" : ": end");
        Render(200);
        EXPECT_FALSE(set()) << c.what;
        ASSERT_TRUE(SNDX_Music_StopSong(song));
        // Stopping cuts a repeating segment short; one that ended is not told again.
        EXPECT_EQ(set(), song->looping) << c.what << ": stop";
        SNDX_Music_FreeSong(song);
        // Empties the fixture's `songs` after the explicit free above.
        songs.clear();
    }
}

TEST_F(MidiSongTest, OnlyMidiFilesReachTheMidiLoader)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // RIFF files whose form type is not RMID must be refused.
    std::vector<uint8_t> wave(64, 0);
    memcpy(wave.data(), "RIFF", 4);
    memcpy(wave.data() + 8, "WAVEfmt ", 8);
    std::vector<uint8_t> avi(64, 0);
    memcpy(avi.data(), "RIFF", 4);
    memcpy(avi.data() + 8, "AVI LIST", 8);
    std::vector<uint8_t> header = WriteMidi({0}, 100);
    // Byte 7 is the low byte of the header chunk length, which is normally 6.
    header[7] = 200;  // header chunk longer than the file
    std::vector<uint8_t> notrack = WriteMidi({0}, 100);
    // Byte 14 is the first byte of the track chunk id, so no "MTrk" is found.
    notrack[14] = 'X';
    const Case cases[] = {{"RIFF WAVE", wave}, {"RIFF AVI", avi}, {"damaged header", header}, {"no track", notrack}};
    for (const Case& c : cases)
        EXPECT_EQ(Refused(c.bytes), SNDX_ERR_FILE_FORMAT) << c.what;

    // RIFF-wrapped MIDI loads.
    const std::vector<uint8_t> midi = WriteMidi({0}, 100);
    // RIFF fields are little-endian, so the data chunk length is written low byte first. The RIFF
    // size itself is left at 0.
    std::vector<uint8_t> rmid = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'};
    for (int i = 0; i < 4; i++)
        rmid.push_back((uint8_t)(midi.size() >> (8 * i)));
    rmid.insert(rmid.end(), midi.begin(), midi.end());
    SNDX_SONG* song = Load(rmid);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->format, SNDX_SONG_MIDI);
}

}  // namespace
}  // namespace SoundTest
