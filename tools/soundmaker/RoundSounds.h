// The rounds' sounds and music, synthesised: the effects of section
// "scenegame" (sounds/round_*.ogg) and the stingers and loops of section
// "music" (music/round_*.ogg). soundmaker --game writes them with the
// game's other sounds.
#pragma once

#include <string>
#include <vector>

namespace RoundSounds {

// One file to write: its path below the data folder, interleaved samples
// (-1 to 1) at 44100 Hz, and the Ogg stream's serial number and quality.
struct Clip {
    std::string path;
    int channels;
    std::vector<float> samples;
    int serial;
    float quality;
};

std::vector<Clip> make();

} // namespace RoundSounds
