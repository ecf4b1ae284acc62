// MPEG audio files made by the tests and benchmarks from generated signals,
// with libmp3lame (layer III) and twolame (layer II), and the reference
// decoding by libmpg123. These libraries are linked into the test and
// benchmark programs only, never into the sound library.
#pragma once

#include <lame/lame.h>
#include <mpg123.h>
#include <twolame.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace MpegTest {

// Channel mode handed to both encoders; callers in the tests encode one channel only for Mono and
// two for every other value.
enum class Stereo { Mono, Stereo, Joint, Dual };

// Chosen settings for one encoded file; EncodeLayer2 reads only rate, stereo and bitrate, so
// vbrquality, infotag and crc matter for layer III alone.
struct EncodeSettings {
    // Encode sends 2 to twolame and any other value, 1 included, to libmp3lame as layer III.
    int layer = 3;
    int rate = 44100;
    Stereo stereo = Stereo::Joint;
    int bitrate = 128;   // kbit/s; 0 with layer III: VBR
    // Passed to lame_set_VBR_q only when bitrate is 0.
    int vbrquality = 4;
    bool infotag = false;  // layer III: a first frame holding the Xing/Info tag
    bool crc = false;      // layer III: frames protected by a CRC
};

// A signal that keeps every part of the coder busy: tones that differ per
// channel, a sweep, a little noise and short bursts (which bring short
// blocks), about -6 dB at its loudest.
inline std::vector<int16_t> TestSignal(int frames, int channels, int rate, unsigned seed = 1)
{
    // Interleaved output, frames times channels samples; the size_t casts keep the product from
    // overflowing int for long signals.
    std::vector<int16_t> out((size_t)frames * (size_t)channels);
    // Noise state derived from seed, so different seeds give different noise while a given seed
    // always repeats the same file.
    unsigned noise = seed * 2654435761u + 1;
    double sweep = 0.0;
    for (int i = 0; i < frames; i++) {
        const double t = (double)i / rate;
        // The sweep's phase is accumulated sample by sample, so its frequency can rise smoothly
        // from 100 Hz to 100 + 0.35 * rate Hz at the last frame without phase jumps; at 44100 Hz
        // it ends near 15535 Hz.
        sweep += 2 * M_PI * (100.0 + 0.35 * rate * ((double)i / frames)) / rate;
        // Time is cut into blocks of rate/8 samples, and in every block whose index mod 5 is 3 the
        // first rate/80 samples are a burst; at 44100 Hz that is 551 samples at the start of
        // blocks 3, 8, 13 and so on. rate must be at least 8, as rate/8 is a divisor.
        const bool burst = (i / (rate / 8)) % 5 == 3 && (i % (rate / 8)) < rate / 80;
        for (int c = 0; c < channels; c++) {
            // One linear congruential step per sample and channel, so the two channels never share
            // a noise value.
            noise = noise * 1664525u + 1013904223u;
            // The top 24 bits scaled into [0, 1), centred and scaled to at most ±0.02.
            const double n = ((double)(noise >> 8) / 16777216.0 - 0.5) * 0.04;
            // Each channel's tone is 220 Hz higher than the previous one's and the sweep is
            // shifted by c radians, so left and right differ; the amplitudes add to at most 0.41,
            // or 0.66 with a burst.
            double v = 0.22 * sin(2 * M_PI * (330.0 + 220.0 * c) * t) + 0.12 * sin(sweep + c)
                       + 0.05 * sin(2 * M_PI * 2750.0 * t) + n;
            if (burst)
                v += 0.25 * sin(2 * M_PI * 5000.0 * t);
            // Since the peak is 0.66, v * 32767 stays near ±21626 and the cast to int16_t never
            // wraps.
            out[(size_t)i * channels + c] = (int16_t)lrint(v * 32767.0);
        }
    }
    return out;
}

inline std::vector<uint8_t> EncodeLayer3(const std::vector<int16_t>& pcm, int channels, const EncodeSettings& s)
{
    // Every return below goes through lame_close, so the handle is not kept.
    lame_global_flags* lame = lame_init();
    lame_set_num_channels(lame, channels);
    lame_set_in_samplerate(lame, s.rate);
    lame_set_out_samplerate(lame, s.rate);
    lame_set_mode(lame, s.stereo == Stereo::Mono    ? MONO
                        : s.stereo == Stereo::Joint ? JOINT_STEREO
                        : s.stereo == Stereo::Dual  ? DUAL_CHANNEL
                                                    : STEREO);
    // A positive bitrate gives a constant-rate file; 0 switches to VBR with vbrquality.
    if (s.bitrate > 0) {
        lame_set_brate(lame, s.bitrate);
    } else {
        lame_set_VBR(lame, vbr_default);
        lame_set_VBR_q(lame, s.vbrquality);
    }
    // With the tag on, libmp3lame keeps room for it in the first frame, which is filled after the
    // flush below.
    lame_set_bWriteVbrTag(lame, s.infotag ? 1 : 0);
    lame_set_error_protection(lame, s.crc ? 1 : 0);
    lame_set_quality(lame, 5);
    std::vector<uint8_t> out;
    // If libmp3lame refuses the parameters the result is an empty vector, which the tests catch
    // with their size checks.
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return out;
    }
    // pcm is taken as interleaved; a trailing partial frame is dropped by the integer division.
    const int frames = (int)(pcm.size() / (size_t)channels);
    std::vector<int16_t> left((size_t)frames);
    std::vector<int16_t> right((size_t)frames);
    for (int i = 0; i < frames; i++) {
        left[(size_t)i] = pcm[(size_t)i * channels];
        // channels - 1 picks the last channel; with one channel it is 0, so right gets the same
        // sample as left.
        right[(size_t)i] = pcm[(size_t)i * channels + (channels - 1)];
    }
    // One output buffer, used for the encode, the flush and the tag, sized 1.25 bytes per frame
    // plus 14400; for 66150 frames that is 97087 bytes.
    std::vector<uint8_t> buffer((size_t)frames * 5 / 4 + 7200 * 2);
    int n = lame_encode_buffer(lame, left.data(), right.data(), frames, buffer.data(), (int)buffer.size());
    if (n > 0)
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    // The flush writes the frames still held inside the encoder; without it the end of the signal
    // would be missing.
    n = lame_encode_flush(lame, buffer.data(), (int)buffer.size());
    if (n > 0)
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    if (s.infotag) {
        // The tag frame's place was kept at the start; fill it in.
        const size_t tag = lame_get_lametag_frame(lame, buffer.data(), buffer.size());
        // The tag is copied over the first bytes of the file only if it was produced and fits
        // inside what was written.
        if (tag > 0 && tag <= out.size())
            std::copy(buffer.begin(), buffer.begin() + (long)tag, out.begin());
    }
    lame_close(lame);
    return out;
}

inline std::vector<uint8_t> EncodeLayer2(const std::vector<int16_t>& pcm, int channels, const EncodeSettings& s)
{
    twolame_options* opts = twolame_init();
    twolame_set_num_channels(opts, channels);
    twolame_set_in_samplerate(opts, s.rate);
    twolame_set_out_samplerate(opts, s.rate);
    twolame_set_mode(opts, s.stereo == Stereo::Mono    ? TWOLAME_MONO
                           : s.stereo == Stereo::Joint ? TWOLAME_JOINT_STEREO
                           : s.stereo == Stereo::Dual  ? TWOLAME_DUAL_CHANNEL
                                                       : TWOLAME_STEREO);
    // The bitrate is used as given; 0 does not select VBR here.
    twolame_set_bitrate(opts, s.bitrate);
    std::vector<uint8_t> out;
    // A nonzero result means twolame refused the settings; the empty vector is returned as for
    // layer III.
    if (twolame_init_params(opts) != 0) {
        // twolame_close takes the address of the pointer.
        twolame_close(&opts);
        return out;
    }
    const int frames = (int)(pcm.size() / (size_t)channels);
    // Output room of two bytes per frame plus 16384, e.g. 104584 bytes for 44100 frames.
    std::vector<uint8_t> buffer((size_t)frames * 2 + 16384);
    std::vector<int16_t> copy(pcm);
    // Two channels are passed interleaved as they are; one channel goes as the left buffer with a
    // null right one.
    int n = channels == 2 ? twolame_encode_buffer_interleaved(opts, copy.data(), frames, buffer.data(), (int)buffer.size())
                          : twolame_encode_buffer(opts, copy.data(), nullptr, frames, buffer.data(), (int)buffer.size());
    if (n > 0)
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    // The flush writes the last, partly filled frames.
    n = twolame_encode_flush(opts, buffer.data(), (int)buffer.size());
    if (n > 0)
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    twolame_close(&opts);
    return out;
}

inline std::vector<uint8_t> Encode(const std::vector<int16_t>& pcm, int channels, const EncodeSettings& s)
{
    // Only layer 2 goes to twolame; every other layer value is encoded as layer III.
    return s.layer == 2 ? EncodeLayer2(pcm, channels, s) : EncodeLayer3(pcm, channels, s);
}

// libmpg123's decoding of the whole file into interleaved 16-bit samples,
// every frame from the first (no gapless trimming).
inline std::vector<int16_t> ReferenceDecode(const std::vector<uint8_t>& file, int* channelsout = nullptr,
                                            long* rateout = nullptr)
{
    // A function-local static, so mpg123_init runs once, on the first call, whatever the number of
    // calls.
    static const int initialised = mpg123_init();
    (void)initialised;
    std::vector<int16_t> out;
    int error = 0;
    // If no handle can be made the result is empty, which the callers assert against.
    mpg123_handle* mh = mpg123_new(nullptr, &error);
    if (!mh)
        return out;
    // Gapless trimming off: the encoder delay and padding are kept, so every frame's samples come
    // out, as the reader under test keeps them.
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // All output formats are cleared and then only signed 16-bit, mono or stereo, at the nine
    // listed rates is allowed, so the bytes can be read directly as int16_t.
    mpg123_format_none(mh);
    static const long rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    for (long rate : rates)
        mpg123_format(mh, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    // Feed mode: the whole file is given in the first decode call and later calls pass no input,
    // only draining what was fed.
    mpg123_open_feed(mh);
    std::vector<unsigned char> buffer(65536);
    size_t done = 0;
    int result = mpg123_decode(mh, file.data(), file.size(), buffer.data(), buffer.size(), &done);
    for (;;) {
        // done counts bytes, so done / 2 samples are appended.
        if (done > 0) {
            const int16_t* s = (const int16_t*)buffer.data();
            out.insert(out.end(), s, s + done / 2);
        }
        // MPG123_NEW_FORMAT comes once the first header is known; channels and rate are reported,
        // and the loop goes on, since samples may follow in later calls.
        if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(mh, &rate, &channels, &encoding);
            if (channelsout)
                *channelsout = channels;
            if (rateout)
                *rateout = rate;
        } else if (result != MPG123_OK) {
            break;
        }
        result = mpg123_decode(mh, nullptr, 0, buffer.data(), buffer.size(), &done);
    }
    mpg123_delete(mh);
    return out;
}

}  // namespace MpegTest
