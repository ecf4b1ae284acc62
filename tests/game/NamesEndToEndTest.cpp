// Names with the letters of other languages, typed into the real game as a
// player types them (one letter at a time, as the keyboard gives them to
// the window) and kept: the players list holds every letter, and the player
// list, the main menu's greeting, the trophy room's plaque and the name
// field show them. Screenshots are compared with reference pictures in
// tests/fixtures/game/ (KB2_WRITE_FIXTURES=1 writes them anew).
//
// Input is played at frame numbers, every frame counting 40 ms of the
// game's clock (KB2_FRAME_MS); the menu is up by frame 300, and with no
// player yet it opens the name dialog.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/app/PlayerManager.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/UTF8Iterator.h"
#include "engine/core/UTF8String.h"
#include "game/Vellumore5Player.h"
#include "tests/game/GameProgram.h"
#include "tests/game/ReferencePicture.h"
#include "tests/game/SaveFolderOf.h"

using ReferencePicture::expectLooksLike;

namespace {

const int MENU_FRAME = 300;
const std::chrono::minutes GUARD(10);
// Where the player clicks (the dialogs stand in the middle of the screen).
const char* const NAME_OK = "click left 290 392";
const char* const CHANGE_PLAYER = "click left 140 557";
const char* const LIST_ADD = "click left 290 464";
const char* const MENU_TROPHIES = "click left 160 284";

// One player's world: the real program with save folders of its own.
class World {
public:
    bool ready() const { return program.ready(); }

    GameProgram::Run play(const std::string& name, const std::string& input, int frames) const
    {
        return program.play(name, input,
                            {"KB2_FRAME_MS=40", "KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME + frames),
                             "KB2_SCREENSHOT=" + shot(name)},
                            GUARD);
    }
    std::string shot(const std::string& name) const { return program.folder() + "/" + name + ".bmp"; }
    // The players the game saved, in their order, and the current one.
    std::vector<std::string> savedPlayers(std::string& current) const
    {
        SaveFolderOf folder(program);
        Kb2::ObjectFactory::get()->registerType(Vellumore5Player::TYPE_NAME, &Vellumore5Player::create);
        Kb2::PlayerManager* players = Kb2::PlayerManager::create("1");
        std::vector<std::string> names;
        EXPECT_TRUE(players->load());
        for (const Kb2::SmartPtr<Kb2::AbstractPlayer>& player : players->getPlayers())
            names.push_back(player->getName().bytes());
        current = players->getCurrentPlayer() ? players->getCurrentPlayer()->getName().bytes() : "<nobody>";
        Kb2::PlayerManager::releaseInstance();
        return names;
    }

private:
    GameProgram program;
};

std::string at(int offset, const std::string& event)
{
    return std::to_string(MENU_FRAME + offset) + " " + event + "\n";
}

// The text typed letter by letter from the frame on, one letter a frame.
std::string typed(int offset, const std::string& text)
{
    std::string events;
    int frame = offset;
    for (Kb2::UTF8Iterator it(text); !it.atEnd(); it.next())
        events += at(frame++, "text " + Kb2::UTF8String::fromCodePoint(it.codePoint()));
    return events;
}

// The first name in the dialog the menu opens by itself, each further one
// through the player list's Add. Returns the frame after the last.
int typeNames(const std::vector<std::string>& names, std::string& input)
{
    int frame = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            input += at(frame, CHANGE_PLAYER) + at(frame + 40, LIST_ADD);
            frame += 80;
        }
        input += typed(frame, names[i]) + at(frame + 20, NAME_OK);
        frame += 60;
    }
    return frame;
}

void expectCleanRun(const GameProgram::Run& run)
{
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* bad : {"ERROR", "Error", "[message box]", "the game's data has no", "description lacks"})
        EXPECT_EQ(run.output.find(bad), std::string::npos) << bad << "\n" << run.output;
}

} // namespace

TEST(NamesEndToEndTest, TypedNamesKeepEveryLetterInTheListTheGreetingAndTheTrophyRoom)
{
    // Two players' lists (the list has five places), each in a world of its
    // own: each name typed, kept whole, the last one current. The list, the
    // main menu's greeting of the current player and that player's plaque
    // in the trophy room are compared with their pictures; the second world
    // ends with "Zoë Ærøskøbing" typed at once (as an input method gives
    // it) into the name field of a sixth player.
    const struct {
        std::vector<std::string> names;
        const char* picture; // "names_<picture>_list.png", ...
    } lists[] = {
        {{"Zoë", "Søren", "José", "Łukasz", "Müller"}, "first"},
        {{"Ærø", "Šárka", "Ödön", "Ðorđe"}, "second"},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.names.front());
        World world;
        ASSERT_TRUE(world.ready());
        const std::string picture = std::string("names_") + list.picture + "_";
        std::string input;
        const int typedAll = typeNames(list.names, input);
        expectCleanRun(world.play("list", input + at(typedAll, CHANGE_PLAYER), typedAll + 40));
        std::string current;
        EXPECT_EQ(list.names, world.savedPlayers(current));
        EXPECT_EQ(list.names.back(), current);
        expectLooksLike(world.shot("list"), picture + "list.png", ReferencePicture::mainMenuAnimations(80));

        expectCleanRun(world.play("menu", "", 60));
        expectLooksLike(world.shot("menu"), picture + "menu.png", ReferencePicture::mainMenuAnimations());
        expectCleanRun(world.play("trophy", at(0, MENU_TROPHIES), 150));
        expectLooksLike(world.shot("trophy"), picture + "trophy.png");
        if (list.names.size() < 5) {
            expectCleanRun(world.play("field",
                                      at(0, CHANGE_PLAYER) + at(40, LIST_ADD) + at(80, "text Zoë Ærøskøbing"),
                                      120));
            expectLooksLike(world.shot("field"), picture + "field.png", ReferencePicture::mainMenuAnimations(80));
        }
    }
}

TEST(NamesEndToEndTest, BlanksAloneAreNoNameAndTheFieldHoldsWhatItsWidthTakes)
{
    // A new player types what the field keeps but shows as nothing, then
    // takes it with Return and with OK: no player is made. Sixteen of the
    // font's widest letter (U+0152) keep fifteen, as wide as the field
    // takes, and become the player. Before, U+3000 and U+200B were kept as
    // a name the greeting showed as nothing.
    const char* const blanks[] = {"\xE3\x80\x80", "\xE2\x80\x8B"}; // U+3000, U+200B
    std::string input;
    int frame = 0;
    for (const char* blank : blanks) {
        input += at(frame, std::string("text ") + blank) + at(frame + 10, "key Return") +
                 at(frame + 20, NAME_OK) + at(frame + 40, "key Backspace");
        frame += 50;
    }
    std::string widest;
    for (int i = 0; i < 16; ++i)
        widest += "\xC5\x92";
    input += typed(frame, widest) + at(frame + 30, NAME_OK);
    World world;
    ASSERT_TRUE(world.ready());
    expectCleanRun(world.play("blanks", input, frame + 80));
    std::string current;
    const std::string fifteen = widest.substr(0, 30);
    EXPECT_EQ(std::vector<std::string>{fifteen}, world.savedPlayers(current));
    EXPECT_EQ(fifteen, current);
}
