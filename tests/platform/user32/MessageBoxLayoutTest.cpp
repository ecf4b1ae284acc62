#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/user32/MessageBoxLayout.h"
#include "platform/user32/user32.h"

namespace {

// Long messages of the kind the game shows when saved data or the start
// fails: long paths, several paragraphs, an indented list of folders,
// characters beyond ASCII, and a path longer than any line.
const std::string kSaveFolder = "/home/a-player-with-a-long-name/.local/share/Brackwater/Games/Vellumore5";
const std::string kMessages[] = {
    "The file '" + kSaveFolder + "/players/scores.xml.!' could not be read: Error reading end tag. (line 1, column 17), "
    "and it could not be set aside (Permission denied). It is left as it is, and what it holds is not saved again "
    "until it is moved away.",
    "The file '" + kSaveFolder + "/players/players.plrs.!' could not be read: it is of version '2', and this game "
    "reads version '1'; the 2 players whose own files are there are listed again. It was kept as '" + kSaveFolder +
    "/players/players.plrs.!.damaged', and a new one is started.",
    "The application manifest file /opt/games/vellumore-the-fifth/data/properties/application.xml holds no "
    "commands (its list \"commands\" is missing or empty).",
    "Couldn't find application manifest file properties/application.xml in the folders\n    /opt/games/bin\n    "
    "/opt/games/data\r\n    /opt/data",
    "Die Datei \xE2\x80\x9E" "Spielst\xC3\xA4nde\xE2\x80\x9C konnte nicht gelesen werden; \xC3\xBC\xC3\xB6\xC3\xA4 "
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE5\xAD\x97 werden gez\xC3\xA4hlt, nicht ihre Bytes.",
    "The data archive '/" + std::string(300, 'x') + "/data.dat' cannot be read.",
    "The file '" + kSaveFolder + "/players/scores.xml.!' could not be saved (Read-only file system). What changed "
    "since it was last saved is lost. The game can save it again once '" + kSaveFolder + "/players' is a folder you "
    "may write to.",
};

size_t characters(const std::string& text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
    }));
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string withoutSpace(const std::string& text)
{
    std::string kept;
    for (char c : text) {
        if (c != ' ' && c != '\n' && c != '\r')
            kept += c;
    }
    return kept;
}

size_t firstWordLength(const std::string& line)
{
    const size_t start = line.find_first_not_of(' ');
    const size_t end = line.find(' ', start);
    return characters(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

size_t wordsIn(const std::string& text)
{
    std::istringstream in(text);
    size_t words = 0;
    for (std::string word; in >> word;)
        ++words;
    return words;
}

size_t lastWordLength(const std::string& text)
{
    const size_t end = text.find_last_not_of(' ') + 1;
    const size_t space = text.rfind(' ', end - 1);
    return characters(text.substr(space == std::string::npos ? 0 : space + 1, end));
}

// A wrapped line of a paragraph: as shown, without its indentation, and
// whether it ended at a space.
struct Placed {
    std::string line;
    std::string body;
    bool atSpace;
};

// A line ends at a space only when the next word would not have fitted on
// it, but for the line before the last, which gives its last word to the
// last line's only one when the greedy wrap would leave that alone. The
// last line holds a single word only when the word above could not join
// it: the line above holds no other, or the two do not fit on a line.
void expectParagraphBreaks(const std::vector<Placed>& lines, size_t columns)
{
    const size_t n = lines.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        if (!lines[i].atSpace)
            continue;
        const size_t fitted = characters(lines[i].line) + 1 + firstWordLength(lines[i + 1].line);
        if (fitted > columns)
            continue;
        EXPECT_EQ(i + 2, n) << lines[i].line;
        EXPECT_EQ(2u, wordsIn(lines[i + 1].body)) << lines[i + 1].line;
        EXPECT_GT(characters(lines[i].line) + 1 + characters(lines[i + 1].body), columns) << lines[i].line;
    }
    if (n < 2 || !lines[n - 2].atSpace || wordsIn(lines[n - 1].body) != 1)
        return;
    const Placed& above = lines[n - 2];
    const Placed& last = lines[n - 1];
    const size_t indent = last.line.size() - last.body.size();
    EXPECT_TRUE(wordsIn(above.body) == 1 || indent + lastWordLength(above.body) + 1 + characters(last.body) > columns)
        << last.line;
}

// Every line fits; nothing but spaces is lost or moved; a line is cut only
// at a space, after a path separator or where it is full; and the breaks
// at spaces are as expectParagraphBreaks says.
void expectWrapped(const std::string& text, int screenWidth)
{
    const int columns = kb2layer::messageBoxColumns(screenWidth);
    const std::string wrapped = kb2layer::wrapMessageBoxText(text, columns);
    SCOPED_TRACE(wrapped);
    EXPECT_LE(columns * kb2layer::kMessageBoxCharWidth, screenWidth * 5 / 8);
    EXPECT_GT((columns + 1) * kb2layer::kMessageBoxCharWidth, screenWidth * 5 / 8);
    EXPECT_EQ(withoutSpace(wrapped), withoutSpace(text));
    EXPECT_EQ(wrapped.find('\r'), std::string::npos);

    const std::vector<std::string> lines = linesOf(wrapped);
    const std::vector<std::string> paragraphs = linesOf(text);
    size_t paragraph = 0;
    size_t at = 0; // where the line's text starts in the paragraph
    std::vector<Placed> placed;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        ASSERT_LT(paragraph, paragraphs.size());
        std::string source = paragraphs[paragraph];
        if (!source.empty() && source.back() == '\r')
            source.pop_back();
        EXPECT_LE(characters(line), static_cast<size_t>(columns)) << line;
        const std::string body = line.substr(line.find_first_not_of(' '));
        // The paragraph's own indentation begins each of its lines.
        EXPECT_EQ(line.size() - body.size(), source.find_first_not_of(' ')) << line;
        at = source.find_first_not_of(' ', at);
        ASSERT_EQ(source.compare(at, body.size(), body), 0) << line;
        at += body.size();
        const bool paragraphEnds = at >= source.size();
        if (!paragraphEnds && source[at] != ' ') {
            const char last = body.back();
            EXPECT_TRUE(last == '/' || last == '\\' || characters(line) == static_cast<size_t>(columns)) << line;
        }
        placed.push_back({line, body, !paragraphEnds && source[at] == ' '});
        if (paragraphEnds) {
            expectParagraphBreaks(placed, static_cast<size_t>(columns));
            placed.clear();
            ++paragraph;
            at = 0;
        }
    }
    EXPECT_EQ(paragraph, paragraphs.size());
}

TEST(MessageBoxLayout, LongMessagesWrapAtWordsToFiveEighthsOfTheScreen)
{
    for (int screenWidth : {1280, 1024, 800, 640, 320}) {
        for (const std::string& text : kMessages) {
            SCOPED_TRACE(std::to_string(screenWidth) + ": " + text);
            expectWrapped(text, screenWidth);
        }
    }
    // A screen that could not be asked counts as 800 pixels wide.
    EXPECT_EQ(kb2layer::messageBoxColumns(0), kb2layer::messageBoxColumns(800));
    // Short texts and a line's own breaks stay as they are.
    EXPECT_EQ(kb2layer::wrapMessageBoxText("Type not found: x", 100), "Type not found: x");
    EXPECT_EQ(kb2layer::wrapMessageBoxText("one\ntwo\n\nthree", 100), "one\ntwo\n\nthree");
    EXPECT_EQ(kb2layer::wrapMessageBoxText("a/bc/defg/h", 6), "a/bc/\ndefg/h");
    EXPECT_EQ(kb2layer::wrapMessageBoxText("abcdefgh", 3), "abc\ndef\ngh");
}

TEST(MessageBoxLayout, NoWordStandsAloneOnALastLineThatTheWordBeforeCanJoin)
{
    // Before, the last word of a sentence often stood alone under a long
    // path ("to." on a line of its own).
    const struct {
        const char* text;
        int columns;
        const char* shown;
    } cases[] = {
        {"aaa bbb ccc", 8, "aaa\nbbb ccc"},
        {"aaa bbb ccc dd", 12, "aaa bbb\nccc dd"},
        {"  aa bb cc", 7, "  aa\n  bb cc"},
        {"one two\nthree four five", 10, "one two\nthree\nfour five"},
        // The two would not fit on a line, or no word would stay above.
        {"aaa bbb  ccc", 7, "aaa bbb\nccc"},
        {"aaaaaa bbb", 7, "aaaaaa\nbbb"},
        {"aaa bbbbb ccccc", 9, "aaa bbbbb\nccccc"},
        // A cut word's end is not a word of its own.
        {"see /a/long/path/name", 12, "see /a/long/\npath/name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.shown, kb2layer::wrapMessageBoxText(c.text, c.columns));
    }
}

// The box's text reaches the screen wrapped for the screen's width, while
// the hook that reads messages (and standard error) get it as it was given.
TEST(MessageBoxLayout, MessageBoxWShowsTheWrappedText)
{
    struct Shown {
        std::string text, caption;
        int screenWidth = -1;
    } shown;
    setenv("KB2_HEADLESS", "1", 1);
    Kb2MessageBoxDisplayHook previous = Kb2SetMessageBoxDisplayHook(
        [](const char* text, const char* caption, UINT, int screenWidth, void* context) {
            auto* s = static_cast<Shown*>(context);
            s->text = text;
            s->caption = caption;
            s->screenWidth = screenWidth;
            return IDYES;
        },
        &shown);
    const std::string& text = kMessages[0];
    EXPECT_EQ(MessageBoxA(nullptr, text.c_str(), "Saved data", MB_YESNO), IDYES);
    EXPECT_EQ(shown.caption, "Saved data");
    EXPECT_GT(shown.screenWidth, 0);
    EXPECT_EQ(shown.text, kb2layer::wrapMessageBoxText(text, kb2layer::messageBoxColumns(shown.screenWidth)));
    EXPECT_GT(linesOf(shown.text).size(), 1u);

    std::string read;
    Kb2MessageBoxHook reader = Kb2SetMessageBoxHook(
        [](const char* given, const char*, UINT, void* context) {
            *static_cast<std::string*>(context) = given;
            return IDOK;
        },
        &read);
    shown.text.clear();
    EXPECT_EQ(MessageBoxA(nullptr, text.c_str(), "Saved data", MB_OK), IDOK);
    EXPECT_EQ(read, text);
    EXPECT_TRUE(shown.text.empty());
    Kb2SetMessageBoxHook(reader, nullptr);
    Kb2SetMessageBoxDisplayHook(previous, nullptr);

    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, text.c_str(), "Saved data", MB_OK), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[message box] Saved data: " + text + "\n");
    // With an empty caption nothing stands before the text (before: ": ").
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "Type not found: Sprit", "", MB_OK), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[message box] Type not found: Sprit\n");
}

} // namespace
