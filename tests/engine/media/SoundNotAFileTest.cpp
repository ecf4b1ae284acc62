// Sounds and music whose file is a named pipe, a socket, a device or a
// folder: the failure says what stands there, once for the file however
// many resources name it, and nothing waits on a pipe.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "SoundTestSupport.h"
#include "engine/media/ResourceSection.h"
#include "engine/media/ResourceStream.h"
#include "engine/media/SoundStream.h"

namespace {

struct NotAFile {
    const char* kind;
    const char* said;
};

const NotAFile NOT_FILES[] = {
    {"pipe", "it is a named pipe, not a file"},
    {"socket", "it is a socket, not a file"},
    {"device", "it is a device, not a file"},
    {"folder", "it is a folder, not a file"},
};

// How often the text appears in the output.
std::size_t timesIn(const std::string& output, const std::string& text)
{
    std::size_t times = 0;
    for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
        ++times;
    return times;
}

class SoundNotAFileTest : public SoundEngineTest::SoundFixture {
protected:
    // The pipes among the names, for the guard that lets a reader of one go.
    std::vector<std::string> pipes;

    void place(const NotAFile& what, const std::string& name)
    {
        ASSERT_TRUE(placeNotAFile(what.kind, name)) << name;
        if (std::string(what.kind) == "pipe")
            pipes.push_back(folder / name);
    }

    // Places each kind at "<folder>/<kind>.ogg" and describes two resources
    // of the type ("<kind>a", "<kind>b") naming it.
    std::string placeEach(const std::string& type, const std::string& inFolder)
    {
        std::string described;
        for (const NotAFile& what : NOT_FILES) {
            const std::string file = inFolder + "/" + what.kind + ".ogg";
            place(what, file);
            for (const char* which : {"a", "b"})
                described += "<" + type + " id=\"" + what.kind + which + "\" file=\"" + file + "\" />";
        }
        return described;
    }

    Kb2::ResourceObject* object(const std::string& name, const std::string& section)
    {
        Kb2::ResourceSection* found = Kb2::ResourceManager::getInstance()->getSection(section);
        auto entry = found->getObjects().find(name);
        return entry == found->getObjects().end() ? nullptr : entry->second.get();
    }
};

} // namespace

// Each file is named by two sounds; a scrambled sound is read from its
// ".!" file through the whole-file loader, the others by the sound library.
TEST_F(SoundNotAFileTest, ASoundsFileThatIsNotAFileIsToldOnceWithWhatItIs)
{
    std::string sections = "<Section name=\"sounds\">" + placeEach("Sound", "sounds");
    place(NOT_FILES[0], "sounds/scrambled.ogg");
    place(NOT_FILES[0], "sounds/scrambled.ogg.!");
    sections += "<Sound id=\"scrambled\" file=\"sounds/scrambled.ogg\" archive=\"encryptfile\" />"
                "<Sound id=\"scrambled2\" file=\"sounds/scrambled.ogg\" archive=\"encryptfile\" /></Section>";
    makeSections(sections);

    CoreTest::CapturedOutput output;
    std::vector<std::string> names;
    for (const auto& entry : Kb2::ResourceManager::getInstance()->getSection("sounds")->getObjects())
        names.push_back(entry.first);
    TestSupport::runBesidePipes(pipes, [&] {
        for (const std::string& name : names)
            object(name, "sounds")->ensureLoaded();
    });

    struct Expected {
        std::string file;
        std::string said;
    };
    std::vector<Expected> expected;
    for (const NotAFile& what : NOT_FILES) {
        const bool folderThere = std::string(what.kind) == "folder";
        expected.push_back({std::string("sounds/") + what.kind + ".ogg",
                            std::string(folderThere ? "File not found. [2] (" : "Unspecified. [0] (") + what.said + ")"});
    }
    expected.push_back({"sounds/scrambled.ogg", std::string("Unspecified. [0] (") + NOT_FILES[0].said + ")"});
    for (const Expected& e : expected) {
        EXPECT_EQ(timesIn(output.debug, "\"" + e.file + "\""), 1u) << e.file << "\n" << output.debug;
        EXPECT_NE(output.debug.find("Resource \"" + e.file + "\" could not be loaded: " + e.said + " (resource"),
                  std::string::npos)
            << output.debug;
    }
    for (const std::string& name : names)
        EXPECT_EQ(object(name, "sounds")->getStatus(), name.rfind("folder", 0) == 0 ? 2 : 0) << name;
    for (const std::string& pipe : pipes)
        EXPECT_TRUE(TestSupport::isPipe(pipe)) << pipe;
}

// Each file is named by two streams and both are played: a stream loads
// when something is there and fails when the library opens it.
TEST_F(SoundNotAFileTest, AMusicFileThatIsNotAFileIsToldOnceWithWhatItIs)
{
    makeSections("<Section name=\"music\">" + placeEach("Stream", "music") + "</Section>");

    CoreTest::CapturedOutput output;
    // The path each stream is opened by.
    std::map<std::string, std::string> opened;
    TestSupport::runBesidePipes(pipes, [&] {
        for (const NotAFile& what : NOT_FILES) {
            for (const char* which : {"a", "b"}) {
                Kb2::ResourceObject* resource = object(std::string(what.kind) + which, "music");
                resource->ensureLoaded();
                if (resource->getStatus() != -1)
                    continue;
                Kb2::SoundStream* music = dynamic_cast<Kb2::ResourceStream*>(resource)->stream();
                opened[what.kind] = music->fileName;
                EXPECT_FALSE(manager->playStream(music, Kb2::SoundManager::MODE_LOOP)) << what.kind;
            }
        }
    });

    for (const NotAFile& what : NOT_FILES) {
        const std::string file = std::string("music/") + what.kind + ".ogg";
        EXPECT_EQ(timesIn(output.debug, file + "\""), 1u) << file << "\n" << output.debug;
        EXPECT_EQ(object(std::string(what.kind) + "a", "music")->getStatus(),
                  std::string(what.kind) == "folder" ? 2 : -1);
        const std::string said =
            std::string(what.kind) == "folder"
                ? "Resource \"" + file + "\" could not be loaded: File not found. [2] (" + what.said + ")"
                : "The music \"" + opened[what.kind] + "\" could not be played: " + what.said + "\n";
        EXPECT_NE(output.debug.find(said), std::string::npos) << said << "\n" << output.debug;
    }
    for (const std::string& pipe : pipes)
        EXPECT_TRUE(TestSupport::isPipe(pipe)) << pipe;
}
