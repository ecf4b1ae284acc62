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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/app/PlayerManager.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/UTF8Iterator.h"
#include "engine/core/UTF8String.h"
#include "game/Vellumore5Player.h"
#include "tests/game/GameProgram.h"
#include "tests/game/ReferencePicture.h"
#include "tests/game/SaveFolderOf.h"
#include "tests/game/Screenshot.h"
#include "tests/support/PngPictures.h"

using ReferencePicture::expectLooksLike;

namespace {

// Where the player clicks (the dialogs stand in the middle of the screen).
const char* const NAME_OK = "click left 290 392";
const char* const CHANGE_PLAYER = "click left 140 557";
const char* const LIST_ADD = "click left 290 464";
const char* const LIST_OK = "click left 400 522";
const char* const MENU_TROPHIES = "click left 160 284";

// One player's world: the real program with save folders of its own.
class World {
public:
    static constexpr int MENU_FRAME = 300;
    static constexpr std::chrono::minutes GUARD{10};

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
    return std::to_string(World::MENU_FRAME + offset) + " " + event + "\n";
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

// The name typed into the name field (the dialog in the middle of the
// screen, its field from x 230 to 570 with rounded corners, the name from
// 244) stands in the field's middle: the rows of its letters' bodies (a
// quarter of the busiest row's ink or more, on the columns between the
// corners) are centred between the field's top and bottom edges, found on
// a column right of the name, within a pixel; and none of its ink (the
// caret's teal is not ink) reaches the shaded band under the top edge.
void expectNameInTheFieldsMiddle(const Screenshot& frame)
{
    ASSERT_EQ(800, frame.width());
    const auto dark = [](const Screenshot::Rgb& c) { return c.r < 120 && c.g < 100 && c.b < 90 && c.r >= c.g; };
    const int column = 540;
    int top = 250;
    while (top < 360 && !dark(frame.at(column, top)))
        ++top;
    while (top < 360 && dark(frame.at(column, top)))
        ++top;
    int bottom = top;
    while (bottom < 360 && !dark(frame.at(column, bottom)))
        ++bottom;
    ASSERT_LT(bottom, 360) << "the field's edges on column " << column;
    // The shaded band: under the top edge (and its blend into the paper)
    // and a little paper, the rows that are not the field's light paper.
    const auto paper = [&](int y) { return frame.at(column, y).b > 230; };
    int bandEnd = top;
    while (bandEnd < bottom && !paper(bandEnd))
        ++bandEnd;
    while (bandEnd < bottom && paper(bandEnd))
        ++bandEnd;
    while (bandEnd < bottom && !paper(bandEnd))
        ++bandEnd;
    ASSERT_LT(bandEnd, bottom) << "the band under the field's top edge";

    std::vector<int> ink;
    for (int y = top; y < bottom; ++y) {
        int n = 0;
        for (int x = 242; x < column - 10; ++x)
            n += dark(frame.at(x, y)) ? 1 : 0;
        ink.push_back(n);
    }
    const int busiest = *std::max_element(ink.begin(), ink.end());
    ASSERT_GT(busiest, 20) << "the name is drawn in the field";
    int first = -1, last = -1, firstInk = -1;
    for (int i = 0; i < static_cast<int>(ink.size()); ++i) {
        if (ink[i] > 0 && firstInk < 0)
            firstInk = top + i;
        if (ink[i] * 4 >= busiest) {
            first = first < 0 ? top + i : first;
            last = top + i;
        }
    }
    const float body = 0.5f * static_cast<float>(first + last);
    const float middle = 0.5f * static_cast<float>(top - 1 + bottom);
    EXPECT_NEAR(middle, body, 1.0f) << "letters' bodies on rows " << first << " to " << last
                                    << ", the field's edges on rows " << top - 1 << " and " << bottom;
    EXPECT_GE(firstInk, bandEnd) << "the band ends on row " << bandEnd - 1;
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
        expectLooksLike(world.shot("list"), picture + "list.png");

        expectCleanRun(world.play("menu", "", 60));
        expectLooksLike(world.shot("menu"), picture + "menu.png");
        expectCleanRun(world.play("trophy", at(0, MENU_TROPHIES), 150));
        expectLooksLike(world.shot("trophy"), picture + "trophy.png");
        if (list.names.size() < 5) {
            expectCleanRun(world.play("field",
                                      at(0, CHANGE_PLAYER) + at(40, LIST_ADD) + at(80, "text Zoë Ærøskøbing"),
                                      120));
            expectLooksLike(world.shot("field"), picture + "field.png");
            expectNameInTheFieldsMiddle(Screenshot(world.shot("field")));
        }
    }
}

namespace {

// A picture of the game's data, its pixels A8R8G8B8 row by row.
struct DataPicture {
    explicit DataPicture(const std::string& file)
    {
        EXPECT_TRUE(PngTest::readPng(std::string(KB2_SOURCE_DIR) + "/data/" + file, pixels, width, height)) << file;
    }
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }

    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
};

// A pixel of a picture drawn over another, by its alpha.
uint32_t over(uint32_t top, uint32_t under)
{
    const int alpha = static_cast<int>(top >> 24);
    uint32_t mixed = 0;
    for (int shift : {0, 8, 16}) {
        const int channel = (static_cast<int>(top >> shift & 0xFF) * alpha +
                             static_cast<int>(under >> shift & 0xFF) * (255 - alpha) + 127) / 255;
        mixed |= static_cast<uint32_t>(channel) << shift;
    }
    return mixed;
}

// Colours alike but for the renderer's rounding.
bool alike(uint32_t a, uint32_t b)
{
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > 6)
            return false;
    return true;
}

} // namespace

TEST(NamesEndToEndTest, TheLongestNamesStayInsideTheirSlotsInThePlayerList)
{
    // Two names as long as the field takes them, of its widest letters,
    // typed into the game; the list shows the first in a slot switched off,
    // the second, the current player's, switched on. Around each slot the
    // frame shows the panel's own picture, and in the slot the button's own
    // picture at both ends (its rounded ends and the "on" mark): the names
    // stay inside, in the middle.
    const std::vector<std::string> names = {std::string(16, 'W'), std::string(16, 'M')};
    World world;
    ASSERT_TRUE(world.ready());
    std::string input;
    const int typedAll = typeNames(names, input);
    expectCleanRun(world.play("list", input + at(typedAll, CHANGE_PLAYER), typedAll + 40));
    std::string current;
    EXPECT_EQ(names, world.savedPlayers(current));
    const Screenshot shot(world.shot("list"));
    ASSERT_EQ(800, shot.width());
    ASSERT_EQ(600, shot.height());

    // The list as its description places it: the panel in the middle of the
    // window, the slots centred on it, the first at "y", each "spacing"
    // below the one before.
    Kb2::SmartPtr<Kb2::PropertyStore> dialogs(
        new Kb2::PropertyStore(std::string(KB2_SOURCE_DIR) + "/data/dialogs/gamedialogs.xml"));
    ASSERT_TRUE(dialogs->load());
    const Kb2::PropertyNode* list = dialogs->getNode("dialogs")->getNode("DIALOG_PLAYERSELECT");
    ASSERT_TRUE(list && list->getNode("namebutton"));
    const DataPicture panel("images/dialog_players.png");
    const DataPicture slots("images/dialog_slot.png");
    const int faces = 8, slotWidth = slots.width / faces;
    const int left = (shot.width() - panel.width) / 2, top = (shot.height() - panel.height) / 2;
    // The button's face: its picture's drawn columns on its middle row.
    int faceLeft = slotWidth, faceRight = -1;
    for (int x = 0; x < slotWidth; ++x)
        if ((slots.at(x, slots.height / 2) >> 24) > 128) {
            faceLeft = std::min(faceLeft, x);
            faceRight = x;
        }
    ASSERT_LT(faceLeft, faceRight);
    const int ends = 30; // the rounded ends and the "on" mark, with room

    const int middleX = left + panel.width / 2;
    const auto middleY = [&](int slot) {
        return top + Kb2::asInt(list->getNode("namebutton")->getProperty("y")) +
               slot * static_cast<int>(Kb2::asFloat(list->getProperty("spacing")));
    };
    for (size_t slot = 0; slot < names.size(); ++slot) {
        SCOPED_TRACE(names[slot]);
        const int x0 = middleX - slotWidth / 2, y0 = middleY(static_cast<int>(slot)) - slots.height / 2;
        // The face shown: the one the frame is most like away from the name.
        int shown = -1, fewest = 1 << 30;
        for (int face = 0; face < faces; ++face) {
            int unlike = 0;
            for (int y = 0; y < slots.height; ++y)
                for (int x = 0; x < slotWidth; ++x)
                    if ((x < faceLeft + ends || x > faceRight - ends || y < 6 || y >= slots.height - 6) &&
                        (slots.at(face * slotWidth + x, y) >> 24) == 0xFF)
                        unlike += alike(shot.rgb(x0 + x, y0 + y), slots.at(face * slotWidth + x, y)) ? 0 : 1;
            if (unlike < fewest) {
                fewest = unlike;
                shown = face;
            }
        }
        // Row by row through the name's band, against the button's face
        // drawn over the panel: beside the slot and at its ends nothing
        // else, in between the name's ink.
        int besideSlot = 0, atEnds = 0, ink = 0;
        for (int y = 8; y < slots.height - 8; ++y) {
            for (int x = -40; x < slotWidth + 40; ++x) {
                const uint32_t under = panel.at(x0 + x - left, y0 + y - top);
                const bool onSlot = x >= 0 && x < slotWidth;
                const uint32_t bare = onSlot ? over(slots.at(shown * slotWidth + x, y), under) : under;
                const bool alikeBare = alike(shot.rgb(x0 + x, y0 + y), bare);
                if (x < faceLeft || x > faceRight)
                    besideSlot += alikeBare ? 0 : 1;
                else if (x < faceLeft + ends || x > faceRight - ends)
                    atEnds += alikeBare ? 0 : 1;
                else
                    ink += alikeBare ? 0 : 1;
            }
        }
        EXPECT_EQ(0, besideSlot) << "pixels of the name beside its slot (face " << shown << ")";
        EXPECT_EQ(0, atEnds) << "pixels of the name at its slot's ends (face " << shown << ")";
        EXPECT_GT(ink, 500) << "the name shows";
    }

    // A click on the cut name's slot makes its player current.
    const std::string first = "click left " + std::to_string(middleX) + " " + std::to_string(middleY(0));
    expectCleanRun(world.play("select", at(0, CHANGE_PLAYER) + at(40, first) + at(60, LIST_OK), 100));
    EXPECT_EQ(names, world.savedPlayers(current));
    EXPECT_EQ(names.front(), current);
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
