// The real game, headless, on data and save folders gone wrong: round
// scripts that raise errors, a start script and a class script that never
// end, a players folder that cannot be written, settings that cannot be
// saved, saves of another version or damaged or left half written. Each run
// says what went wrong once, naming the file, and plays on without losing
// what was saved.
//
// Input is played at frame numbers, every frame counting 40 ms of the
// game's clock (KB2_FRAME_MS); the menu is up by frame 300.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/app/PlayerManager.h"
#include "engine/core/FileArchive.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyValue.h"
#include "game/Vellumore5Player.h"
#include "tests/game/GameProgram.h"
#include "tests/game/ReadOnlyRun.h"
#include "tests/game/RoundItemPoints.h"
#include "tests/game/SaveFolderOf.h"
#include "tests/game/SavedPlayer.h"
#include "tests/support/PipeGuard.h"

namespace {

// How often the text occurs in the output.
int count(const std::string& output, const std::string& text)
{
    int n = 0;
    for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
        ++n;
    return n;
}

class ScriptAndSaveFailureEndToEndTest : public ::testing::Test {
protected:
    static constexpr std::chrono::minutes GUARD{10};
    static constexpr int MENU_FRAME = 300;

    void SetUp() override { ASSERT_TRUE(program.ready()) << program.program() << " is not built"; }

    // The game's data copied, with the text added at the end of one of its
    // scripts.
    void useDataWithScriptEnding(const std::string& added, const std::string& script = "VellumoreAmbients.lua")
    {
        const std::string copy = program.folder() + "/game";
        ASSERT_TRUE(program.runOnCopyOf(std::string(KB2_SOURCE_DIR) + "/data", copy));
        std::ofstream(copy + "/script/" + script, std::ios::app) << "\n" << added << "\n";
    }

    // Runs the game to its end beside the guard of the named pipes (see
    // PipeGuard.h), so that a start that waits on one is let go and fails
    // its checks; a run that does not end within GUARD is stopped (-1).
    GameProgram::Run runBesidePipes(const std::string& name, const std::vector<std::string>& pipes,
                                    const std::vector<std::string>& settings)
    {
        const std::string log = program.folder() + "/" + name + ".log";
        const pid_t child = program.start(settings, log);
        GameProgram::Run run;
        if (child <= 0)
            return run;
        int status = 0;
        bool ended = false;
        const auto deadline = std::chrono::steady_clock::now() + GUARD * GameProgram::GUARD_SCALE;
        TestSupport::letPipeReadersGo(pipes, [&] {
            ended = ::waitpid(child, &status, WNOHANG) == child;
            return !ended && std::chrono::steady_clock::now() < deadline;
        });
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        run.status = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.output = GameProgram::readFile(log);
        return run;
    }

    // Anna as the game saves her (her first round won with 15), the only
    // player, in the program's save folder.
    void saveAnna()
    {
        SaveFolderOf folder(program);
        Kb2::ObjectFactory::get()->registerType(Vellumore5Player::TYPE_NAME, &Vellumore5Player::create);
        Kb2::PlayerManager* manager = Kb2::PlayerManager::create("1");
        Vellumore5Player* player = new Vellumore5Player(Kb2::UTF8String("Anna"));
        player->m_RoundScore[0][0] = 15;
        manager->addPlayer(player);
        EXPECT_TRUE(manager->save());
        Kb2::PlayerManager::releaseInstance();
    }

    // What the game says once of a saved file, and of the settings file,
    // that it leaves as it is for what is in its place.
    static std::string leftAsItIs(const std::string& file, const std::string& said)
    {
        return "The file '" + file + "' could not be read: " + said +
               ". It is left as it is, and nothing is saved in its place until it is moved away.";
    }
    std::string settingsLeftAsTheyAre(const std::string& said) const
    {
        return "The settings file '" + program.registryFile() + "' could not be read: " + said +
               ". The game starts with its usual settings; the file is left as it is, and settings are not saved "
               "until it is moved away.";
    }

    GameProgram program;
    // The saved files the game reads at its start.
    const std::string players = program.saveFolder() + "/players";
    const std::string list = players + "/players.plrs.!";
    const std::string anna = players + "/Anna.plr.!";
    const std::string scores = players + "/scores.xml.!";
    const std::string settings = program.registryFile();
};

} // namespace

TEST_F(ScriptAndSaveFailureEndToEndTest, ABlitzRoundWhoseScriptsFailEndsAndSaysSoOnce)
{
    useDataWithScriptEnding("function animateFoundItem(item, bubble, isBlitz) error('item broken on purpose') end\n"
                            "function animateStar(bubble, count) error('star broken on purpose') end\n"
                            "function animatePictureFrame(picture, black) error('frame broken on purpose') end");
    // Anna has played the Bicycle Shop's story rounds, so its blitz window
    // is open; every tutorial is seen.
    {
        SaveFolderOf folder(program);
        Kb2::ObjectFactory::get()->registerType(Vellumore5Player::TYPE_NAME, &Vellumore5Player::create);
        Kb2::PlayerManager* players = Kb2::PlayerManager::create("1");
        Vellumore5Player* anna = new Vellumore5Player(Kb2::UTF8String("Anna"));
        for (int r = 0; r < 5; ++r)
            anna->m_RoundScore[0][r] = anna->m_RoundScore[1][r] = 15;
        anna->m_OpenedContainer[0] = anna->m_OpenedContainer[1] = true;
        for (int flag = 0; flag < Vellumore5Player::TUTORIALS; ++flag)
            anna->setSeenTutorial(flag, true);
        anna->m_CurrentContainer = 3;
        players->addPlayer(anna);
        ASSERT_TRUE(players->save());
        Kb2::PlayerManager::releaseInstance();
    }
    // The blitz menu, the Bicycle Shop, its items clicked three times over,
    // then the end message's button.
    const RoundItemPoints::Area okButton{306, 426, 495, 488};
    const std::vector<RoundItemPoints::Point> points = RoundItemPoints::requestedItemPoints("BIK", okButton);
    ASSERT_GE(points.size(), 18u);
    std::ostringstream input;
    input << MENU_FRAME << " click left 160 224\n";
    input << MENU_FRAME + 60 << " click left 312 185\n";
    int frame = MENU_FRAME + 300;
    for (int pass = 0; pass < 3; ++pass)
        for (const RoundItemPoints::Point& p : points) {
            input << frame << " click left " << p.x << " " << p.y << "\n";
            frame += 18;
        }
    for (int k = 1; k <= 3; ++k)
        input << frame + 50 * k << " click left 400 456\n";
    GameProgram::Run run = program.play("blitz", input.str(),
                                        {"KB2_FRAME_MS=40", "KB2_QUIT_AFTER_FRAMES=" + std::to_string(frame + 300)},
                                        GUARD);
    EXPECT_EQ(0, run.status) << run.output;
    // The items were handed over without their flight: the round ended and
    // its time is Anna's best.
    Kb2::SmartPtr<Vellumore5Player> anna;
    ASSERT_TRUE(readSavedPlayer(program, "Anna", anna)) << program.saveFolder();
    EXPECT_GT(anna->m_BlitzTimes[1], 0);
    EXPECT_LT(anna->m_BlitzTimes[1], Vellumore5Player::NO_TIME) << run.output;
    // Said once, with the script, the function and the error.
    EXPECT_EQ(1, count(run.output, "The script function 'animateFoundItem' (script/VellumoreAmbients.lua) failed: "
                                   "script/VellumoreAmbients.lua:"))
        << run.output;
    EXPECT_EQ(1, count(run.output, "item broken on purpose")) << run.output;
}

TEST_F(ScriptAndSaveFailureEndToEndTest, AStartScriptThatNeverEndsIsStoppedAndTheMenuComes)
{
    useDataWithScriptEnding("while true do end");
    GameProgram::Run run = program.play("start", "",
                                        {"KB2_FRAME_MS=40", "KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME)},
                                        GUARD);
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_EQ(1, count(run.output, "stopped after running for more than")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("script/VellumoreAmbients.lua")) << run.output;
}

TEST_F(ScriptAndSaveFailureEndToEndTest, ASplashOrPartnersFileThatCannotBeReadIsNamedOnceAndTheMenuComes)
{
    const std::string copy = program.folder() + "/game";
    ASSERT_TRUE(program.runOnCopyOf(std::string(KB2_SOURCE_DIR) + "/data", copy));
    // Cut off before their end: there, but not well-formed.
    for (const char* file : {"/splash/branding.xml", "/properties/partners.xml"}) {
        const std::string text = GameProgram::readFile(copy + file);
        ASSERT_NE(std::string::npos, text.find("</root>")) << file;
        std::ofstream(copy + file, std::ios::trunc) << text.substr(0, text.find("</root>"));
    }
    GameProgram::Run run = program.play("unreadable", "",
                                        {"KB2_FRAME_MS=40", "KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME)},
                                        GUARD);
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_EQ(1, count(run.output, "splash/branding.xml")) << run.output;
    EXPECT_EQ(1, count(run.output, "The file 'splash/branding.xml' could not be read: ")) << run.output;
    EXPECT_EQ(1, count(run.output, "properties/partners.xml")) << run.output;
    EXPECT_EQ(1, count(run.output, "The file 'properties/partners.xml' could not be read: ")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("[message box]")) << run.output;
    // Missing, they are left out without a word, as ever.
    std::filesystem::remove(copy + "/splash/branding.xml");
    std::filesystem::remove(copy + "/properties/partners.xml");
    run = program.play("missing", "", {"KB2_FRAME_MS=40", "KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME)},
                       GUARD);
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("branding.xml")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("partners.xml")) << run.output;
}

TEST_F(ScriptAndSaveFailureEndToEndTest, APlayersFolderThatIsAFileIsToldOnceAndTheGameGoesOn)
{
    std::filesystem::create_directories(program.saveFolder());
    std::ofstream(program.saveFolder() + "/players") << "in the way";
    // A new player typed in and taken, the settings opened and closed, then
    // the frame limit.
    const int m = MENU_FRAME;
    auto at = [m](int offset, const std::string& event) { return std::to_string(m + offset) + " " + event + "\n"; };
    const std::string flow = at(0, "text Anna") + at(10, "click left 290 392") + at(60, "click left 160 404") +
                             at(130, "click left 290 470");
    GameProgram::Run run = program.play("players", flow,
                                        {"KB2_FRAME_MS=40", "KB2_QUIT_AFTER_FRAMES=" + std::to_string(m + 200)},
                                        GUARD);
    EXPECT_EQ(0, run.status) << run.output;
    // Once for the players' saves and once for the scores', each box
    // naming its file.
    EXPECT_EQ(2, count(run.output, "could not be saved (Not a directory)")) << run.output;
    EXPECT_EQ(1, count(run.output, "players/scores.xml.!' could not be saved (Not a directory)")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("players/players.plrs.!' could not be saved")) << run.output;
    // The file in the way is left as it was.
    EXPECT_EQ("in the way", GameProgram::readFile(program.saveFolder() + "/players"));
}

TEST_F(ScriptAndSaveFailureEndToEndTest, AClassScriptThatNeverEndsIsNamedOnceAndTheGameRunsOn)
{
    useDataWithScriptEnding("while true do end", "Sprite.lua");
    // Every sprite made asks for its class: the script runs once, and the
    // frames after it run at their own pace (the guard is far shorter than
    // a stop of 5 seconds for every set-up would take).
    GameProgram::Run run =
        program.play("class", "", {"KB2_FRAME_MS=40", "KB2_QUIT_AFTER_FRAMES=600"}, std::chrono::minutes(3));
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_EQ(1, count(run.output, "stopped after running for more than")) << run.output;
    EXPECT_EQ(1, count(run.output, "The class script 'script/Sprite.lua' failed: script/Sprite.lua:")) << run.output;
}

TEST_F(ScriptAndSaveFailureEndToEndTest, SettingsThatCannotBeSavedAreToldOnceWithTheFileAndTheReason)
{
    std::filesystem::remove_all(program.configHome());
    std::ofstream(program.configHome()) << "in the way";
    GameProgram::Run run = program.play("settings", "",
                                        {"KB2_FRAME_MS=40", "KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME)},
                                        GUARD);
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_EQ(1, count(run.output, "The settings could not be saved")) << run.output;
    EXPECT_EQ(1, count(run.output, "The settings could not be saved to '" + program.registryFile() +
                                       "' (Not a directory)"))
        << run.output;
    EXPECT_EQ("in the way", GameProgram::readFile(program.configHome()));
}

TEST_F(ScriptAndSaveFailureEndToEndTest, AScoresFileThatCannotBeSavedIsToldOnceInABoxAsThePlayersAre)
{
    // The scores kept in another folder through a link, that folder
    // read-only and the file there junk: the junk is told of and kept
    // beside the link, and the saves that fail are told once, in the box
    // the players' saves get. Before, they were told only on standard
    // error, and the best times were lost without a word.
    saveAnna();
    const std::string elsewhere = program.folder() + "/elsewhere";
    std::filesystem::create_directories(elsewhere);
    const std::string junk = "\x13\x7f these are no scores at all";
    std::ofstream(elsewhere + "/scores.xml.!", std::ios::binary) << junk;
    std::filesystem::create_symlink(elsewhere + "/scores.xml.!", scores);
    const ReadOnlyRun::Result result = ReadOnlyRun::play(
        program, "scores", "", {"KB2_FRAME_MS=40", "KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME)},
        {elsewhere}, "", GUARD);
    if (!result.possible)
        GTEST_SKIP() << result.why;
    const GameProgram::Run& run = result.run;
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_EQ(1, count(run.output, "[message box] Saved data: The file '" + scores + "' could not be read: what "
                                   "it holds is not a scores file. It was kept as '" + scores + ".damaged'"))
        << run.output;
    // Saved as the game closes, into the folder the link leads to: what is
    // lost, and that folder as the one to make writable.
    EXPECT_EQ(1, count(run.output, "[message box] Saved data: The file '" + scores + "' could not be saved (" +
                                       ReadOnlyRun::refusal() +
                                       "). What changed since it was last saved is lost. The game can save it again "
                                       "once '" + elsewhere + "' is a folder you may write to.\n"))
        << run.output;
    EXPECT_EQ(1, count(run.output, "could not be saved (")) << run.output;
    EXPECT_EQ(0, count(run.output, "The game goes on")) << run.output;
    EXPECT_TRUE(std::filesystem::is_symlink(scores));
    EXPECT_EQ(junk, GameProgram::readFile(elsewhere + "/scores.xml.!"));
    EXPECT_EQ(junk, GameProgram::readFile(scores + ".damaged"));
    Kb2::SmartPtr<Vellumore5Player> saved;
    ASSERT_TRUE(readSavedPlayer(program, "Anna", saved));
    EXPECT_EQ(15, saved->m_RoundScore[0][0]);
}

TEST_F(ScriptAndSaveFailureEndToEndTest, SavesThatFailAsTheGameClosesSayWhatIsLostNotThatTheGameGoesOn)
{
    // The players folder read-only, as the player looks at a shop's best
    // times and at a trophy earned in the last round, then closes the game:
    // the scores and Anna's file are saved only then, and fail. Each box
    // says what is lost and which folder must be writable for the game to
    // save again. Before, they said that the game goes on, as it ended.
    saveAnna();
    {
        SaveFolderOf folder(program);
        Kb2::PlayerManager* manager = Kb2::PlayerManager::create("1");
        ASSERT_TRUE(manager->load());
        Vellumore5Player* player = static_cast<Vellumore5Player*>(manager->getCurrentPlayer());
        ASSERT_NE(nullptr, player);
        player->m_TrophyEarned[0] = true;
        EXPECT_TRUE(manager->save());
        Kb2::PlayerManager::releaseInstance();
    }
    const std::string before = GameProgram::readFile(anna);
    auto at = [](int offset, const std::string& event) {
        return std::to_string(MENU_FRAME + offset) + " " + event + "\n";
    };
    // Blitz, best times, back twice; the trophy room.
    const std::string input = at(0, "click left 160 224") + at(60, "click left 660 565") +
                              at(120, "click left 140 565") + at(180, "click left 140 565") +
                              at(260, "click left 160 284");
    const ReadOnlyRun::Result result = ReadOnlyRun::play(
        program, "closing", input, {"KB2_FRAME_MS=40", "KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME + 420)},
        {players}, "", GUARD);
    if (!result.possible)
        GTEST_SKIP() << result.why;
    const GameProgram::Run& run = result.run;
    EXPECT_EQ(0, run.status) << run.output;
    for (const std::string& file : {scores, anna})
        EXPECT_EQ(1, count(run.output, "[message box] Saved data: The file '" + file + "' could not be saved (" +
                                           ReadOnlyRun::refusal() +
                                           "). What changed since it was last saved is lost. The game can save it "
                                           "again once '" + players + "' is a folder you may write to.\n"))
            << file << "\n" << run.output;
    EXPECT_EQ(2, count(run.output, "could not be saved (")) << run.output;
    EXPECT_EQ(0, count(run.output, "The game goes on")) << run.output;
    // The trophy seen is what was lost: her file is as it was.
    EXPECT_EQ(before, GameProgram::readFile(anna));
}

TEST_F(ScriptAndSaveFailureEndToEndTest, SettingsThatCouldNotBeSavedStayAsTheyWereForTheRestOfTheRun)
{
    // The folders of the saves and the settings, read-only at the start
    // (as in a home mounted read-only) and writable again once the box has
    // said that the settings could not be saved; then the player leaves full screen (Escape), which is
    // saved at once in a run that saves. As the box says, the settings
    // changed from then on are not kept: the settings file is never
    // written in that run, not at the change nor at the end. Before, the
    // change was written over the settings once the home was writable.
    saveAnna();
    GameProgram::Run first = program.play("first", "",
                                          {"KB2_FRAME_MS=40", "KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME)},
                                          GUARD);
    ASSERT_EQ(0, first.status) << first.output;
    const std::string before = GameProgram::readFile(settings);
    ASSERT_NE(std::string::npos, before.find("fullscreen=sz:true\n")) << before;
    ASSERT_NE(std::string::npos, before.find("shutdowncorrect=sz:true\n")) << before;
    struct stat was;
    ASSERT_EQ(0, ::stat(settings.c_str(), &was));
    const std::string told = "[message box] Saved data: The settings could not be saved to '" + settings + "' (" +
                             ReadOnlyRun::refusal() +
                             "). The game goes on, but settings changed from now on are not kept. The game can "
                             "save them from its next start once '" +
                             std::filesystem::path(settings).parent_path().string() +
                             "' is a folder you may write to.\n";
    const ReadOnlyRun::Result result = ReadOnlyRun::play(
        program, "settings", std::to_string(MENU_FRAME) + " key Escape\n",
        {"KB2_FRAME_MS=40", "KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME + 100)},
        {std::filesystem::path(settings).parent_path().string(), players}, told, GUARD);
    if (!result.possible)
        GTEST_SKIP() << result.why;
    const GameProgram::Run& run = result.run;
    EXPECT_EQ(0, run.status) << run.output;
    ASSERT_TRUE(result.freedWhileRunning) << run.output;
    EXPECT_EQ(1, count(run.output, told)) << run.output;
    EXPECT_EQ(1, count(run.output, "The settings could not be saved")) << run.output;
    // The players and the scores, which did not need saving while their
    // folder was read-only, saved at the end.
    EXPECT_EQ(0, count(run.output, "could not be saved (")) << run.output;
    EXPECT_EQ(before, GameProgram::readFile(settings));
    struct stat is;
    ASSERT_EQ(0, ::stat(settings.c_str(), &is));
    EXPECT_EQ(was.st_ino, is.st_ino);
    EXPECT_EQ(was.st_mtim.tv_sec, is.st_mtim.tv_sec);
    EXPECT_EQ(was.st_mtim.tv_nsec, is.st_mtim.tv_nsec);
    // The saves of the players, which make no such promise, went on once
    // they could.
    Kb2::SmartPtr<Vellumore5Player> saved;
    ASSERT_TRUE(readSavedPlayer(program, "Anna", saved));
    EXPECT_EQ(15, saved->m_RoundScore[0][0]);
    // The next run starts as the settings say.
    GameProgram::Run next = program.play("next", "",
                                         {"KB2_FRAME_MS=40", "KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME)},
                                         GUARD);
    EXPECT_EQ(0, next.status) << next.output;
    EXPECT_EQ(0, count(next.output, "[message box]")) << next.output;
    EXPECT_EQ(before, GameProgram::readFile(settings));
}

TEST_F(ScriptAndSaveFailureEndToEndTest, SavesGoneWrongAreToldOnceEachAndLoseNothing)
{
    // Anna's saves as another version of the game left them: its players
    // list, her own file with a score that is no number, and what a save
    // killed mid-write left.
    const std::string players = program.saveFolder() + "/players";
    {
        SaveFolderOf folder(program);
        Kb2::ObjectFactory::get()->registerType(Vellumore5Player::TYPE_NAME, &Vellumore5Player::create);
        Kb2::PlayerManager* manager = Kb2::PlayerManager::create("1");
        Vellumore5Player* anna = new Vellumore5Player(Kb2::UTF8String("Anna"));
        anna->m_RoundScore[0][0] = 15;
        anna->m_RoundScore[0][1] = 12;
        anna->m_CurrentContainer = 2;
        manager->addPlayer(anna);
        ASSERT_TRUE(manager->save());
        Kb2::PlayerManager::releaseInstance();
        for (const char* file : {"players.plrs", "Anna.plr"}) {
            Kb2::SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
            store->sourceFlags = Kb2::LOAD_SCRAMBLED;
            ASSERT_TRUE(store->loadFile(players + "/" + file));
            if (std::string(file) == "players.plrs")
                store->getNode("players")->setProperty(new Kb2::PropertyValue("version", "0.9", true));
            else
                store->getNode("player")->getNode("ScoreByLocation_1")->setProperty(
                    new Kb2::PropertyValue("Location_1_Round_1", "abc", true));
            store->currentFileName = players + "/" + file;
            ASSERT_TRUE(store->save());
        }
    }
    const std::string damaged = GameProgram::readFile(players + "/Anna.plr.!");
    pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string leftover = players + "/Anna.plr.!.tmp" + std::to_string(static_cast<long>(ended)) + "_2";
    std::ofstream(leftover) << "<root><Vellumore5Player";

    GameProgram::Run run = program.play("saves", "",
                                        {"KB2_FRAME_MS=40", "KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME)},
                                        GUARD);
    EXPECT_EQ(0, run.status) << run.output;
    // The list: why it was not read, once.
    EXPECT_EQ(1, count(run.output, "could not be read: it is of version '0.9', and this game reads version '1'"))
        << run.output;
    EXPECT_EQ(1, count(run.output, "The file '" + players + "/players.plrs.!' could not be read")) << run.output;
    // Anna's score: one line, and her file as it was kept beside it.
    EXPECT_EQ(1, count(run.output, "holds 'abc' in ScoreByLocation_1 Location_1_Round_1")) << run.output;
    EXPECT_EQ(1, count(run.output, "The file '" + players + "/Anna.plr.!' holds a value that could not be read"))
        << run.output;
    EXPECT_EQ(damaged, GameProgram::readFile(players + "/Anna.plr.!.damaged"));
    // Anna is listed again, with the rest of her progress.
    Kb2::SmartPtr<Vellumore5Player> anna;
    ASSERT_TRUE(readSavedPlayer(program, "Anna", anna));
    EXPECT_EQ(12, anna->m_RoundScore[0][1]);
    EXPECT_EQ(2, anna->m_CurrentContainer);
    {
        SaveFolderOf folder(program);
        Kb2::PlayerManager* manager = Kb2::PlayerManager::create("1");
        EXPECT_TRUE(manager->load());
        ASSERT_EQ(1, manager->getPlayers().size());
        EXPECT_EQ("Anna", manager->getPlayers()[0]->getName().bytes());
        Kb2::PlayerManager::releaseInstance();
    }
    EXPECT_FALSE(std::filesystem::exists(leftover));
}

TEST_F(ScriptAndSaveFailureEndToEndTest, SavedFilesThatAreNotFilesAreToldOnceAndLeftAsTheyAre)
{
    // Anna's saves as the game wrote them, then named pipes and folders in
    // the places of the players list, her own file, the scores and the
    // settings: each start reaches the menu, says once what is where, and
    // leaves every one of them as it was.
    const auto left = leftAsItIs;
    const auto settingsLeft = [this](const char* said) { return settingsLeftAsTheyAre(said); };
    const struct {
        const char* what;
        std::vector<std::string> pipes;
        std::vector<std::string> folders;
        std::vector<std::string> told;
    } cases[] = {
        {"pipes for the list, the scores and the settings",
         {list, scores, settings},
         {},
         {left(list, "it is a named pipe, not a file; the player whose own file is there is listed again"),
          left(scores, "it is a named pipe, not a file"),
          settingsLeft("it is a named pipe, not a file")}},
        {"a pipe for Anna's file, folders for the scores and the settings",
         {anna},
         {scores, settings},
         {left(anna, "it is a named pipe, not a file"), left(scores, "it is a folder, not a file"),
          settingsLeft("it is a folder, not a file")}},
        {"a folder for the list",
         {},
         {list},
         {left(list, "it is a folder, not a file; the player whose own file is there is listed again")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(program.saveFolder());
        std::filesystem::remove_all(program.configHome());
        saveAnna();
        std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
        for (const std::string& pipe : c.pipes) {
            std::filesystem::remove(pipe);
            ASSERT_TRUE(TestSupport::makePipe(pipe)) << pipe;
        }
        for (const std::string& made : c.folders) {
            std::filesystem::remove(made);
            std::filesystem::create_directory(made);
            std::ofstream(made + "/kept") << "kept";
        }
        GameProgram::Run run = runBesidePipes(
            "not-files", c.pipes, {"KB2_FRAME_MS=40", "KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME)});
        EXPECT_EQ(0, run.status) << run.output;
        for (const std::string& told : c.told)
            EXPECT_EQ(1, count(run.output, told)) << told << "\n" << run.output;
        EXPECT_EQ(0, count(run.output, "could not be saved")) << run.output;
        // What is there is said once for each, and nothing else says it.
        for (const auto& list : {c.pipes, c.folders}) {
            for (const std::string& path : list)
                EXPECT_EQ(1, count(run.output, "'" + path + "' could not be read")) << path << "\n" << run.output;
        }
        for (const std::string& pipe : c.pipes)
            EXPECT_TRUE(TestSupport::isPipe(pipe)) << pipe;
        for (const std::string& made : c.folders) {
            EXPECT_EQ("kept", GameProgram::readFile(made + "/kept")) << made;
            EXPECT_FALSE(std::filesystem::exists(made + ".damaged")) << made;
        }
    }
}

TEST_F(ScriptAndSaveFailureEndToEndTest, SavedFilesThatAreLinksAreFollowedOrToldOnceAndNeverReplaced)
{
    // A player who keeps the saves in another folder through links (a
    // synced or removable one). Anna's saves and the settings as the game
    // wrote them, then moved there and linked: the game reads and saves
    // through the links, which stay. Then links that name nothing (the
    // folder not mounted) or lead round in a loop: each start reaches the
    // menu, says once what each is, and leaves the links as they were,
    // writing nothing through them. Before, the scores' and the settings'
    // links were replaced by new files without a word, and the players'
    // links were renamed to ".damaged" with no reason given.
    const std::string elsewhere = program.folder() + "/elsewhere";
    const std::string away = elsewhere + "/unmounted";
    const auto nameIn = [](const std::string& folder, const std::string& file) {
        return folder + "/" + std::filesystem::path(file).filename().string();
    };
    const auto there = [&](const std::string& file) { return nameIn(elsewhere, file); };
    const auto unmounted = [&](const std::string& file) { return nameIn(away, file); };
    saveAnna();
    // The scores and the settings as the game writes them.
    GameProgram::Run first = program.play("first", "",
                                          {"KB2_FRAME_MS=40", "KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME)},
                                          GUARD);
    ASSERT_EQ(0, first.status) << first.output;
    std::filesystem::create_directories(elsewhere);
    for (const std::string& file : {list, anna, scores, settings}) {
        ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
        std::filesystem::rename(file, there(file));
        std::filesystem::create_symlink(there(file), file);
    }
    // Each players' file holds a value the game does not write back, so
    // that its save at the end is seen in the file the link names.
    for (const std::string& file : {list, anna}) {
        const std::string name = there(file).substr(0, there(file).size() - 2);
        Kb2::SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
        store->sourceFlags = Kb2::LOAD_SCRAMBLED;
        ASSERT_TRUE(store->loadFile(name));
        store->getNode(file == list ? "players" : "player")->setProperty(new Kb2::PropertyValue("note", "x", true));
        store->currentFileName = name;
        ASSERT_TRUE(store->save());
    }
    // The settings without the comment the game writes at their head.
    const std::string settingsAsWritten = GameProgram::readFile(there(settings));
    ASSERT_EQ(0u, settingsAsWritten.find("# registry values\n"));
    std::ofstream(there(settings), std::ios::trunc) << settingsAsWritten.substr(settingsAsWritten.find('\n') + 1);
    GameProgram::Run followed = program.play(
        "followed", "", {"KB2_FRAME_MS=40", "KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME)}, GUARD);
    EXPECT_EQ(0, followed.status) << followed.output;
    EXPECT_EQ(0, count(followed.output, "could not be")) << followed.output;
    for (const std::string& file : {list, anna, scores, settings}) {
        EXPECT_TRUE(std::filesystem::is_symlink(file)) << file;
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(there(file)))) << file;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file + ".damaged"))) << file;
    }
    {
        // The ends' saves went to the files the links name.
        SaveFolderOf folder(program);
        for (const std::string& file : {list, anna}) {
            Kb2::SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
            store->sourceFlags = Kb2::LOAD_SCRAMBLED;
            ASSERT_TRUE(store->loadFile(there(file).substr(0, there(file).size() - 2)));
            EXPECT_FALSE(store->getNode(file == list ? "players" : "player")->hasChild("note")) << file;
        }
    }
    Kb2::SmartPtr<Vellumore5Player> saved;
    ASSERT_TRUE(readSavedPlayer(program, "Anna", saved));
    EXPECT_EQ(15, saved->m_RoundScore[0][0]);
    EXPECT_EQ(settingsAsWritten, GameProgram::readFile(there(settings)));

    const auto left = leftAsItIs;
    const auto settingsLeft = [this](const std::string& said) { return settingsLeftAsTheyAre(said); };
    const auto namesNothing = [&](const std::string& file) {
        return "it is a link that names nothing ('" + unmounted(file) + "')";
    };
    const std::string loop = "it is a link that leads round in a loop";
    // More links than the system follows (40), to the file itself.
    const std::string tooLong = "it is a chain of links too long to follow";
    const auto chainTo = [&](const std::string& file) {
        const std::string chain = elsewhere + "/chain";
        std::filesystem::create_directories(chain);
        std::string next = there(file);
        for (int i = 44; i >= 1; --i) {
            const std::string link = nameIn(chain, file) + "." + std::to_string(i);
            std::filesystem::remove(link);
            std::filesystem::create_symlink(next, link);
            next = link;
        }
        return next;
    };
    const struct {
        const char* what;
        std::vector<std::string> toNothing;
        std::vector<std::string> inALoop;
        std::vector<std::string> inALongChain;
        std::vector<std::string> told;
    } cases[] = {
        {"links that name nothing for the list, the scores and the settings",
         {list, scores, settings},
         {},
         {},
         {left(list, namesNothing(list) + "; the player whose own file is there is listed again"),
          left(scores, namesNothing(scores)), settingsLeft(namesNothing(settings))}},
        {"loops for Anna's file, the scores and the settings",
         {},
         {anna, scores, settings},
         {},
         {left(anna, loop), left(scores, loop), settingsLeft(loop)}},
        {"chains of 45 links for the list and the settings",
         {},
         {},
         {list, settings},
         {left(list, tooLong + "; the player whose own file is there is listed again"), settingsLeft(tooLong)}},
        {"chains of 45 links for Anna's file and the scores",
         {},
         {},
         {anna, scores},
         {left(anna, tooLong), left(scores, tooLong)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& file : {list, anna, scores, settings}) {
            std::filesystem::remove(file);
            std::filesystem::create_symlink(there(file), file);
        }
        for (const std::string& file : c.toNothing) {
            std::filesystem::remove(file);
            std::filesystem::create_symlink(unmounted(file), file);
        }
        for (const std::string& file : c.inALoop) {
            std::filesystem::remove(file);
            std::filesystem::create_symlink(file, file);
        }
        std::vector<std::string> chainEnds;
        for (const std::string& file : c.inALongChain) {
            std::filesystem::remove(file);
            std::filesystem::create_symlink(chainTo(file), file);
            chainEnds.push_back(GameProgram::readFile(there(file)));
        }
        GameProgram::Run run = program.play(
            "links", "", {"KB2_FRAME_MS=40", "KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME)}, GUARD);
        EXPECT_EQ(0, run.status) << run.output;
        for (const std::string& told : c.told)
            EXPECT_EQ(1, count(run.output, told)) << told << "\n" << run.output;
        EXPECT_EQ(0, count(run.output, "could not be saved")) << run.output;
        for (const auto& links : {c.toNothing, c.inALoop, c.inALongChain}) {
            for (const std::string& file : links) {
                EXPECT_EQ(1, count(run.output, "'" + file + "' could not be read")) << file << "\n" << run.output;
                EXPECT_TRUE(std::filesystem::is_symlink(file)) << file;
                EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file + ".damaged"))) << file;
            }
        }
        for (const std::string& file : c.toNothing)
            EXPECT_EQ(unmounted(file), std::filesystem::read_symlink(file).string()) << file;
        for (const std::string& file : c.inALoop)
            EXPECT_EQ(file, std::filesystem::read_symlink(file).string()) << file;
        // Nothing was written at the chains' ends either.
        for (std::size_t i = 0; i < c.inALongChain.size(); ++i)
            EXPECT_EQ(chainEnds[i], GameProgram::readFile(there(c.inALongChain[i]))) << c.inALongChain[i];
        EXPECT_FALSE(std::filesystem::exists(away));
    }
}
