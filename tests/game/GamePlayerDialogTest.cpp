// The player list and the name dialog over the player manager: names as the
// field gives them, no duplicates, the slots, selection and removal.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/app/PlayerManager.h"
#include "engine/scene/Label.h"
#include "engine/scene/LabelInput.h"
#include "engine/scene/Switch.h"
#include "game/Vellumore5Player.h"
#include "tests/engine/app/ServicesTestSupport.h"
#include "tests/engine/core/CoreTestSupport.h"
#include "tests/engine/scene/LabelTestSupport.h"
#include "tests/game/GameDialogSupport.h"

namespace {

using Kb2::SmartPtr;

std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char* const kPlayerDialogs = R"(
    <DialogPlayerSelect id="DIALOG_PLAYERSELECT" spacing="40">
        <Switch id="namebutton" y="60"/>
        <Label id="namelabel" name="name"/>
        <Vector id="components">
            <Button id="a" name="BUTTON_ADD"/>
            <Button id="r" name="BUTTON_REMOVE"/>
            <Button id="o" name="BUTTON_OK"/>
        </Vector>
    </DialogPlayerSelect>
    <DialogNameInput id="DIALOG_NEWPLAYER">
        <Vector id="components">
            <LabelInput id="i" name="INPUT_NAME" maxlength="8"><Label id="label" font="Mono" section="test"/></LabelInput>
            <Button id="o" name="BUTTON_OK"/>
            <Button id="c" name="BUTTON_CANCEL"/>
        </Vector>
    </DialogNameInput>
    <DialogMedium id="DIALOG_SMALL">
        <Vector id="components">
            <Label id="h" name="HEADER" y="10"/>
            <Label id="m" name="MESSAGE"/>
            <Button id="c" name="BUTTON_CENTER"/>
            <Button id="l" name="BUTTON_LEFT"/>
            <Button id="r" name="BUTTON_RIGHT"/>
        </Vector>
    </DialogMedium>)";

class GamePlayerDialogTest : public GameDialogTest::Fixture {
protected:
    void SetUp() override
    {
        GameDialogTest::Fixture::SetUp();
        resources = new LabelTest::TestResources();
        Kb2::ResourceManager::setInstance(resources);
        resources->addFont("Mono", LabelTest::monoFont().get());
        addDialogs(kPlayerDialogs);
        players = Kb2::PlayerManager::create("1");
    }
    void TearDown() override
    {
        Kb2::PlayerManager::releaseInstance();
        Kb2::ResourceManager::releaseInstance();
        GameDialogTest::Fixture::TearDown();
    }

    void addPlayers(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            players->addPlayer(new Vellumore5Player(Kb2::UTF8String(name)));
    }
    DialogPlayerSelect* openList()
    {
        Kb2::Dialog* dialog = DialogVellumore5::openOnTop(DialogPlayerSelect::DEFINITION);
        return static_cast<DialogPlayerSelect*>(dialog);
    }
    // Types the text into the name dialog's field (its change callback
    // runs).
    static void type(DialogNameInput* dialog, const std::string& text)
    {
        dialog->field()->setText(Kb2::UTF8String(text));
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> list;
        for (const SmartPtr<Kb2::AbstractPlayer>& player : players->getPlayers())
            list.push_back(player->getName().bytes());
        return list;
    }
    std::string current() const
    {
        return players->getCurrentPlayer() ? players->getCurrentPlayer()->getName().bytes() : "<nobody>";
    }

    ServicesTest::UserWorld world{"Vellumore5"};
    Kb2::PlayerManager* players = nullptr;
    LabelTest::TestResources* resources = nullptr;
};

TEST_F(GamePlayerDialogTest, ANameIsTakenTrimmedOnlyWhenNewAndTheFirstCannotBeSkipped)
{
    DialogNameInput* dialog = DialogNameInput::open();
    ASSERT_NE(nullptr, dialog);
    Kb2::GameNode* ok = dialog->findChild("BUTTON_OK", true);
    EXPECT_FALSE(enabled(ok));
    EXPECT_FALSE(enabled(dialog->findChild("BUTTON_CANCEL", true))) << "no player yet";
    EXPECT_TRUE(dialog->field()->hasFocus());

    type(dialog, "   ");
    EXPECT_FALSE(enabled(ok));
    EXPECT_EQ(std::vector<std::string>{"default/SOUND_TICK"}, sounds.played);
    // Return (the field's enter callback) with blanks does nothing.
    dialog->field()->onEnter().invokeIfBound(dialog->field());
    EXPECT_TRUE(names().empty());
    EXPECT_FALSE(dialog->isClosing());

    type(dialog, "  Ann ");
    EXPECT_TRUE(enabled(ok));
    // The list opened beneath goes when the player is made.
    openList();
    click(ok);
    EXPECT_EQ(std::vector<std::string>{"Ann"}, names());
    EXPECT_EQ("Ann", current());
    EXPECT_TRUE(dialog->isClosing());
    EXPECT_EQ(nullptr, scene->findDialog(DialogPlayerSelect::DEFINITION));
    // The player is saved with the list.
    Kb2::PlayerManager::releaseInstance();
    players = Kb2::PlayerManager::create("1");
    ASSERT_TRUE(players->load());
    EXPECT_EQ(std::vector<std::string>{"Ann"}, names());

    // A second dialog: Cancel works now; an existing name after trimming is
    // refused with a message, and the dialog stays.
    frames(10, 50);
    // The first has closed and left the scene (its memory may well hold the
    // next one, so only the scene tells).
    EXPECT_EQ(nullptr, scene->findDialog(DialogNameInput::DEFINITION));
    DialogNameInput* again = DialogNameInput::open();
    ASSERT_NE(nullptr, again);
    EXPECT_FALSE(again->isClosing());
    EXPECT_EQ(again, scene->findDialog(DialogNameInput::DEFINITION));
    EXPECT_TRUE(enabled(again->findChild("BUTTON_CANCEL", true)));
    type(again, "Ann ");
    click(again->findChild("BUTTON_OK", true));
    EXPECT_EQ(std::vector<std::string>{"Ann"}, names());
    EXPECT_FALSE(again->isClosing());
    DialogMedium* message = static_cast<DialogMedium*>(scene->findDialog("Name taken"));
    ASSERT_NE(nullptr, message);
    EXPECT_EQ("That player exists.", message->message()->text().bytes());
    EXPECT_TRUE(message->isSingleButton());
    EXPECT_FLOAT_EQ(0.95f, message->header()->scaleX());
    EXPECT_FLOAT_EQ(12.0f, message->header()->y());
    // Letter case counts.
    type(again, "ann");
    click(again->findChild("BUTTON_OK", true));
    EXPECT_EQ((std::vector<std::string>{"Ann", "ann"}), names());

    // Whatever a name holds, its file stays in the players folder.
    frames(10, 50);
    DialogNameInput* third = DialogNameInput::open();
    ASSERT_NE(nullptr, third);
    type(third, "../.Eve");
    click(third->findChild("BUTTON_OK", true));
    EXPECT_EQ("../.Eve", current());
    const std::string folder = world.playersFolder();
    std::vector<std::string> outside;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(world.saveFolder())) {
        if (entry.is_regular_file() && entry.path().parent_path() != std::filesystem::path(folder))
            outside.push_back(entry.path().string());
    }
    EXPECT_TRUE(outside.empty()) << outside.front();
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        found = found || entry.path().filename().string().find("Eve") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST_F(GamePlayerDialogTest, BlanksTheFieldKeepsAreTakenAwayAsSpacesAre)
{
    // The field keeps every character its font has, and the font has every
    // blank the label shows as a space (U+3000, U+200B, ...). Before, only
    // spaces, tabs, U+2002 and U+00A0 were taken away: a name of U+3000
    // made a player the greeting showed as nothing.
    const struct {
        const char* typed;
        const char* name; // "" when OK stays disabled and Return does nothing
    } cases[] = {
        {"\xE3\x80\x80", ""},                                         // U+3000
        {"\xE2\x80\x8B", ""},                                         // U+200B
        {" \xE2\x80\x83\xC2\xA0\xE2\x80\xAF\xE2\x81\x9F", ""}, // U+2003, U+00A0, U+202F, U+205F
        {"\xE3\x80\x80" "Ann\xE2\x80\x8B", "Ann"},
        {"\xE2\x80\x8A" "Bo b\xE3\x80\x80", "Bo b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Kb2::PlayerManager::releaseInstance();
        std::filesystem::remove_all(world.playersFolder());
        players = Kb2::PlayerManager::create("1");
        DialogNameInput* dialog = DialogNameInput::open();
        ASSERT_NE(nullptr, dialog);
        type(dialog, c.typed);
        // The field holds it all.
        EXPECT_EQ(c.typed, dialog->field()->text().bytes());
        EXPECT_EQ(c.name, dialog->name().bytes());
        EXPECT_EQ(*c.name != '\0', enabled(dialog->findChild("BUTTON_OK", true)));
        dialog->field()->onEnter().invokeIfBound(dialog->field());
        EXPECT_EQ(*c.name ? std::vector<std::string>{c.name} : std::vector<std::string>{}, names());
        scene->removeDialog(dialog);
    }
}

TEST_F(GamePlayerDialogTest, TheSlotsShowThePlayersWithTheCurrentOneOnAndFixed)
{
    const struct {
        std::vector<std::string> players;
        const char* current;
        bool addEnabled;
        int32_t selected;
    } cases[] = {
        {{}, nullptr, true, -1},
        {{"Ann", "Bob"}, "Bob", true, 1},
        {{"Ann", "Bob", "Cid", "Dee", "Eve"}, "Cid", false, 2},
    };
    for (const auto& c : cases) {
        Kb2::PlayerManager::releaseInstance();
        players = Kb2::PlayerManager::create("1");
        addPlayers(c.players);
        if (c.current)
            players->setCurrentPlayer(c.current);
        SmartPtr<DialogPlayerSelect> dialog(openList());
        ASSERT_TRUE(dialog);
        scene->removeDialog(dialog.get());
        const int count = static_cast<int>(c.players.size());
        for (int slot = 0; slot < DialogPlayerSelect::SLOTS; ++slot) {
            Kb2::Switch* button = dialog->nameButton(slot);
            ASSERT_NE(nullptr, button);
            EXPECT_FLOAT_EQ(60.0f + 40.0f * slot, button->y());
            const std::string name = slot < count ? c.players[slot] : "";
            EXPECT_EQ(name, dialog->nameLabel(slot)->text().bytes()) << slot;
            const bool isCurrent = c.current && name == c.current;
            EXPECT_EQ(isCurrent, button->isChecked()) << slot;
            EXPECT_EQ(!isCurrent, button->isEnabled()) << slot;
        }
        EXPECT_EQ(c.addEnabled, enabled(dialog->findChild("BUTTON_ADD", true))) << count;
        EXPECT_EQ(count > 0, enabled(dialog->findChild("BUTTON_REMOVE", true))) << count;
        EXPECT_EQ(c.selected, dialog->selectedIndex()) << count;
    }
}

TEST_F(GamePlayerDialogTest, ClickingASlotSelectsItsPlayerAndAnEmptySlotAsksForANewOne)
{
    addPlayers({"Ann", "Bob"});
    Vellumore5Player* ann = static_cast<Vellumore5Player*>(players->getPlayers()[0].get());
    ann->m_NumHints = 9;
    DialogPlayerSelect* dialog = openList();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ("Ann", current());

    click(dialog->nameButton(1));
    EXPECT_EQ("Bob", current());
    EXPECT_EQ(1, dialog->selectedIndex());
    EXPECT_TRUE(dialog->nameButton(1)->isChecked());
    EXPECT_FALSE(dialog->nameButton(0)->isChecked());
    // Ann's progress went to her file when Bob became current.
    click(dialog->nameButton(0));
    EXPECT_EQ(9, static_cast<Vellumore5Player*>(players->getCurrentPlayer())->m_NumHints);

    // Slot 3 is empty: the name dialog opens on top; at five players the
    // add handler does nothing.
    click(dialog->nameButton(3));
    EXPECT_EQ((std::vector<std::string>{DialogPlayerSelect::DEFINITION, DialogNameInput::DEFINITION}), dialogNames());
    Kb2::GameNode* last = scene->firstChild();
    while (last && last->nextSibling())
        last = last->nextSibling();
    EXPECT_EQ(scene->findDialog(DialogNameInput::DEFINITION), last) << "on top";
    scene->removeDialog(scene->findDialog(DialogNameInput::DEFINITION));
    addPlayers({"Cid", "Dee", "Eve"});
    dialog->refresh();
    dialog->onAdd();
    EXPECT_EQ(std::vector<std::string>{DialogPlayerSelect::DEFINITION}, dialogNames());
}

TEST_F(GamePlayerDialogTest, RemovingSelectsTheNextThenThePreviousThenNobody)
{
    addPlayers({"Ann", "Bob", "Cid"});
    players->setCurrentPlayer("Bob");
    DialogPlayerSelect* dialog = openList();
    ASSERT_NE(nullptr, dialog);

    // The question first; its confirming button removes.
    click(dialog->findChild("BUTTON_REMOVE", true));
    DialogMedium* question = static_cast<DialogMedium*>(scene->findDialog("Remove player"));
    ASSERT_NE(nullptr, question);
    EXPECT_FALSE(question->isSingleButton());
    EXPECT_FLOAT_EQ(0.85f, question->header()->scaleX());
    EXPECT_FLOAT_EQ(14.0f, question->header()->y());
    EXPECT_EQ((std::vector<std::string>{"Ann", "Bob", "Cid"}), names());
    click(question->leftButton());
    EXPECT_EQ((std::vector<std::string>{"Ann", "Cid"}), names());
    EXPECT_EQ("Cid", current()) << "the next slot";
    EXPECT_EQ(1, dialog->selectedIndex());

    // Cid is last: the one before it.
    dialog->onCommand("REMOVE_PLAYER_YES", nullptr);
    EXPECT_EQ(std::vector<std::string>{"Ann"}, names());
    EXPECT_EQ("Ann", current());
    EXPECT_EQ(0, dialog->selectedIndex());
    dialog->onCommand("SOMETHING_ELSE", nullptr);
    EXPECT_EQ(std::vector<std::string>{"Ann"}, names());

    // The only player: nobody, and the name dialog without Cancel.
    dialog->onCommand("REMOVE_PLAYER_YES", nullptr);
    EXPECT_TRUE(names().empty());
    EXPECT_EQ("<nobody>", current());
    EXPECT_EQ(-1, dialog->selectedIndex());
    DialogNameInput* name = static_cast<DialogNameInput*>(scene->findDialog(DialogNameInput::DEFINITION));
    ASSERT_NE(nullptr, name);
    EXPECT_FALSE(enabled(name->findChild("BUTTON_CANCEL", true)));
    EXPECT_FALSE(enabled(dialog->findChild("BUTTON_REMOVE", true)));
    // Nothing left to remove.
    dialog->onCommand("REMOVE_PLAYER_YES", nullptr);
    EXPECT_TRUE(names().empty());
}

TEST_F(GamePlayerDialogTest, ANewPlayerOfASavedPlayersNameTakesItsStoryBackAndNeverWritesOverIt)
{
    // Anna's own file is in the players folder, but the list does not hold
    // her (a program without the game's player class wrote it): with
    // nobody listed, and with Bob listed and current. A file that cannot be
    // read is kept beside, and the new Anna starts afresh.
    const std::string file = world.playersFolder() + "/Anna.plr.!";
    const struct {
        std::vector<std::string> listed;
        bool damaged;
    } cases[] = {{{}, false}, {{"Bob"}, false}, {{}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.listed.size()) + (c.damaged ? " listed, damaged file" : " listed"));
        Kb2::PlayerManager::releaseInstance();
        std::filesystem::remove_all(world.playersFolder());
        players = Kb2::PlayerManager::create("1");
        if (c.damaged) {
            std::filesystem::create_directories(world.playersFolder());
            std::ofstream(file, std::ios::binary) << "\x01\x02 not a player";
        } else {
            SmartPtr<Vellumore5Player> saved(new Vellumore5Player(Kb2::UTF8String("Anna")));
            saved->m_CurrentContainer = Vellumore5Player::LAST_CONTAINER;
            saved->m_NumHints = 7;
            ASSERT_TRUE(players->savePlayer(saved.get()));
        }
        const std::string before = bytesOf(file);
        addPlayers(c.listed);
        CoreTest::CapturedOutput output;
        DialogNameInput* dialog = DialogNameInput::open();
        ASSERT_NE(nullptr, dialog);
        type(dialog, "Anna");
        click(dialog->findChild("BUTTON_OK", true));
        ASSERT_EQ("Anna", current());
        const Vellumore5Player* anna = static_cast<const Vellumore5Player*>(players->getCurrentPlayer());
        EXPECT_EQ(c.damaged ? 1 : Vellumore5Player::LAST_CONTAINER, anna->m_CurrentContainer);
        EXPECT_EQ(c.damaged ? Vellumore5Player::DEFAULT_HINTS : 7, anna->m_NumHints);
        if (c.damaged) {
            EXPECT_EQ(before, bytesOf(file + ".damaged"));
            ASSERT_EQ(1u, output.boxes.size());
            EXPECT_NE(std::string::npos, output.boxes[0].find(file + "' could not be read")) << output.boxes[0];
        } else {
            EXPECT_TRUE(output.boxes.empty());
        }
        // What is saved holds the story taken back.
        Kb2::PlayerManager::releaseInstance();
        players = Kb2::PlayerManager::create("1");
        ASSERT_TRUE(players->load());
        players->setCurrentPlayer("Anna");
        anna = static_cast<const Vellumore5Player*>(players->getCurrentPlayer());
        ASSERT_NE(nullptr, anna);
        EXPECT_EQ(c.damaged ? 1 : Vellumore5Player::LAST_CONTAINER, anna->m_CurrentContainer);
        frames(10, 50);
    }
}

TEST_F(GamePlayerDialogTest, StoryprofileKeepsToTheSlotsOfThePlayerList)
{
    // storyprofile on lists the game saved: a free slot takes its player; a
    // full list takes it only in place of a listed player of that name, and
    // is otherwise left as it was. Every listed player then has a slot. A
    // name is taken as the game's name field takes it, without the blanks
    // around it (U+3000 and U+200B among them), and as wide as the field
    // holds (15 of its widest letter, the 16th being too wide).
    const std::vector<std::string> all = {"Ann", "Bob", "Cid", "Dee", "Eve"};
    std::string widest;
    for (int i = 0; i < 15; ++i)
        widest += "\xC5\x92"; // U+0152
    const struct {
        std::size_t listed;
        const char* given;
        const char* name;
        int status;
    } cases[] = {{4, "Ending", "Ending", 0},
                 {5, "Ending", "Ending", 1},
                 {5, "Cid", "Cid", 0},
                 {5, " Cid\t", "Cid", 0},
                 {4, "\xC2\xA0" "Ending \xE2\x80\x82", "Ending", 0},
                 {4, "\xE3\x80\x80" "Ending\xE2\x80\x8B", "Ending", 0},
                 {4, widest.c_str(), widest.c_str(), 0}};
    const std::string list = world.playersFolder() + "/players.plrs.!";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.listed) + " listed, " + c.given);
        Kb2::PlayerManager::releaseInstance();
        std::filesystem::remove_all(world.playersFolder());
        players = Kb2::PlayerManager::create("1");
        const std::vector<std::string> listed(all.begin(), all.begin() + c.listed);
        addPlayers(listed);
        players->setCurrentPlayer("Bob");
        ASSERT_TRUE(players->save());
        Kb2::PlayerManager::releaseInstance();
        const std::string before = bytesOf(list);

        const std::string tool = std::string(KB2_BINARY_DIR) + "/bin/storyprofile";
        const std::string data = std::string(KB2_SOURCE_DIR) + "/data";
        const pid_t child = ::fork();
        if (child == 0) {
            if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
                ::_exit(126);
            ::execl(tool.c_str(), tool.c_str(), c.given, data.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = -1;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(c.status, WEXITSTATUS(status));

        players = Kb2::PlayerManager::create("1");
        ASSERT_TRUE(players->load());
        if (c.status != 0) {
            EXPECT_EQ(listed, names());
            EXPECT_EQ("Bob", current());
            EXPECT_TRUE(before == bytesOf(list)) << "the list is left as it was";
            EXPECT_FALSE(std::filesystem::exists(world.playersFolder() + "/" + c.name + ".plr.!"));
        } else {
            std::vector<std::string> expected = listed;
            expected.erase(std::remove(expected.begin(), expected.end(), c.name), expected.end());
            expected.push_back(c.name);
            EXPECT_EQ(expected, names());
            EXPECT_EQ(c.name, current());
            EXPECT_EQ(Vellumore5Player::CLOSING_CONTAINER,
                      static_cast<const Vellumore5Player*>(players->getCurrentPlayer())->m_CurrentContainer);
        }
        SmartPtr<DialogPlayerSelect> dialog(openList());
        ASSERT_TRUE(dialog);
        scene->removeDialog(dialog.get());
        const std::vector<std::string> shown = names();
        ASSERT_LE(shown.size(), static_cast<std::size_t>(DialogPlayerSelect::SLOTS));
        for (std::size_t slot = 0; slot < shown.size(); ++slot)
            EXPECT_EQ(shown[slot], dialog->nameLabel(static_cast<int>(slot))->text().bytes());
    }
}

TEST_F(GamePlayerDialogTest, StoryprofileTakesNoOptionNorANameTheNameFieldRefuses)
{
    // Before, "--help" was written as a player of that name ("--help.plr.!")
    // and an empty name as a hidden ".plr.!"; then names the game's name
    // field cannot hold were written: U+3000 or U+200B alone (greeted as
    // nothing), a line break (the name drawn over two lines), more letters
    // than the field takes, or letters wider than it.
    const std::string tool = std::string(KB2_BINARY_DIR) + "/bin/storyprofile";
    const std::string data = std::string(KB2_SOURCE_DIR) + "/data";
    // Sixteen of the field's widest letter, U+0152.
    std::string tooWide;
    for (int i = 0; i < 16; ++i)
        tooWide += "\xC5\x92";
    const struct {
        std::vector<std::string> arguments;
        const char* said;
    } cases[] = {
        {{"--help"}, "usage: storyprofile"},
        {{"-h"}, "usage: storyprofile"},
        {{"--frobnicate"}, "unknown option --frobnicate\nusage: storyprofile"},
        {{"Ending", data, "-x"}, "unknown option -x\nusage: storyprofile"},
        {{""}, "a player's name cannot be empty or only blanks\nusage: storyprofile"},
        {{"", data, "finished"}, "a player's name cannot be empty or only blanks"},
        // What the game's name field refuses: only white space, which it
        // takes away. Before, " " was written as a player named " ".
        {{" "}, "a player's name cannot be empty or only blanks\nusage: storyprofile"},
        {{"\t \xC2\xA0\xE2\x80\x82", data}, "a player's name cannot be empty or only blanks"},
        {{"\xE3\x80\x80"}, "a player's name cannot be empty or only blanks\nusage: storyprofile"},
        {{"\xE2\x80\x8B", data}, "a player's name cannot be empty or only blanks"},
        {{"A\nB"}, "the game's name field cannot show U+000A, so a player's name cannot hold it"},
        {{"Ann\xE6\x97\xA5"}, "the game's name field cannot show U+65E5"},
        {{"Ann\xFF"}, "a player's name is UTF-8 text"},
        // Bytes that are not UTF-8 and nothing else are no empty name.
        {{"\xFF\xFE"}, "a player's name is UTF-8 text"},
        {{" \xFF", data}, "a player's name is UTF-8 text"},
        {{"ABCDEFGHIJKLMNOPQ"}, "a player's name has at most 16 characters, as the game's name field holds"},
        {{tooWide, data}, "a player's name fits the game's name field, 310 pixels wide"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            ::close(out[0]);
            std::vector<char*> argv{const_cast<char*>(tool.c_str())};
            for (const std::string& argument : c.arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            ::execv(tool.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string said;
        char buffer[4096];
        for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, static_cast<std::size_t>(got));
        ::close(out[0]);
        int status = -1;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(1, WEXITSTATUS(status)) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(world.root()))
            EXPECT_FALSE(entry.is_regular_file()) << entry.path() << " was written";
    }
}

} // namespace
