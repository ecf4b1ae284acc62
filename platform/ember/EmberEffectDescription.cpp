/*
 * Reads the text form of a particle description: a first non-blank line "ember 1", then one line
 * per setting, each a key with one or two values, and '#' starting a comment. parse works on a
 * copy and stores it only when every line is valid, so a failed parse leaves the description as it
 * was. Settings that the text omits keep their current values. The read helpers accept a word only
 * when all of it is a number within the given range.
 */
#include "platform/ember/EmberEffectDescription.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <vector>

namespace {

std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string word;
    // Splits on any run of whitespace, so leading, trailing and repeated spaces or tabs give no
    // empty words.
    while (in >> word)
        out.push_back(word);
    return out;
}

bool readFloat(const std::string& text, float low, float high, float& out)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // The whole word must be consumed, errno catches values that strtod reports as out of range,
    // and isfinite rejects the infinities and NaN that strtod also accepts. So "1.5x" and "1e999"
    // both fail.
    if (end == text.c_str() || *end != '\0' || errno != 0 || !std::isfinite(value) || value < low || value > high)
        return false;
    out = static_cast<float>(value);
    return true;
}

bool readInt(const std::string& text, long low, long high, long& out)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Base 10 only, so "0x10" stops at the x and fails. errno catches values beyond the range of
    // long.
    if (end == text.c_str() || *end != '\0' || errno != 0 || value < low || value > high)
        return false;
    out = value;
    return true;
}

// Eight hexadecimal digits, an optional "0x" before them.
bool readColor(std::string text, uint32_t& out)
{
    // "0xFF8000C0" and "FF8000C0" both end up as the same eight digits. A bare "0x" is left as two
    // characters and fails the length test.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text = text.substr(2);
    if (text.size() != 8)
        return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    // Any character that is not a hexadecimal digit stops strtoul early and fails here.
    if (*end != '\0')
        return false;
    out = static_cast<uint32_t>(value);
    return true;
}

struct BlendName {
    const char* name;
    int32_t source;
    int32_t destination;
};

// The device's factors: 0 zero, 1 one, 2 destination colour, 4 source
// alpha, 5 inverse source alpha.
const BlendName kBlends[] = {
    {"additive", 4, 1}, {"glow", 1, 1}, {"multiply", 2, 0}, {"opaque", 1, 0}, {"alpha", 4, 5},
};

} // namespace

bool EmberEffectDescription::parse(const std::string& text)
{
    // Working on a copy means a failed line leaves *this untouched. Starting from the current
    // values lets omitted keys keep them.
    EmberEffectDescription d = *this;
    std::istringstream in(text);
    std::string line;
    bool header = false;
    std::set<std::string> seen;
    while (std::getline(in, line)) {
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        const std::vector<std::string> w = words(line);
        if (w.empty())
            continue;
        if (!header) {
            // Only the first non-empty line may be the header, and it must be exactly these two
            // words.
            if (w.size() != 2 || w[0] != "ember" || w[1] != "1")
                return false;
            header = true;
            continue;
        }
        const std::string& key = w[0];
        // A key that appears twice fails the whole parse instead of letting the later value win.
        if (!seen.insert(key).second)
            return false;
        long a = 0;
        long b = 0;
        // ok stays false for an unknown key, a wrong number of values or an unmatched name, and
        // that ends the parse.
        bool ok = false;
        if (key == "blend" && w.size() == 2) {
            for (const BlendName& blend : kBlends) {
                if (w[1] == blend.name) {
                    d.blendSource = blend.source;
                    d.blendDestination = blend.destination;
                    ok = true;
                }
            }
        } else if (key == "texture" && w.size() == 3) {
            const char* shapes[] = {"soft", "disc", "square"};
            // The shape is matched first and the size is read only after that, so an unknown shape
            // fails even with a valid size.
            for (int32_t i = 0; i < 3; ++i) {
                if (w[2] == shapes[i]) {
                    d.shape = i;
                    ok = readInt(w[1], 2, MAX_TEXTURE_SIZE, a);
                    d.textureSize = static_cast<int32_t>(a);
                }
            }
        } else if (key == "particles" && w.size() == 2) {
            ok = readInt(w[1], 1, MAX_PARTICLES, a);
            d.particles = static_cast<int32_t>(a);
        } else if (key == "lifetime" && w.size() == 2) {
            ok = readInt(w[1], 1, MAX_LIFETIME_MS, a);
            d.lifetimeMs = static_cast<uint32_t>(a);
        } else if (key == "speed" && w.size() == 3) {
            ok = readFloat(w[1], -10000.0f, 10000.0f, d.speedMin) && readFloat(w[2], -10000.0f, 10000.0f, d.speedMax);
        } else if (key == "angle" && w.size() == 3) {
            ok = readFloat(w[1], -3600.0f, 3600.0f, d.angleMin) && readFloat(w[2], -3600.0f, 3600.0f, d.angleMax);
        } else if (key == "gravity" && w.size() == 3) {
            ok = readFloat(w[1], -10000.0f, 10000.0f, d.gravityX) && readFloat(w[2], -10000.0f, 10000.0f, d.gravityY);
        } else if (key == "size" && w.size() == 3) {
            ok = readFloat(w[1], 0.0f, 1024.0f, d.sizeStart) && readFloat(w[2], 0.0f, 1024.0f, d.sizeEnd);
        } else if (key == "color" && w.size() == 3) {
            ok = readColor(w[1], d.colorStart) && readColor(w[2], d.colorEnd);
        } else if (key == "seed" && w.size() == 2) {
            // Read into a long within 0..0x7FFFFFFF, so the value fits the unsigned seed without
            // wrapping.
            ok = readInt(w[1], 0, 0x7FFFFFFFL, b);
            d.seed = static_cast<uint32_t>(b);
        }
        if (!ok)
            return false;
    }
    // Text with no header, including empty or comment-only text, is refused.
    if (!header)
        return false;
    *this = d;
    return true;
}
