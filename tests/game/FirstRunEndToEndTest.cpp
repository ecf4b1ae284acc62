// What a new user meets: the real program, headless, on copies of the
// showcase's data as they come from elsewhere (made on Windows, packed into
// the archive, damaged, missing), and the README's own recipes as written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/GameProgram.h"
#include "tests/game/Screenshot.h"
#include "tests/support/FileBytes.h"

namespace fs = std::filesystem;
using TestSupport::writeFileBytes;

namespace {

// A copy of the showcase's data at `root`, for a run to spoil.
bool copyShowcaseData(const std::string& root)
{
    std::error_code error;
    fs::copy(showcaseDataFolder(), root, fs::copy_options::recursive, error);
    EXPECT_FALSE(error) << error.message();
    return !error;
}

// The lines of the output that hold the text.
std::vector<std::string> linesWith(const std::string& output, const std::string& text)
{
    std::vector<std::string> found;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(text) != std::string::npos)
            found.push_back(line);
    }
    return found;
}

// The paths of the files below the folder, relative to it, "/" separated.
std::vector<std::string> filesBelow(const std::string& root)
{
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), root).generic_string());
    }
    return files;
}

// A name as a Windows tool might write it: capitals after "_" and at the
// start, and a capital extension ("showcase_gem.png" gives "Showcase_Gem.PNG").
std::string mixedCase(const std::string& name)
{
    std::string mixed = name;
    const size_t dot = mixed.rfind('.');
    for (size_t i = 0; i < mixed.size(); ++i) {
        const bool capital = i == 0 || mixed[i - 1] == '_' || (dot != std::string::npos && dot > 0 && i > dot);
        if (capital)
            mixed[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(mixed[i])));
    }
    return mixed;
}

// Makes the data folder look made on Windows: the descriptions name their
// files with backslashes, and every file and folder is renamed to mixed
// case (the descriptions keep their lower-case names).
void makeWindowsStyle(const std::string& root)
{
    std::vector<std::string> files = filesBelow(root);
    // Longest first, so that no path is rewritten inside a longer one.
    std::sort(files.begin(), files.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& file : files) {
        if (fs::path(file).extension() != ".xml")
            continue;
        std::string text = GameProgram::readFile(root + "/" + file);
        for (const std::string& named : files) {
            if (named.find('/') == std::string::npos)
                continue;
            std::string windows = named;
            std::replace(windows.begin(), windows.end(), '/', '\\');
            for (size_t at = text.find(named); at != std::string::npos; at = text.find(named, at + windows.size()))
                text.replace(at, named.size(), windows);
        }
        writeFileBytes(root + "/" + file, text);
    }
    // Deepest first: a folder is renamed after everything in it.
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
        return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
    });
    for (const fs::path& entry : entries)
        fs::rename(entry, entry.parent_path() / mixedCase(entry.filename().string()));
}

// Packs the data folder into its archive "data.dat" with the README's tool
// and removes every loose file the archive stands in for: what must stay on
// disk is the manifest, the sounds, the music and the effects.
bool packIntoArchive(const std::string& root, const std::string& scratch)
{
    const std::string tool = std::string(KB2_BINARY_DIR) + "/bin/archivemaker";
    const std::string archive = scratch + "/data.dat";
    const std::string command = "'" + tool + "' pack '" + root + "' '" + archive + "' >/dev/null";
    if (std::system(command.c_str()) != 0)
        return false;
    for (const std::string& file : filesBelow(root)) {
        const bool loose = file == "properties/application.xml" || file.rfind("sounds/", 0) == 0 ||
                           file.rfind("music/", 0) == 0 || file.rfind("effects/", 0) == 0;
        if (!loose)
            fs::remove(root + "/" + file);
    }
    std::error_code error;
    fs::copy_file(archive, root + "/data.dat", error);
    return !error;
}

// The share of pixels in the rectangle [x0, x1) x [y0, y1) whose colour
// differs by more than a little.
double differingShare(const Screenshot& a, const Screenshot& b, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (a.width() != b.width() || a.height() != b.height() || a.width() < x1 || a.height() < y1)
        return 1.0;
    long differing = 0;
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            const Screenshot::Rgb p = a.at(x, y);
            const Screenshot::Rgb q = b.at(x, y);
            if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 24)
                ++differing;
        }
    }
    return static_cast<double>(differing) / (static_cast<double>(x1 - x0) * (y1 - y0));
}

// Nothing went wrong that a user would see or that the output would report.
void expectACleanRun(const GameProgram::Run& run, const std::string& label)
{
    EXPECT_EQ(run.status, 0) << label << "\n" << run.output;
    for (const char* bad : {"[message box]", "could not be loaded", "Script Error", "cannot open", "cannot read",
                            "ERROR", "Error", "not understood"})
        EXPECT_EQ(run.output.find(bad), std::string::npos) << label << ": " << bad << "\n" << run.output;
}

// The first fenced block of the README that holds the text.
std::string readmeBlockWith(const std::string& text)
{
    const std::string readme = GameProgram::readFile(std::string(KB2_SOURCE_DIR) + "/README.md");
    const size_t at = readme.find(text);
    if (at == std::string::npos)
        return std::string();
    const size_t open = readme.rfind("```", at);
    const size_t begin = readme.find('\n', open);
    const size_t end = readme.find("```", at);
    if (open == std::string::npos || begin == std::string::npos || end == std::string::npos)
        return std::string();
    return readme.substr(begin + 1, end - begin - 1);
}

const char* const QUIT_SOON = "KB2_QUIT_AFTER_FRAMES=45";

// A virtual X display of its own (Xvfb, on a local socket only), 1280 x 1024
// and so larger than the game; stopped with this object. It does not reset
// when its last client leaves, so the next start never meets a server that
// is still resetting. The name is empty
// when no display could be started (Xvfb is not installed).
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        int pipe[2];
        if (::pipe(pipe) != 0)
            return;
        m_server = ::fork();
        if (m_server == 0) {
            ::close(pipe[0]);
            std::freopen("/dev/null", "w", stderr);
            std::freopen("/dev/null", "w", stdout);
            const std::string fd = std::to_string(pipe[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipe[1]);
        // The server writes its display number when it is ready; a server
        // that cannot start closes the pipe.
        std::string number;
        char c = 0;
        while (m_server > 0 && ::read(pipe[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(pipe[0]);
        // Taken only once a client can connect to its local socket.
        for (int attempt = 0; attempt < 100 && !number.empty() && m_name.empty(); ++attempt) {
            if (accepts("/tmp/.X11-unix/X" + number))
                m_name = ":" + number;
            else
                ::usleep(100 * 1000);
        }
    }
    ~VirtualDisplay()
    {
        if (m_server > 0) {
            ::kill(m_server, SIGTERM);
            ::waitpid(m_server, nullptr, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return m_name; }

private:
    static bool accepts(const std::string& socketPath)
    {
        const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (client < 0)
            return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socketPath.c_str());
        const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        ::close(client);
        return connected;
    }

    pid_t m_server = -1;
    std::string m_name;
};

} // namespace

TEST(FirstRunEndToEndTest, WindowsMadeAndArchiveOnlyCopiesShowWhatThePlainDataShows)
{
    struct Copy {
        const char* label;
        void (*prepare)(const std::string& root, const std::string& scratch);
    } copies[] = {
        {"plain", [](const std::string&, const std::string&) {}},
        {"made on Windows", [](const std::string& root, const std::string&) { makeWindowsStyle(root); }},
        {"archive only", [](const std::string& root, const std::string& scratch) {
             ASSERT_TRUE(packIntoArchive(root, scratch));
             ASSERT_TRUE(filesBelow(root + "/script").empty());
         }},
    };
    std::vector<Screenshot> shots;
    for (const Copy& copy : copies) {
        GameProgram program{GameProgram::SHOWCASE};
        ASSERT_TRUE(program.ready()) << program.program() << " is not built";
        const std::string root = program.folder() + "/game";
        ASSERT_TRUE(copyShowcaseData(root));
        copy.prepare(root, program.folder());
        ASSERT_TRUE(program.placeProgramIn(root));
        const std::string shot = program.folder() + "/last-frame.bmp";
        // Every frame counts 16 ms of the program's clock (KB2_FRAME_MS),
        // so each copy's last frame is drawn at the same time of its clock.
        GameProgram::Run run = program.run({QUIT_SOON, "KB2_FRAME_MS=16", "KB2_SCREENSHOT=" + shot});
        expectACleanRun(run, copy.label);
        shots.emplace_back(shot);
        ASSERT_EQ(shots.back().width(), 1024) << copy.label;
    }
    // The same picture, what moves with time (the turning emblem, the
    // gliding gem, the stepping sprite, the fading text) as well as the sky
    // and the panel with its buttons and their texts.
    for (size_t i = 1; i < shots.size(); ++i)
        EXPECT_EQ(differingShare(shots[0], shots[i], 0, 0, 1024, 768), 0.0) << copies[i].label;
}

TEST(FirstRunEndToEndTest, ABrokenPictureAndABrokenSoundEachGiveOneLineNamingTheFile)
{
    GameProgram program{GameProgram::SHOWCASE};
    ASSERT_TRUE(program.ready()) << program.program() << " is not built";
    const std::string root = program.folder() + "/game";
    ASSERT_TRUE(program.runOnCopyOf(showcaseDataFolder(), root));
    // A picture replaced by noise and an empty Ogg file.
    std::string noise(4096, '\0');
    uint32_t state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    writeFileBytes(root + "/images/showcase_gem.png", noise);
    writeFileBytes(root + "/sounds/click.ogg", "");

    // Long enough for the background sections to load.
    GameProgram::Run run = program.run({"KB2_QUIT_AFTER_FRAMES=240"});
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* file : {"images/showcase_gem.png", "sounds/click.ogg"}) {
        std::vector<std::string> lines = linesWith(run.output, file);
        ASSERT_EQ(lines.size(), 1u) << file << "\n" << run.output;
        EXPECT_NE(lines[0].find("could not be loaded"), std::string::npos) << lines[0];
    }
    EXPECT_NE(linesWith(run.output, "showcase_gem.png")[0].find("Invalid format"), std::string::npos);
    EXPECT_EQ(run.output.find("[message box]"), std::string::npos) << run.output;
}

TEST(FirstRunEndToEndTest, AnEmptyElementOfATypeTheProgramHasIsToldOnceWithItsIdAndFile)
{
    // An empty sprite in the first scene's components and one directly
    // under the scene. Before, the first was told as "[message box] :
    // Nothing made from Sprite: ..." (no id, ": " for the empty caption),
    // the second not at all.
    GameProgram program{GameProgram::SHOWCASE};
    ASSERT_TRUE(program.ready()) << program.program() << " is not built";
    const std::string root = program.folder() + "/game";
    ASSERT_TRUE(program.runOnCopyOf(showcaseDataFolder(), root));
    const std::string file = root + "/scenes/showcase.xml";
    std::string text = GameProgram::readFile(file);
    for (const std::pair<const char*, const char*>& insert :
         {std::make_pair("<ShowcaseScene id=\"SCENE_MEADOW\">", "<Sprite id=\"x\" />"),
          std::make_pair("<Vector id=\"scenecomponents\">", "<Sprite id=\"y\" />")}) {
        const size_t at = text.find(insert.first);
        ASSERT_NE(at, std::string::npos) << insert.first;
        text.insert(at + std::string(insert.first).size(), insert.second);
    }
    writeFileBytes(file, text);

    // Long enough for the first scene to be set up.
    GameProgram::Run run = program.run({"KB2_QUIT_AFTER_FRAMES=240"});
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> boxes = linesWith(run.output, "[message box]");
    std::sort(boxes.begin(), boxes.end());
    EXPECT_EQ(boxes, (std::vector<std::string>{"[message box] Nothing made from Sprite 'x': the element holds nothing, "
                                               "so it is read as a plain value, not as a description",
                                               "[message box] Nothing made from Sprite 'y': the element holds nothing, "
                                               "so it is read as a plain value, not as a description"}))
        << run.output;
    EXPECT_EQ(linesWith(run.output, "in the file scenes/showcase.xml").size(), 2u) << run.output;
}

TEST(FirstRunEndToEndTest, AMissingAndATruncatedManifestGiveTheirOwnMessages)
{
    {
        GameProgram program{GameProgram::SHOWCASE};
        ASSERT_TRUE(program.ready()) << program.program() << " is not built";
        const std::string root = program.folder() + "/game";
        ASSERT_TRUE(program.runOnCopyOf(showcaseDataFolder(), root));
        fs::remove(root + "/properties/application.xml");
        GameProgram::Run run = program.run({QUIT_SOON});
        EXPECT_EQ(run.status, 1) << run.output;
        // Named with every folder searched, on the debug output and in a
        // message box (written to standard error when headless).
        std::vector<std::string> lines =
            linesWith(run.output, "Couldn't find application manifest file properties/application.xml");
        ASSERT_EQ(lines.size(), 2u) << run.output;
        EXPECT_EQ(lines[0].rfind("Error: ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1].rfind("[message box] ", 0), 0u) << lines[1];
        EXPECT_EQ(linesWith(run.output, "    " + root).size(), 2u) << run.output;
        EXPECT_EQ(run.output.find("could not be read"), std::string::npos) << run.output;
    }
    {
        GameProgram program{GameProgram::SHOWCASE};
        ASSERT_TRUE(program.ready()) << program.program() << " is not built";
        const std::string root = program.folder() + "/game";
        ASSERT_TRUE(program.runOnCopyOf(showcaseDataFolder(), root));
        const std::string manifest = root + "/properties/application.xml";
        const std::string text = GameProgram::readFile(manifest);
        writeFileBytes(manifest, text.substr(0, text.size() / 2));
        GameProgram::Run run = program.run({QUIT_SOON});
        EXPECT_EQ(run.status, 1) << run.output;
        std::vector<std::string> lines =
            linesWith(run.output, "The application manifest file could not be read: " + manifest + ": ");
        ASSERT_EQ(lines.size(), 2u) << run.output;
        // The XML parser's own words and where it stopped.
        EXPECT_NE(lines[0].find("(line "), std::string::npos) << lines[0];
        EXPECT_EQ(run.output.find("Couldn't find"), std::string::npos) << run.output;
    }
}

// Spoils the member's packed bytes in the zip archive (one byte in the
// middle of its data turned over); false when the member is not found.
bool damageMember(const std::string& archive, const std::string& member)
{
    std::string bytes = GameProgram::readFile(archive);
    auto number = [&bytes](size_t at, int size) {
        uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value * 256 + static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
        return value;
    };
    for (size_t at = bytes.find("PK\x03\x04"); at != std::string::npos && at + 30 <= bytes.size();
         at = bytes.find("PK\x03\x04", at + 4)) {
        const uint32_t packed = number(at + 18, 4);
        const size_t nameLength = number(at + 26, 2);
        const size_t data = at + 30 + nameLength + number(at + 28, 2);
        if (bytes.compare(at + 30, nameLength, member) != 0 || packed < 2 || data + packed > bytes.size())
            continue;
        bytes[data + packed / 2] = static_cast<char>(~bytes[data + packed / 2]);
        writeFileBytes(archive, bytes);
        return true;
    }
    return false;
}

TEST(FirstRunEndToEndTest, DataThatLacksWhatTheStartNeedsSaysSoOnceAndTheStartFails)
{
    // Well-formed files without what the start takes from them, and a
    // damaged file in the archive: one box each, naming the file and what
    // it lacks, and the start fails. Before, the first two left a black
    // window (status 0 when the frame limit ended it), the next two showed
    // "Type not found" boxes naming nothing, and the last three said it only
    // on the debug output (the archive's member as one that "wasn't found").
    struct Case {
        const char* label;
        const char* file;
        const char* contents;
        std::string said;
    } cases[] = {
        {"a resource file without sections", "properties/resources.xml", "<root></root>",
         "The resource file 'properties/resources.xml' describes no resource section (its list \"Sections\" is "
         "missing or empty)."},
        {"a resource file with an empty list", "scenes/resources.xml", "<root><Vector id=\"Sections\"/></root>",
         "The resource file 'scenes/resources.xml' describes no resource section"},
        {"a scenes file that holds nothing", "scenes/showcase.xml", "<?xml version=\"1.0\"?>\n<root/>\n",
         "The data file 'scenes/showcase.xml' holds nothing, so the scenes 'SCENE_MEADOW' and 'SCENE_NIGHT' that the "
         "game starts with are described nowhere."},
        {"a scenes file without scenes", "scenes/showcase.xml", "<root><Node id=\"scenes\"><!-- to come --></Node></root>",
         "The data file 'scenes/showcase.xml' holds no scenes (its \"scenes\" is empty), so the scenes"},
        {"a manifest without commands", "properties/application.xml", "<root><Vector id=\"commands\"/></root>",
         "/properties/application.xml holds no commands (its list \"commands\" is missing or empty)."},
        {"texts without the title", "properties/texts.xml", nullptr,
         "The text GAME_TITLE, the game window's title, is in none of the data files"},
        {"a damaged member of the archive", "properties/texts.xml", nullptr,
         "The data file 'properties/texts.xml' could not be read: the archive 'data.dat' holds it damaged (it fails "
         "its check)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GameProgram program{GameProgram::SHOWCASE};
        ASSERT_TRUE(program.ready()) << program.program() << " is not built";
        const std::string root = program.folder() + "/game";
        ASSERT_TRUE(copyShowcaseData(root));
        const std::string file = root + "/" + c.file;
        if (c.contents) {
            writeFileBytes(file, c.contents);
        } else if (std::string(c.label).find("archive") == std::string::npos) {
            std::string text = GameProgram::readFile(file);
            const size_t at = text.find("<String id=\"GAME_TITLE\">");
            ASSERT_NE(at, std::string::npos);
            text.erase(at, text.find("</String>", at) + 9 - at);
            writeFileBytes(file, text);
        } else {
            ASSERT_TRUE(packIntoArchive(root, program.folder()));
            ASSERT_TRUE(damageMember(root + "/data.dat", c.file));
        }
        ASSERT_TRUE(program.placeProgramIn(root));
        GameProgram::Run run = program.run({QUIT_SOON});
        EXPECT_EQ(run.status, 1) << run.output;
        const std::vector<std::string> boxes = linesWith(run.output, "[message box]");
        ASSERT_EQ(boxes.size(), 1u) << run.output;
        EXPECT_EQ(boxes[0].rfind("[message box] The game cannot start: ", 0), 0u) << boxes[0];
        EXPECT_NE(boxes[0].find(c.said), std::string::npos) << boxes[0];
        for (const char* wrong : {"Type not found", "wasn't found", "No game window"})
            EXPECT_EQ(run.output.find(wrong), std::string::npos) << wrong << "\n" << run.output;
    }
}

TEST(FirstRunEndToEndTest, AnArchiveThatDoesNotOpenIsNamedOnceAndTheStartFails)
{
    // Before, every file read from it was one that "wasn't found", each on
    // a line of its own, and the box named the first text the start missed.
    struct Case {
        const char* label;
        std::string (*spoil)(const std::string& archive);
        const char* said;
    } cases[] = {
        {"not a zip archive", [](const std::string&) { return std::string(5000, 'x'); },
         "it is not a zip archive."},
        {"cut in half", [](const std::string& archive) { return archive.substr(0, archive.size() / 2); },
         "it is a zip archive that is cut short or damaged (its list of members cannot be read)."},
        {"empty", [](const std::string&) { return std::string(); }, "it is empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GameProgram program{GameProgram::SHOWCASE};
        ASSERT_TRUE(program.ready()) << program.program() << " is not built";
        const std::string root = program.folder() + "/game";
        ASSERT_TRUE(copyShowcaseData(root));
        ASSERT_TRUE(packIntoArchive(root, program.folder()));
        const std::string archive = root + "/data.dat";
        writeFileBytes(archive, c.spoil(GameProgram::readFile(archive)));
        ASSERT_TRUE(program.placeProgramIn(root));
        GameProgram::Run run = program.run({QUIT_SOON});
        EXPECT_EQ(run.status, 1) << run.output;
        const std::vector<std::string> named = linesWith(run.output, "data.dat");
        ASSERT_EQ(named.size(), 1u) << run.output;
        EXPECT_EQ(named[0], "[message box] The game cannot start: The data archive '" + archive + "' cannot be read: " +
                                c.said)
            << run.output;
        for (const char* wrong : {"wasn't found", "GAME_TITLE", "Type not found"})
            EXPECT_EQ(run.output.find(wrong), std::string::npos) << wrong << "\n" << run.output;
    }
}

TEST(FirstRunEndToEndTest, AMissingArchiveTheFilesAreReadFromIsNamedOnceAndTheStartFails)
{
    // The manifest reads every file from an archive that is not there (or
    // is a folder). Before, each file read from it was one that "wasn't
    // found", on 28 lines, and the box named the first text the start
    // missed. An archive the files are not read from by default is not
    // needed to start.
    struct Case {
        const char* label;
        const char* command;
        bool folder;
        const char* said; // null: the game starts
    } cases[] = {
        {"named, not there", "<command name=\"filearchive\" file=\"data.dat\" type=\"zip\" />", false,
         "it is not there."},
        {"named, a folder", "<command name=\"filearchive\" file=\"data.dat\" type=\"encryptzip\" />", true,
         "it is not there (a folder has its name)."},
        {"not named, read from the archive", "<command name=\"filearchive\" type=\"zip\" />", false,
         "it is not there."},
        {"not named, a folder, read from the archive", "<command name=\"filearchive\" type=\"zip\" />", true,
         "it is not there (a folder has its name)."},
        {"named, the files read from the folder", "<command name=\"filearchive\" file=\"data.dat\" />", false,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GameProgram program{GameProgram::SHOWCASE};
        ASSERT_TRUE(program.ready()) << program.program() << " is not built";
        const std::string root = program.folder() + "/game";
        ASSERT_TRUE(copyShowcaseData(root));
        const std::string manifest = root + "/properties/application.xml";
        std::string text = GameProgram::readFile(manifest);
        const std::string command = "<command name=\"filearchive\" type=\"file\" />";
        const size_t at = text.find(command);
        ASSERT_NE(at, std::string::npos);
        writeFileBytes(manifest, text.replace(at, command.size(), c.command));
        if (c.folder)
            fs::create_directories(root + "/data.dat/properties");
        ASSERT_TRUE(program.placeProgramIn(root));
        GameProgram::Run run = program.run({QUIT_SOON});
        if (!c.said) {
            expectACleanRun(run, c.label);
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.output;
        const std::vector<std::string> named = linesWith(run.output, "data.dat");
        ASSERT_EQ(named.size(), 1u) << run.output;
        EXPECT_EQ(named[0], "[message box] The game cannot start: The data archive '" + root +
                                "/data.dat' cannot be read: " + c.said)
            << run.output;
        for (const char* wrong : {"wasn't found", "GAME_TITLE", "Type not found"})
            EXPECT_EQ(run.output.find(wrong), std::string::npos) << wrong << "\n" << run.output;
    }
}

TEST(FirstRunEndToEndTest, TheReadmesRecipesRunAsWritten)
{
    // The input file example, comments and all: it plays and its "close"
    // ends the run.
    const std::string example = readmeBlockWith("0 move 512 384");
    ASSERT_NE(example.find("40 close"), std::string::npos) << example;
    {
        GameProgram program{GameProgram::SHOWCASE};
        ASSERT_TRUE(program.ready()) << program.program() << " is not built";
        ASSERT_TRUE(program.runOnCopyOf(showcaseDataFolder(), program.folder() + "/game"));
        const std::string input = program.folder() + "/input.txt";
        writeFileBytes(input, example);
        GameProgram::Run run = program.run({"KB2_INPUT_FILE=" + input});
        expectACleanRun(run, "README input example");
        EXPECT_NE(run.output.find("Selected working directory"), std::string::npos) << run.output;

        // A line the program does not understand is named with its number,
        // and the run ends at once with an error status.
        writeFileBytes(input, example + "41 jump 3\n");
        run = program.run({"KB2_INPUT_FILE=" + input});
        EXPECT_EQ(run.status, 2) << run.output;
        const size_t lines = static_cast<size_t>(std::count(example.begin(), example.end(), '\n'));
        EXPECT_NE(run.output.find("line " + std::to_string(lines + 1) + " not understood: 41 jump 3"),
                  std::string::npos)
            << run.output;
    }

    // Sound recorded with SDL2's disk driver lands where the next command
    // of the recipe looks for it: in the folder the program was started in.
    const std::string recording = readmeBlockWith("SDL_AUDIODRIVER=disk");
    ASSERT_NE(recording.find("SDL_DISKAUDIOFILE=out.raw"), std::string::npos) << recording;
    ASSERT_NE(recording.find(" out.raw out.wav"), std::string::npos) << recording;
    {
        GameProgram program{GameProgram::SHOWCASE};
        ASSERT_TRUE(program.ready()) << program.program() << " is not built";
        ASSERT_TRUE(program.runOnCopyOf(showcaseDataFolder(), program.folder() + "/game"));
        const std::string start = program.folder() + "/start";
        fs::create_directories(start);
        program.setStartFolder(start);
        GameProgram::Run run = program.run({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=out.raw", QUIT_SOON});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(fs::exists(start + "/out.raw")) << run.output;
        EXPECT_GT(fs::exists(start + "/out.raw") ? fs::file_size(start + "/out.raw") : 0u, 0u);
        EXPECT_FALSE(fs::exists(program.folder() + "/game/out.raw"));
    }
}

TEST(FirstRunEndToEndTest, FullScreenAtFirstStartEscapeLeavesItAndMaximisingComesBack)
{
    GameProgram program{GameProgram::SHOWCASE};
    ASSERT_TRUE(program.ready()) << program.program() << " is not built";
    ASSERT_TRUE(program.runOnCopyOf(showcaseDataFolder(), program.folder() + "/game"));
    const std::string input = program.folder() + "/input.txt";
    // The headless display is as large as the game (1024 x 768), so every
    // start here is full screen whatever the setting says; what the player
    // does in a run is kept as the setting.
    struct Step {
        const char* label;
        const char* events;
        const char* stored; // the full-screen setting after the run
    } steps[] = {
        {"first start", "20 close\n", "fullscreen=sz:true"},
        {"Escape", "5 key Escape\n20 close\n", "fullscreen=sz:false"},
        {"Escape, then maximise", "5 key Escape\n10 maximize\n20 close\n", "fullscreen=sz:true"},
    };
    for (const Step& step : steps) {
        writeFileBytes(input, step.events);
        GameProgram::Run run = program.run({"KB2_INPUT_FILE=" + input});
        EXPECT_EQ(run.status, 0) << step.label << "\n" << run.output;
        EXPECT_NE(program.registryText().find(step.stored), std::string::npos)
            << step.label << "\n" << program.registryText();
    }
}

TEST(FirstRunEndToEndTest, UnderADisplayTheWindowIsKeptForTheNextStartAndNothingOfOursLeaks)
{
    VirtualDisplay display;
    if (display.name().empty())
        GTEST_SKIP() << "no virtual display could be started (tools/install-deps installs Xvfb)";
    GameProgram program{GameProgram::SHOWCASE};
    ASSERT_TRUE(program.ready()) << program.program() << " is not built";
    ASSERT_TRUE(program.runOnCopyOf(showcaseDataFolder(), program.folder() + "/game"));
    const std::string input = program.folder() + "/input.txt";
    // A window system and a screen larger than the game: the setting
    // decides. Leaks inside system libraries (D-Bus, the GL driver) are
    // suppressed as tools/test does; any other leak fails the run.
    const std::vector<std::string> underTheDisplay = {
        "KB2_HEADLESS=0", "SDL_VIDEODRIVER=x11", "DISPLAY=" + display.name(), "KB2_INPUT_FILE=" + input,
        "LSAN_OPTIONS=suppressions=" + std::string(KB2_SOURCE_DIR) + "/tools/lsan.supp"};
    struct Step {
        const char* label;
        const char* events;
        const char* stored; // the full-screen setting after the run
    } steps[] = {
        {"first start", "20 close\n", "fullscreen=sz:true"},
        {"Escape", "5 key Escape\n20 close\n", "fullscreen=sz:false"},
        {"the next start keeps the window", "20 close\n", "fullscreen=sz:false"},
        {"maximise", "5 maximize\n20 close\n", "fullscreen=sz:true"},
    };
    for (const Step& step : steps) {
        writeFileBytes(input, step.events);
        GameProgram::Run run = program.run(underTheDisplay);
        EXPECT_EQ(run.status, 0) << step.label << "\n" << run.output;
        EXPECT_EQ(run.output.find("LeakSanitizer"), std::string::npos) << step.label << "\n" << run.output;
        EXPECT_NE(program.registryText().find(step.stored), std::string::npos)
            << step.label << "\n" << program.registryText();
    }
}
