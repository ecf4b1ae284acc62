// Runs the real program headless on the showcase's data folder and measures
// its layout on the ink of the last frame: the widgets dialog's body hides
// what lies behind it and the text on it is dark, the text field's caret
// stands just after the typed text and inside the field, the radio switches
// stand evenly after their captions, captions sit in the middle of their
// buttons, the night's title in the middle of the window and of the buttons
// below it, and every line of a tooltip in the middle of its box. Frames
// come every 16 ms of game time (KB2_FRAME_MS), so the caret's blink is at
// the same phase in every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/GameProgram.h"
#include "tests/game/Screenshot.h"

namespace {

// True when the pixel is within a few levels of the colour (0xRRGGBB).
bool near(const Screenshot::Rgb& c, uint32_t colour, int tolerance = 8)
{
    return std::abs(c.r - static_cast<int>(colour >> 16)) <= tolerance &&
           std::abs(c.g - static_cast<int>(colour >> 8 & 0xFF)) <= tolerance &&
           std::abs(c.b - static_cast<int>(colour & 0xFF)) <= tolerance;
}

using Pixel = std::function<bool(const Screenshot::Rgb&)>;

// The columns of [x0, x1) x [y0, y1) that hold a matching pixel, gathered
// into runs of columns no further apart than the gap.
std::vector<std::pair<int, int>> inkRuns(const Screenshot& frame, int x0, int y0, int x1, int y1, const Pixel& ink,
                                         int gap = 1)
{
    std::vector<std::pair<int, int>> runs;
    for (int x = x0; x < x1; ++x) {
        bool found = false;
        for (int y = y0; y < y1 && !found; ++y)
            found = ink(frame.at(x, y));
        if (!found)
            continue;
        if (!runs.empty() && x - runs.back().second <= gap)
            runs.back().second = x;
        else
            runs.emplace_back(x, x);
    }
    return runs;
}

// The leftmost and rightmost column of the ink in the rectangle.
std::pair<int, int> inkSpan(const Screenshot& frame, int x0, int y0, int x1, int y1, const Pixel& ink)
{
    auto runs = inkRuns(frame, x0, y0, x1, y1, ink, x1 - x0);
    return runs.empty() ? std::make_pair(-1, -1) : runs.front();
}

double middle(const std::pair<int, int>& span)
{
    return (span.first + span.second) / 2.0;
}

const uint32_t kButtonBorder = 0x284E1C;

// The outer border of the 150 x 40 button whose picture starts at x, as
// drawn in its middle row.
std::pair<int, int> buttonSpan(const Screenshot& frame, int x, int y)
{
    return inkSpan(frame, x, y + 20, x + 150, y + 21,
                   [](const Screenshot::Rgb& c) { return near(c, kButtonBorder, 2); });
}

// The white letters of the caption on the button at (x, y), against the
// middle of the button.
void expectCaptionCentred(const Screenshot& frame, const char* name, int x, int y)
{
    const std::pair<int, int> button = buttonSpan(frame, x, y);
    const std::pair<int, int> caption = inkSpan(frame, button.first + 4, y + 4, button.second - 3, y + 36,
                                                [](const Screenshot::Rgb& c) { return std::min({c.r, c.g, c.b}) >= 235; });
    ASSERT_GE(caption.first, 0) << name;
    EXPECT_NEAR(middle(caption), middle(button), 1.0)
        << name << ": caption " << caption.first << ".." << caption.second << ", button " << button.first << ".."
        << button.second;
}

GameProgram::Run play(GameProgram& program, const std::string& name, const std::string& input)
{
    const std::string shot = program.folder() + "/" + name + ".bmp";
    // The guard only stops a run that never ends; the other end-to-end
    // tests give theirs as long.
    return program.play(name, input, {"KB2_SCREENSHOT=" + shot, "KB2_FRAME_MS=16"}, std::chrono::minutes(10));
}

TEST(ShowcaseLayoutEndToEndTest, TheWidgetsDialogItsFieldAndItsSwitches)
{
    GameProgram program{GameProgram::SHOWCASE};
    ASSERT_TRUE(program.ready()) << program.program() << " is not built";
    // The Widgets button opens the dialog at (252, 154), over the panel's
    // Night button; the field at (392, 326), 300 x 36, is clicked and typed
    // into, and the pointer left aside.
    GameProgram::Run run = play(program, "widgets",
                                "5 move 600 300\n"
                                "10 click left 316 150\n"
                                "40 click left 450 344\n"
                                "45 text Hello world\n"
                                "60 move 900 700\n"
                                "100 close\n");
    ASSERT_EQ(run.status, 0) << run.output;
    Screenshot frame(program.folder() + "/widgets.bmp");
    ASSERT_EQ(frame.width(), 1024) << run.output;

    // The dialog's body below "Colour", where the Night button lies behind
    // it: only the body's colour.
    const uint32_t body = 0xFAEECE;
    int shown = 0;
    for (int y = 242; y < 268; ++y)
        for (int x = 262; x < 392; ++x)
            shown += near(frame.at(x, y), body, 2) ? 0 : 1;
    EXPECT_EQ(shown, 0) << "pixels of what lies behind the dialog";

    // The caret (its own dark grey) in the gap after the letters, 1 to 3
    // pixels after them (where the next letter would start), clear of the
    // field's frame (2 pixels at its top and bottom).
    const int fx = 392, fy = 326;
    const Pixel caretInk = [](const Screenshot::Rgb& c) { return near(c, 0x1E1E1E, 2); };
    const std::pair<int, int> caret = inkSpan(frame, fx, fy, fx + 300, fy + 36, caretInk);
    ASSERT_GE(caret.first, 0) << "no caret shown";
    const std::pair<int, int> letters = inkSpan(frame, fx + 3, fy + 3, fx + 297, fy + 33, [](const Screenshot::Rgb& c) {
        return c.r + c.g + c.b < 300 && !near(c, 0x1E1E1E, 2);
    });
    const int gap = caret.first - letters.second - 1;
    EXPECT_GE(gap, 1) << "caret at " << caret.first << ", letters end at " << letters.second;
    EXPECT_LE(gap, 3) << "caret at " << caret.first << ", letters end at " << letters.second;
    int caretTop = fy + 36, caretBottom = fy;
    for (int y = fy; y < fy + 36; ++y) {
        if (caretInk(frame.at(caret.first, y))) {
            caretTop = std::min(caretTop, y);
            caretBottom = std::max(caretBottom, y);
        }
    }
    EXPECT_GE(caretTop, fy + 3);
    EXPECT_LE(caretBottom, fy + 32) << "the caret runs onto the field's frame";

    // The radio row: each caption ends as far before the next circle as the
    // one before it.
    const Pixel ring = [](const Screenshot::Rgb& c) { return near(c, 0x6E481E, 2); };
    const Pixel letter = [](const Screenshot::Rgb& c) {
        return near(c, 0xD03030, 12) || near(c, 0x30A030, 12) || near(c, 0x3050D0, 12);
    };
    const auto circles = inkRuns(frame, 390, 210, 770, 242, ring, 30);
    const auto captions = inkRuns(frame, 390, 210, 770, 242, letter, 12);
    ASSERT_EQ(circles.size(), 3u);
    ASSERT_EQ(captions.size(), 3u);
    const int redToGreen = circles[1].first - captions[0].second;
    const int greenToBlue = circles[2].first - captions[1].second;
    EXPECT_NEAR(redToGreen, greenToBlue, 1);

    expectCaptionCentred(frame, "About", 88, 130);
    expectCaptionCentred(frame, "Close", 437, 556);

    // The text on the cream body is dark, as the field's and the tooltips'
    // are: the captions before the widgets ("Colour", "Slider", "Name") and
    // the first words of the styled text's lines ("Colour:", "Slider:",
    // "Name:") have dark letters and no white ones.
    const Pixel whiteInk = [](const Screenshot::Rgb& c) { return std::min({c.r, c.g, c.b}) >= 235; };
    const Pixel darkInk = [](const Screenshot::Rgb& c) { return near(c, 0x402810, 24); };
    const struct {
        const char* name;
        int x0, y0, x1, y1;
    } texts[] = {{"captions", 262, 206, 390, 370}, {"styled text", 262, 386, 350, 470}};
    for (const auto& t : texts) {
        int white = 0, dark = 0;
        for (int y = t.y0; y < t.y1; ++y)
            for (int x = t.x0; x < t.x1; ++x) {
                white += whiteInk(frame.at(x, y)) ? 1 : 0;
                dark += darkInk(frame.at(x, y)) ? 1 : 0;
            }
        EXPECT_EQ(white, 0) << t.name << ": white letters on the cream body";
        EXPECT_GT(dark, 300) << t.name << ": dark letters";
    }
}

TEST(ShowcaseLayoutEndToEndTest, TheNightsTitleButtonsAndTooltip)
{
    GameProgram program{GameProgram::SHOWCASE};
    ASSERT_TRUE(program.ready()) << program.program() << " is not built";
    // The Night button leads there through a cross-fade; the pointer then
    // rests on the Meadow button (357, 660) until its tooltip of two lines
    // shows.
    GameProgram::Run run = play(program, "night",
                                "5 move 600 300\n"
                                "10 click left 316 246\n"
                                "150 move 430 680\n"
                                "230 close\n");
    ASSERT_EQ(run.status, 0) << run.output;
    Screenshot frame(program.folder() + "/night.bmp");
    ASSERT_EQ(frame.width(), 1024) << run.output;

    const Pixel white = [](const Screenshot::Rgb& c) { return std::min({c.r, c.g, c.b}) >= 235; };
    const std::pair<int, int> title = inkSpan(frame, 300, 290, 740, 340, white);
    ASSERT_GE(title.first, 0) << "no title";
    const std::pair<int, int> buttons(buttonSpan(frame, 357, 660).first, buttonSpan(frame, 517, 660).second);
    EXPECT_NEAR(middle(title), 511.5, 1.0) << "the window's middle";
    EXPECT_NEAR(middle(title), middle(buttons), 1.0) << "the buttons' middle";
    expectCaptionCentred(frame, "Meadow", 357, 660);
    expectCaptionCentred(frame, "About", 517, 660);

    // The tooltip's box (its border colour) and the dark letters of each of
    // its lines.
    const Pixel edge = [](const Screenshot::Rgb& c) { return near(c, 0x784820, 2); };
    const std::pair<int, int> box = inkSpan(frame, 0, 680, 1024, 768, edge);
    ASSERT_GE(box.first, 0) << "no tooltip";
    int top = 768, bottom = 0;
    for (int y = 680; y < 768; ++y) {
        if (edge(frame.at(box.first, y))) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    const Pixel dark = [](const Screenshot::Rgb& c) { return near(c, 0x402810, 40); };
    std::vector<std::pair<int, int>> lines;
    for (int y = top + 1; y < bottom; ++y) {
        if (inkSpan(frame, box.first + 1, y, box.second, y + 1, dark).first < 0)
            continue;
        if (!lines.empty() && y - lines.back().second <= 3)
            lines.back().second = y;
        else
            lines.emplace_back(y, y);
    }
    ASSERT_EQ(lines.size(), 2u) << "the tooltip's lines";
    const double first = middle(inkSpan(frame, box.first + 1, lines[0].first, box.second, lines[0].second + 1, dark));
    const double second = middle(inkSpan(frame, box.first + 1, lines[1].first, box.second, lines[1].second + 1, dark));
    EXPECT_NEAR(first, second, 1.0) << "both lines about one middle";
}

} // namespace
