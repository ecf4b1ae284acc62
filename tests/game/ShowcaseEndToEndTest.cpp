// Runs the real program headless on the repository's data/ folder, drags the
// showcase's panel across the first scene with the mouse and checks the last
// frame: the scene shown at the end and where the panel ended up.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "tests/game/GameProgram.h"

namespace {

// A 32-bit Windows bitmap as the program writes its screenshot.
class Screenshot {
public:
    explicit Screenshot(const std::string& path) : m_bytes(GameProgram::readFile(path))
    {
        if (m_bytes.size() < 54 || m_bytes[0] != 'B' || m_bytes[1] != 'M')
            return;
        m_offset = read32(10);
        m_width = static_cast<int32_t>(read32(18));
        m_height = static_cast<int32_t>(read32(22));
        m_bottomUp = m_height > 0;
        m_height = std::abs(m_height);
        const uint32_t bits = read32(28) & 0xFFFF;
        if (bits != 32 || m_offset + static_cast<size_t>(m_width) * m_height * 4 > m_bytes.size())
            m_width = m_height = 0;
    }

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }

    struct Rgb {
        int r, g, b;
    };
    Rgb at(int32_t x, int32_t y) const
    {
        const int32_t row = m_bottomUp ? m_height - 1 - y : y;
        const size_t i = m_offset + (static_cast<size_t>(row) * m_width + x) * 4;
        return Rgb{byte(i + 2), byte(i + 1), byte(i)};
    }

    // Distinct colours on a coarse grid: a blank frame has one.
    size_t colourCount() const
    {
        std::set<int> colours;
        for (int32_t y = 0; y < m_height; y += 8) {
            for (int32_t x = 0; x < m_width; x += 8) {
                Rgb c = at(x, y);
                colours.insert(c.r << 16 | c.g << 8 | c.b);
            }
        }
        return colours.size();
    }

private:
    int byte(size_t i) const { return static_cast<unsigned char>(m_bytes[i]); }
    uint32_t read32(size_t i) const
    {
        return static_cast<uint32_t>(byte(i)) | static_cast<uint32_t>(byte(i + 1)) << 8 |
               static_cast<uint32_t>(byte(i + 2)) << 16 | static_cast<uint32_t>(byte(i + 3)) << 24;
    }

    std::string m_bytes;
    size_t m_offset = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_bottomUp = true;
};

// The meadow's sky is blue over green hills; the night's sky is dark.
bool isDaySky(const Screenshot::Rgb& c)
{
    return c.b > 200 && c.r < 140 && c.g > 120;
}

// The panel's cream body.
bool isPanel(const Screenshot::Rgb& c)
{
    return c.r > 230 && c.g > 220 && c.b > 180 && c.b < 225;
}

TEST(ShowcaseEndToEndTest, TheFirstSceneShowsAndItsPanelFollowsTheMouse)
{
    GameProgram program;
    ASSERT_TRUE(program.ready()) << program.program() << " is not built";
    const std::string input = program.folder() + "/drag.txt";
    const std::string shot = program.folder() + "/last-frame.bmp";
    // The panel lies at (80, 80) with its 320 x 200 picture: pressed on its
    // body, moved in steps and released 200 pixels right and 150 down.
    std::ofstream(input) << "5 move 200 200\n"
                            "10 down left 200 200\n"
                            "12 move 210 205\n"
                            "14 move 300 280\n"
                            "16 move 400 350\n"
                            "18 up left 400 350\n"
                            "22 click left 900 700\n"
                            "40 close\n";
    GameProgram::Run result = program.run({"KB2_INPUT_FILE=" + input, "KB2_SCREENSHOT=" + shot});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Type not found"), std::string::npos) << result.output;

    Screenshot frame(shot);
    ASSERT_EQ(frame.width(), 1024) << result.output;
    ASSERT_EQ(frame.height(), 768);
    EXPECT_GT(frame.colourCount(), 20u) << "the last frame is not blank";

    // The meadow is the scene shown at the end: day sky above, hills below.
    EXPECT_TRUE(isDaySky(frame.at(20, 20)));
    Screenshot::Rgb hill = frame.at(20, 740);
    EXPECT_TRUE(hill.g > 120 && hill.r < 90 && hill.b < 90) << hill.r << "," << hill.g << "," << hill.b;

    // The panel moved from (80, 80) to (280, 230): sky where it was, its body
    // where it went.
    EXPECT_TRUE(isDaySky(frame.at(150, 200)));
    EXPECT_TRUE(isPanel(frame.at(440, 350)));
    EXPECT_TRUE(isPanel(frame.at(300, 400)));
    EXPECT_FALSE(isPanel(frame.at(610, 350)));
}

} // namespace
