/*
 * Checks where HighScoreTable puts new entries and how it caps them, how HighScoreEntry compares
 * and reads its two XML forms, and how HighScoreManager keeps tables in a scrambled scores file in
 * the players folder. The manager tests end and recreate the singleton with restart() to act out a
 * new run, and read or write the file through a PropertyStore set to LOAD_SCRAMBLED. Message-box
 * texts collect in boxes, and some tests also collect debug output. Many cases put something other
 * than a good file in the file's place: a damaged or foreign file, a pipe, a folder, a link or a
 * read-only folder. They then check what the user is told, and that the old bytes are kept or left
 * untouched.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/HighScoreEntry.h"
#include "engine/app/HighScoreManager.h"
#include "engine/app/HighScoreTable.h"
#include "engine/app/Random.h"
#include "engine/core/ApplicationGlobals.h"
#include "engine/core/FileArchive.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/Scrambling.h"
#include "platform/kernel32/kernel32.h"
#include "platform/user32/user32.h"
#include "tests/engine/app/ServicesTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PipeGuard.h"
#include "tests/support/TempFolder.h"

namespace {

using Kb2::HighScoreEntry;
using Kb2::HighScoreManager;
using Kb2::HighScoreTable;
using Kb2::SmartPtr;

// Builds an entry on the heap and hands it straight to SmartPtr, so the caller never holds a raw
// pointer.
SmartPtr<HighScoreEntry> entry(const std::string& name, int32_t score)
{
    SmartPtr<HighScoreEntry> made(new HighScoreEntry(name));
    made->setScore(score);
    return made;
}

// Names in table order, top first, for comparing against a whole expected list.
std::vector<std::string> namesOf(const HighScoreTable& table)
{
    std::vector<std::string> names;
    for (const SmartPtr<HighScoreEntry>& e : table.getEntries())
        names.push_back(e->getName());
    return names;
}

// Wraps the XML in a root so a lone element parses as a document, and returns its first child. If
// nothing was parsed, it returns an empty node, so callers always get an object.
SmartPtr<Kb2::PropertyNode> parseNode(const std::string& xml)
{
    SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
    EXPECT_TRUE(store->parse("<root>" + xml + "</root>"));
    return store->getChildren().empty() ? SmartPtr<Kb2::PropertyNode>(new Kb2::PropertyNode("", ""))
                                        : SmartPtr<Kb2::PropertyNode>(
                                              static_cast<Kb2::PropertyNode*>(store->getChildren()[0].get()));
}

TEST(HighScoreTableTest, NewEntriesGoAboveTheFirstEntryTheyReach)
{
    struct Case {
        int32_t maxEntries;
        int32_t score;
        int32_t index;
        std::vector<std::string> after;
    };
    // The table holds a=30, b=20, c=10; the new entry is "n".
    const Case cases[] = {
        {3, 25, 1, {"a", "n", "b"}},      // better than the last: the last falls out
        {3, 10, 2, {"a", "b", "n"}},      // equal to the last: above it, the old last out
        {3, 20, 1, {"a", "n", "b"}},      // ties go above
        {3, 5, -1, {"a", "b", "c"}},      // below a full table: dropped
        {3, 99, 0, {"n", "a", "b"}},
        {0, 5, 3, {"a", "b", "c", "n"}},  // no limit
        {4, 5, 3, {"a", "b", "c", "n"}},  // room left at the end
        {-1, 5, 3, {"a", "b", "c", "n"}},
    };
    // Each case builds a fresh table of a=30, b=20, c=10. For example, with a limit of 3 and a
    // score of 25, the first entry "n" reaches is b (20), so it takes index 1 and c drops off the
    // end.
    for (const Case& c : cases) {
        HighScoreTable table(c.maxEntries);
        table.addEntry(entry("a", 30));
        table.addEntry(entry("b", 20));
        table.addEntry(entry("c", 10));
        EXPECT_EQ(c.index, table.addEntry(entry("n", c.score))) << c.maxEntries << "/" << c.score;
        // getLastScore reports the index of the latest addEntry, including -1 for a dropped entry.
        EXPECT_EQ(c.index, table.getLastScore());
        EXPECT_EQ(c.after, namesOf(table)) << c.maxEntries << "/" << c.score;
    }
}

TEST(HighScoreTableTest, ComparisonsUsePlacesWhenGivenAndKeepTheirSignAtTheExtremes)
{
    // INT_MIN against INT_MAX checks that compare keeps the right sign even when the difference of
    // the scores does not fit in an int32_t.
    SmartPtr<HighScoreEntry> low = entry("low", INT_MIN);
    SmartPtr<HighScoreEntry> high = entry("high", INT_MAX);
    EXPECT_GT(high->compare(*low), 0);
    EXPECT_LT(low->compare(*high), 0);
    EXPECT_EQ(0, low->compare(*low));

    // Online entries: a smaller place stands higher, whatever the scores.
    high->setPlace(7);
    // Place 3 outranks place 7, so low now stands above high despite its INT_MIN score.
    low->setPlace(3);
    EXPECT_LT(high->compare(*low), 0);
    EXPECT_GT(low->compare(*high), 0);

    HighScoreTable online;
    online.addEntry(high);
    // Adding low after high lands it at index 0: the table orders by compare, places included.
    EXPECT_EQ(0, online.addEntry(low));
}

TEST(HighScoreTableTest, EntriesReadTheOnlineAndTheFileForm)
{
    // Both attribute sets are present, yet the name and score come from name and score, so the
    // online form wins. The &amp; is unescaped, and the place stays -1 because nothing sets it.
    SmartPtr<HighScoreEntry> online(new HighScoreEntry(
        parseNode("<Score uid=\"77\" name=\"Ann &amp; Co\" score=\"1234\" playername=\"x\" scorevalue=\"1\"/>").get()));
    EXPECT_EQ(77, online->getUid());
    EXPECT_EQ("Ann & Co", online->getName());
    EXPECT_EQ(1234, online->getScore());
    EXPECT_TRUE(online->isNamed());
    EXPECT_EQ(-1, online->getPlace());

    SmartPtr<HighScoreEntry> file(new HighScoreEntry(
        parseNode("<HighScoreEntry playername=\"Bob\" scorevalue=\"-5\" isprefilledscore=\"true\"/>").get()));
    EXPECT_EQ("Bob", file->getName());
    EXPECT_EQ(-5, file->getScore());
    EXPECT_TRUE(file->isPrefilled());
    EXPECT_TRUE(file->isNamed());
    EXPECT_EQ(-1, file->getPlace());

    // An empty name counts as unnamed.
    SmartPtr<HighScoreEntry> fromText(new HighScoreEntry(""));
    EXPECT_FALSE(fromText->isNamed());
}

class HighScoreManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine registers its entry class itself.
        ASSERT_TRUE(Kb2::ObjectFactory::get()->isRegistered("HighScoreEntry"));
        // Loading creates entries by type name through the factory, so the registration is checked
        // before any file is read.
        Kb2SetMessageBoxHook(&HighScoreManagerTest::onBox, this);
    }
    void TearDown() override
    {
        // Releases the manager so the next test's first restart finds no instance.
        Kb2SetMessageBoxHook(nullptr, nullptr);
        HighScoreManager::releaseInstance();
    }

    // Ends the current run and starts one with the given version, which reads the scores file
    // anew; the reference is to the new singleton.
    HighScoreManager& restart(const std::string& version = "3")
    {
        HighScoreManager::releaseInstance();
        return *HighScoreManager::create(version);
    }

    // The score file as the store reads it.
    SmartPtr<Kb2::PropertyStore> readFile()
    {
        // LOAD_SCRAMBLED is set before loadFile so the bytes on disk are descrambled as the
        // manager writes them.
        SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
        store->sourceFlags = Kb2::LOAD_SCRAMBLED;
        EXPECT_TRUE(store->loadFile(path()));
        return store;
    }

    // Writes arbitrary XML in the scrambled form the manager reads. ASSERTs stop the test if the
    // file could not be planted.
    void writeFile(const std::string& xml)
    {
        std::filesystem::create_directories(world.playersFolder());
        SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
        ASSERT_TRUE(store->parse(xml));
        store->currentFileName = path();
        store->sourceFlags = Kb2::LOAD_SCRAMBLED;
        ASSERT_TRUE(store->save());
    }

    // The tests read the bytes at path() + ".!" after a scrambled save of path(), so that is the
    // name on disk.
    std::string path() const { return world.playersFolder() + "/scores.xml"; }

    // A run that saved a table "t" holding Ann's score.
    void saveTableOfAnn()
    {
        // Leaves a file holding one table "t" and no manager, so the caller's next restart reads
        // it.
        HighScoreManager& manager = restart();
        manager.getTable("t") = new HighScoreTable(3);
        manager.getTable("t")->addEntry(entry("Ann", 1));
        ASSERT_TRUE(manager.save());
        HighScoreManager::releaseInstance();
    }

    // Texts are appended with no separator, so tests that compare boxes whole also prove that only
    // one box was shown.
    static int onBox(const char* text, const char*, UINT, void* self)
    {
        static_cast<HighScoreManagerTest*>(self)->boxes += text;
        return IDOK;
    }

    ServicesTest::UserWorld world;
    std::string boxes;
};

TEST_F(HighScoreManagerTest, TablesSurviveARestart)
{
    int32_t uid;
    {
        HighScoreManager& manager = restart();
        // A run with no scores file neither reads nor writes one until save.
        EXPECT_FALSE(ServicesTest::isFile(path() + ".!")); // no file: nothing written
        uid = manager.getUid();
        // The uid always lies in 0 to 2147483646.
        EXPECT_GE(uid, 0);
        EXPECT_LE(uid, 2147483646);

        SmartPtr<HighScoreTable>& slot = manager.getTable("blitz_1");
        EXPECT_FALSE(slot);
        slot = new HighScoreTable(10);
        SmartPtr<HighScoreEntry> ann = entry("Ann", 300);
        // A new entry takes the manager's uid.
        EXPECT_EQ(uid, ann->getUid());
        ann->setPrefilled(true);
        slot->addEntry(ann);
        slot->addEntry(entry("Bob", 500));
        manager.getTable("empty") = new HighScoreTable(5);
        // getTable makes an empty slot; only slots holding a table are saved, which gives two
        // tables below.
        manager.getTable("looked_up_only"); // an empty slot is never saved
        EXPECT_TRUE(manager.save());
    }
    SmartPtr<Kb2::PropertyStore> file = readFile();
    Kb2::PropertyNode* tables = file->getNode("highscoretables");
    EXPECT_EQ("HighScoreTables", tables->getTypeName());
    EXPECT_EQ("3", Kb2::asString(tables->getProperty("version")));
    EXPECT_EQ(2, tables->getVector("scoretables")->size());
    for (const SmartPtr<Kb2::AbstractProperty>& table : tables->getVector("scoretables")->getElements()) {
        EXPECT_EQ("ScoreTable", table->getTypeName());
        // Only blitz_1 has an entries child; the table with no entries is saved without one.
        EXPECT_EQ(table->getName() == "blitz_1", static_cast<Kb2::PropertyNode*>(table.get())->hasChild("entries"));
    }

    HighScoreManager& manager = restart();
    EXPECT_EQ(uid, manager.getUid());
    ASSERT_EQ(2u, manager.getTables().size());
    // After the restart, tables come from the file: the limit 10 survives, while the last-score
    // index reads as -1.
    const HighScoreTable& blitz = *manager.getTables().at("blitz_1");
    EXPECT_EQ(10, blitz.getMaxEntries());
    EXPECT_EQ(-1, blitz.getLastScore());
    ASSERT_EQ(2, blitz.getEntries().size());
    // Bob leads because 500 beats 300; the prefilled flag of Ann's entry survives the round trip.
    EXPECT_EQ("Bob", blitz.getEntries()[0]->getName());
    EXPECT_EQ(500, blitz.getEntries()[0]->getScore());
    EXPECT_TRUE(blitz.getEntries()[1]->isPrefilled());
    EXPECT_EQ(0, manager.getTables().at("empty")->getEntries().size());
}

TEST_F(HighScoreManagerTest, TheUidIsDrawnByTheApplicationsGenerator)
{
    Kb2::Random::createInstance(1234, 5);
    Kb2::Rand same(1234, 5);
    // A Rand seeded like the application's generator gives the same first draw, so the uid is one
    // range(0, 2147483647) draw from the global generator.
    EXPECT_EQ(same.range(0, 2147483647), restart().getUid());
    Kb2::Random::releaseInstance();

    // Without the "random" command the manager seeds a generator of its own
    // from the clock rather than reading a missing one.
    ASSERT_EQ(Kb2::Random::getInstance(), nullptr);
    // The clock-seeded uid can only be range-checked.
    const int32_t own = restart().getUid();
    EXPECT_GE(own, 0);
    EXPECT_LE(own, 2147483646);
}

TEST_F(HighScoreManagerTest, AFileOfAnotherVersionIsKeptBesideToldOnceAndReplacedAtOnce)
{
    {
        HighScoreManager& manager = restart("3");
        manager.getTable("t") = new HighScoreTable(3);
        manager.getTable("t")->addEntry(entry("Ann", 1));
        manager.save();
    }
    // Bytes of the version-3 file, kept to compare with the copy set aside.
    const std::string written = TestSupport::readFileBytes(path() + ".!");
    // Version 4 finds a version-3 file: it starts with no tables and writes an empty version-4
    // file at once.
    HighScoreManager& manager = restart("4");
    EXPECT_TRUE(manager.getTables().empty());
    SmartPtr<Kb2::PropertyStore> file = readFile();
    EXPECT_EQ("4", Kb2::asString(file->getNode("highscoretables")->getProperty("version")));
    EXPECT_EQ(0, file->getNode("highscoretables")->getVector("scoretables")->size());
    // The best times of version 3 are kept as they were, and the user is
    // told once, with both versions and where they are.
    EXPECT_EQ(written, TestSupport::readFileBytes(path() + ".!.damaged"));
    EXPECT_EQ("The file '" + path() + ".!' could not be read: it is of version '3', and this game reads version '4'. "
              "It was kept as '" + path() + ".!.damaged', and a new one is started.",
              boxes);
    // The file now of this version is read without a word; a later one of
    // another version goes to the next free name.
    boxes.clear();
    // The file now matches, so this restart reads it silently.
    restart("4");
    EXPECT_TRUE(boxes.empty()) << boxes;
    // Version 5 finds ".damaged" taken, so the version-4 file goes to ".damaged2" and the first
    // copy is left as it was.
    restart("5");
    EXPECT_EQ(written, TestSupport::readFileBytes(path() + ".!.damaged"));
    EXPECT_TRUE(ServicesTest::isFile(path() + ".!.damaged2"));
    EXPECT_NE(std::string::npos, boxes.find("it is of version '4', and this game reads version '5'")) << boxes;

    // The text "HIGHSCORES_VERSION" stands in for an empty version.
    ServicesTest::Texts texts;
    texts.set("HIGHSCORES_VERSION", "4");
    // Asking for version "" yields the HIGHSCORES_VERSION text's value.
    EXPECT_EQ("4", restart("").getVersion());
}

TEST_F(HighScoreManagerTest, AWellFormedFileThatIsNoScoreTableIsKeptBeside)
{
    // Even when the version asked for is empty, as a missing "version" reads.
    for (const char* version : {"3", ""}) {
        SCOPED_TRACE(version);
        // Each pass starts from an empty folder, so no ".damaged" from the first pass pushes the
        // copy to another name.
        std::filesystem::remove_all(world.playersFolder());
        // A well-formed document whose only element is no HighScoreTables node.
        writeFile("<root><Players id=\"players\" version=\"1\"/></root>");
        const std::string written = TestSupport::readFileBytes(path() + ".!");
        boxes.clear();
        HighScoreManager& manager = restart(version);
        EXPECT_TRUE(manager.getTables().empty());
        EXPECT_EQ(written, TestSupport::readFileBytes(path() + ".!.damaged"));
        EXPECT_NE(std::string::npos, boxes.find("could not be read: it holds no score tables. It was kept as '" +
                                                path() + ".!.damaged'"))
            << boxes;
        // The new file carries exactly the version asked for, the empty one included.
        EXPECT_EQ(version, Kb2::asString(readFile()->getNode("highscoretables")->getProperty("version")));
    }
}

TEST_F(HighScoreManagerTest, TheFileCreatesOnlyScoreEntries)
{
    ServicesTest::Texts texts;
    texts.set("GAME_TITLE", "Title");
    // The entries vector holds a String, an unknown type, a HighScoreEntry and an Integer; only
    // the HighScoreEntry may become an entry.
    writeFile("<root><HighScoreTables id=\"highscoretables\" version=\"3\" uid=\"42\"><Vector id=\"scoretables\">"
              "<ScoreTable id=\"t\" maxentries=\"5\" lastscore=\"2\"><Vector id=\"entries\">"
              "<String id=\"GAME_TITLE\">Planted</String>"
              "<Unknown playername=\"x\"/>"
              "<HighScoreEntry playername=\"Ann\" scorevalue=\"9\"/>"
              "<Integer>7</Integer>"
              "</Vector></ScoreTable>"
              "<String id=\"notatable\">x</String>"
              "</Vector></HighScoreTables></root>");
    HighScoreManager& manager = restart();
    // The uid comes from the file, not from a new draw.
    EXPECT_EQ(42, manager.getUid());
    const HighScoreTable& table = *manager.getTables().at("t");
    ASSERT_EQ(1, table.getEntries().size());
    EXPECT_EQ("Ann", table.getEntries()[0]->getName());
    // The file's lastscore of 2 is not taken; the index reads -1.
    EXPECT_EQ(-1, table.getLastScore());
    // The planted String named GAME_TITLE must not replace the game's text.
    EXPECT_EQ("Title", Kb2::BasicProperties::getInstance()->getText("GAME_TITLE"));
    // The unknown type is reported in a box, and the load goes on.
    EXPECT_NE(std::string::npos, boxes.find("Type not found: Unknown"));
    // The table read this way still saves.
    EXPECT_TRUE(manager.save());
}

TEST_F(HighScoreManagerTest, ADamagedFileIsSetAsideNeverReplacedAndTheUserIsTold)
{
    std::filesystem::create_directories(world.playersFolder());
    const std::string damaged = "<highscoretables";
    {
        // Written raw, not scrambled: a document cut off inside its first tag.
        FILE* out = std::fopen((path() + ".!").c_str(), "wb");
        ASSERT_NE(nullptr, out);
        std::fwrite(damaged.data(), 1, damaged.size(), out);
        std::fclose(out);
    }
    HighScoreManager& manager = restart();
    EXPECT_TRUE(manager.getTables().empty());
    EXPECT_EQ(damaged, TestSupport::readFileBytes(path() + ".!.damaged"));
    EXPECT_NE(std::string::npos, boxes.find("scores.xml.!' could not be read"));
    // What the program writes later goes to a new file; the damaged one stays.
    manager.getTable("t") = new HighScoreTable(3);
    manager.getTable("t")->addEntry(entry("Ann", 1));
    // A later save writes a new file holding one table, and the copy set aside stays byte for
    // byte.
    EXPECT_TRUE(manager.save());
    EXPECT_EQ(damaged, TestSupport::readFileBytes(path() + ".!.damaged"));
    EXPECT_EQ(1, readFile()->getNode("highscoretables")->getVector("scoretables")->size());
}

TEST_F(HighScoreManagerTest, AFileNotReadIsToldWithItsReasonAndSoIsWhyItCouldNotBeSetAside)
{
    // The file as the game writes it (scrambled), holding the text.
    const auto writeScrambled = [this](std::string text) {
        std::filesystem::create_directories(world.playersFolder());
        // The text is passed through descrambleBuffer before writing, giving bytes the loader
        // turns back into this text; the lambda takes the text by value so it can change it in
        // place.
        Kb2::descrambleBuffer(&text[0], text.size());
        std::ofstream(path() + ".!", std::ios::binary | std::ios::trunc) << text;
    };
    struct File {
        const char* what;
        std::string text;
        std::string reason;
    } files[] = {
        {"not well-formed", "<root><HighScoreTables id=\"highscoretables\" version=\"3\">\n</root>",
         "could not be read: Error reading end tag. (line 2, column 1)"},
        {"nested too deep", [] {
             std::string text;
             // 300 nested elements, past the 256-level limit named in the reason.
             for (int i = 0; i < 300; ++i)
                 text += "<a>";
             for (int i = 0; i < 300; ++i)
                 text += "</a>";
             return text;
         }(),
         "could not be read: its elements nest more than 256 levels deep"},
        {"of another version", "<root><HighScoreTables id=\"highscoretables\" version=\"2\"/></root>",
         "could not be read: it is of version '2', and this game reads version '3'"},
        // Before, these two gave the parser's "Error document empty. (...)".
        {"zeros", std::string(65536, '\0'), "could not be read: what it holds is not a scores file"},
        {"noise", "\x7f\x13 these are no scores the game wrote",
         "could not be read: what it holds is not a scores file"},
    };
    // Captured by value for the permission lambdas, which run after path() may no longer be
    // reachable.
    const std::string folder = world.playersFolder();
    struct Blocker {
        const char* what;
        std::string failure; // empty: the file is set aside
        std::function<void()> block;
        std::function<void()> unblock;
    } blockers[] = {
        {"nothing in the way", "", [] {}, [] {}},
        {"every name taken", "the names '" + path() + ".!.damaged' to '" + path() + ".!.damaged100' are all taken",
         [&] {
             for (int i = 1; i <= 100; ++i)
                 std::ofstream(path() + ".!.damaged" + (i > 1 ? std::to_string(i) : "")) << "kept before";
         },
         [] {}},
        {"a read-only folder", "Permission denied",
         [&] { std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec); },
         [&] { std::filesystem::permissions(folder, std::filesystem::perms::owner_all); }},
    };
    std::string debug;
    // Debug output goes into debug for the length of the test; the earlier hook is restored at the
    // end.
    Kb2DebugOutputHook previous = Kb2SetDebugOutputHook(
        [](const char* text, void* context) { *static_cast<std::string*>(context) += text; }, &debug);
    for (const Blocker& blocker : blockers) {
        // The superuser is skipped: as root the folder stays writable, and the case would not
        // block anything.
        if (blocker.failure == "Permission denied" && ::geteuid() == 0)
            continue; // the superuser writes into read-only folders
        for (const File& file : files) {
            SCOPED_TRACE(std::string(file.what) + ", " + blocker.what);
            // Each pass starts from an empty folder, which also clears the ".damaged" copies of
            // the pass before.
            std::filesystem::remove_all(folder);
            writeScrambled(file.text);
            const std::string before = TestSupport::readFileBytes(path() + ".!");
            blocker.block();
            boxes.clear();
            debug.clear();
            HighScoreManager& manager = restart();
            EXPECT_TRUE(manager.getTables().empty());
            const std::string told = "The file '" + path() + ".!' " + file.reason;
            // With nothing in the way: one box naming the reason and the copy, which holds exactly
            // the bytes the file held.
            if (blocker.failure.empty()) {
                EXPECT_EQ(told + ". It was kept as '" + path() + ".!.damaged', and a new one is started.", boxes);
                EXPECT_EQ(before, TestSupport::readFileBytes(path() + ".!.damaged"));
                blocker.unblock();
                continue;
            }
            // The box and every refused save name the same reasons.
            const std::string kept = told + ", and it could not be set aside (" + blocker.failure + ")";
            // When the file cannot be set aside, the box says it is left alone, and each save is
            // refused with a debug line that gives the same reasons.
            EXPECT_EQ(kept + ". It is left as it is, and what it holds is not saved again until it is moved away.",
                      boxes);
            debug.clear();
            EXPECT_FALSE(manager.save());
            EXPECT_EQ(kept + "; it is not written over.\n", debug);
            // The debug line must not use the words "damaged file".
            EXPECT_EQ(debug.find("damaged file"), std::string::npos);
            blocker.unblock();
            // Checked after unblock so the read-only folder can be read: the original file is
            // untouched.
            EXPECT_EQ(before, TestSupport::readFileBytes(path() + ".!"));
        }
    }
    Kb2SetDebugOutputHook(previous, nullptr);
}

TEST_F(HighScoreManagerTest, WhatIsNotAFileInTheScoresPlaceIsToldOnceAndLeftAsItIs)
{
    std::string debug;
    Kb2DebugOutputHook previous = Kb2SetDebugOutputHook(
        [](const char* text, void* context) { *static_cast<std::string*>(context) += text; }, &debug);
    // The file's place holds a named pipe in one pass and a folder in the other.
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "a named pipe" : "a folder");
        std::filesystem::remove_all(world.playersFolder());
        std::filesystem::create_directories(world.playersFolder());
        const std::string file = path() + ".!";
        if (pipe)
            ASSERT_TRUE(TestSupport::makePipe(file));
        else
            std::filesystem::create_directory(file);
        const std::string said = pipe ? "it is a named pipe, not a file" : "it is a folder, not a file";
        boxes.clear();
        TestSupport::runBesidePipes({file}, [&] {
            HighScoreManager& manager = restart();
            EXPECT_TRUE(manager.getTables().empty());
            manager.getTable("t") = new HighScoreTable(3);
            manager.getTable("t")->addEntry(entry("Ann", 1));
            debug.clear();
            // Nothing can be written in place of a pipe or a folder, so the save is refused.
            EXPECT_FALSE(manager.save());
        });
        EXPECT_EQ("The file '" + file + "' could not be read: " + said +
                      ". It is left as it is, and nothing is saved in its place until it is moved away.",
                  boxes);
        // Saves say only that it is not written over: what it is was told.
        EXPECT_EQ("The file '" + file + "' is not a file; it is not written over.\n", debug);
        // The pipe or folder is left as it was, and no ".damaged" copy is made of it.
        EXPECT_EQ(pipe, TestSupport::isPipe(file));
        EXPECT_EQ(!pipe, ServicesTest::isFolder(file));
        EXPECT_FALSE(std::filesystem::exists(file + ".damaged"));
    }
    Kb2SetDebugOutputHook(previous, nullptr);
}

TEST_F(HighScoreManagerTest, AScoresFileThatIsALinkIsFollowedOrToldOnceAndNeverReplaced)
{
    // Scores kept elsewhere through a link: read and saved through it, the
    // link staying. A link that names nothing or leads round in a loop is
    // told once with that reason and never replaced, nor written through.
    // Before, the first save replaced such a link by a new file, without a
    // word.
    TestSupport::TempFolder elsewhere;
    const std::string file = path() + ".!";
    // The saved file is moved elsewhere and a link to it put in its place.
    saveTableOfAnn();
    const std::string target = elsewhere / "scores.xml.!";
    std::filesystem::rename(file, target);
    std::filesystem::create_symlink(target, file);
    boxes.clear();
    {
        HighScoreManager& manager = restart();
        ASSERT_EQ(1u, manager.getTables().size());
        manager.getTable("t")->addEntry(entry("Bob", 2));
        // Reading and saving both go through the link, with no box shown.
        EXPECT_TRUE(manager.save());
    }
    EXPECT_EQ("", boxes);
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    // The second entry, Bob, reached the target through the link.
    EXPECT_EQ(2, restart().getTables().at("t")->getEntries().size());
    HighScoreManager::releaseInstance();

    // Each broken-link case gives a linkTo and the reason the box should name.
    for (const ServicesTest::BrokenLink& c : ServicesTest::brokenLinks(file, elsewhere / "unmounted/scores.xml.!")) {
        SCOPED_TRACE(c.said);
        ServicesTest::linkInPlace(file, c.linkTo);
        boxes.clear();
        {
            HighScoreManager& manager = restart();
            EXPECT_TRUE(manager.getTables().empty());
            manager.getTable("t") = new HighScoreTable(3);
            manager.getTable("t")->addEntry(entry("Cid", 3));
            // The save is refused rather than replacing the link or writing through it.
            EXPECT_FALSE(manager.save());
        }
        HighScoreManager::releaseInstance();
        EXPECT_EQ("The file '" + file + "' could not be read: " + c.said +
                      ". It is left as it is, and nothing is saved in its place until it is moved away.",
                  boxes);
        EXPECT_TRUE(std::filesystem::is_symlink(file));
        EXPECT_EQ(c.linkTo, std::filesystem::read_symlink(file).string());
        // symlink_status so that even a dangling link named ".damaged" would count as present.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file + ".damaged")));
        // Nothing created the missing folders the link points into.
        EXPECT_FALSE(std::filesystem::exists(elsewhere / "unmounted"));
    }
}

TEST_F(HighScoreManagerTest, AFailedSaveIsToldOnceUntilASaveSucceeds)
{
    // Before, a failed save was told only on standard error: a player's
    // best times were lost without a word. The box names the folder the
    // save writes into (beyond a link) as the one to make writable; as the
    // game closes it says what is lost, not that the game goes on (before,
    // "The game goes on" came as the game ended).
    struct Case {
        const char* what;
        const char* reason;
        std::function<void()> spoil;
        std::function<void()> mend;
        std::string savedIn;
    };
    const std::string folder = world.playersFolder();
    TestSupport::TempFolder elsewhere;
    // The target path when the scores file is made into a link; savedIn for that case is
    // elsewhere's folder, the one beyond the link.
    const std::string linked = elsewhere.path() + "/scores.xml.!";
    const auto readOnly = [](const std::string& path) {
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    };
    const auto writable = [](const std::string& path) {
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    };
    const Case cases[] = {
        {"the players folder is a file", "Not a directory",
         [&] {
             // The players folder is swapped for a plain file of the same name; mend reverses the
             // swap.
             std::filesystem::rename(folder, folder + ".away");
             std::ofstream(folder) << "not a folder";
         },
         [&] {
             std::filesystem::remove(folder);
             std::filesystem::rename(folder + ".away", folder);
         },
         folder},
        {"the players folder is read-only", "Permission denied", [&] { readOnly(folder); },
         [&] { writable(folder); }, folder},
        {"the scores are a link into a read-only folder", "Permission denied",
         [&] {
             std::filesystem::rename(path() + ".!", linked);
             std::filesystem::create_symlink(linked, path() + ".!");
             readOnly(elsewhere.path());
         },
         [&] {
             writable(elsewhere.path());
             std::filesystem::remove(path() + ".!");
             std::filesystem::rename(linked, path() + ".!");
         },
         elsewhere.path()},
    };
    // Puts the running flag back even if an ASSERT ends the test midway.
    struct Running {
        ~Running() { Kb2::setApplicationRunning(true); }
    } running;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.reason) == "Permission denied" && ::geteuid() == 0)
            continue; // the superuser writes into read-only folders
        // The box is built from these parts: goesOn while the game runs, lost once it is closing,
        // and again naming savedIn.
        const std::string told = "The file '" + path() + ".!' could not be saved (" + c.reason + "). ";
        const std::string goesOn = "The game goes on, but what changed since it was last saved is not kept. ";
        const std::string lost = "What changed since it was last saved is lost. ";
        const std::string again = "The game can save it again once '" + c.savedIn + "' is a folder you may write to.";
        std::filesystem::remove_all(folder);
        // Each case starts from a file holding Ann, read by a new run.
        saveTableOfAnn();
        HighScoreManager& manager = restart();
        const std::string before = TestSupport::readFileBytes(path() + ".!");
        manager.getTable("t")->addEntry(entry("Bob", 2));
        c.spoil();
        boxes.clear();
        EXPECT_FALSE(manager.save());
        EXPECT_EQ(told + goesOn + again, boxes);
        // Once: the next failing saves say nothing more.
        EXPECT_FALSE(manager.save());
        EXPECT_EQ(told + goesOn + again, boxes);
        c.mend();
        // Failed saves left the file's bytes as they were.
        EXPECT_EQ(before, TestSupport::readFileBytes(path() + ".!"));
        // Saved again, and a later failure is told again.
        EXPECT_TRUE(manager.save());
        manager.getTable("t")->addEntry(entry("Cid", 3));
        c.spoil();
        boxes.clear();
        EXPECT_FALSE(manager.save());
        EXPECT_EQ(told + goesOn + again, boxes);
        c.mend();
        // The save as the game closes, the first to fail since one that
        // succeeded.
        EXPECT_TRUE(manager.save());
        manager.getTable("t")->addEntry(entry("Dee", 4));
        c.spoil();
        boxes.clear();
        // Marks the game as closing, so this failure is told with lost in place of goesOn.
        Kb2::setApplicationRunning(false);
        EXPECT_FALSE(manager.save());
        // Restored at once, so the mend and the next case see a running game.
        Kb2::setApplicationRunning(true);
        EXPECT_EQ(told + lost + again, boxes);
        c.mend();
    }
}

TEST_F(HighScoreManagerTest, ARunWithoutASaveFolderSavesNoScoresEvenOnceOneCanBeMade)
{
    const std::string file = path() + ".!";
    saveTableOfAnn();
    const std::string before = TestSupport::readFileBytes(file);
    // No save folder can be made for this run.
    world.blockSaveFolder();
    {
        HighScoreManager& manager = restart();
        EXPECT_TRUE(manager.getTables().empty());
        // The user is told at start that this run saves nothing.
        EXPECT_NE(std::string::npos, boxes.find("no player or score is saved in this run")) << boxes;
        world.clearWay();
        manager.getTable("t") = new HighScoreTable(3);
        manager.getTable("t")->addEntry(entry("Bob", 2));
        // Even once the way is clear, saving stays off for the whole run.
        EXPECT_FALSE(manager.save());
    }
    HighScoreManager::releaseInstance();
    // The file from the earlier run is unchanged.
    EXPECT_EQ(before, TestSupport::readFileBytes(file));
}

TEST_F(HighScoreManagerTest, ANameWithAnInvalidSequenceIsSavedAndReadBack)
{
    // Names from outside: typed, or sent by the online table.
    const std::string names[] = {"Ann\xC3", "\xE2\x82", "B\xFF\xFEob", "\xED\xA0\x80x", "\xC0\xAF"};
    const std::string expected[] = {"Ann\xEF\xBF\xBD", "\xEF\xBF\xBD", "B\xEF\xBF\xBD\xEF\xBF\xBDob",
                                    "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx", "\xEF\xBF\xBD\xEF\xBF\xBD"};
    {
        HighScoreManager& manager = restart();
        manager.getTable("t") = new HighScoreTable(10);
        for (int i = 0; i < 5; ++i)
            manager.getTable("t")->addEntry(entry(names[i], 100 - i));
        EXPECT_TRUE(manager.save());
    }
    HighScoreManager& manager = restart();
    ASSERT_EQ(1u, manager.getTables().count("t"));
    const HighScoreTable& table = *manager.getTables().at("t");
    ASSERT_EQ(5, table.getEntries().size());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], table.getEntries()[i]->getName()) << i;
    // Such names do not make the saved file unreadable.
    EXPECT_FALSE(ServicesTest::isFile(path() + ".!.damaged"));
}

} // namespace
