// storyprofile [NAME [DATA [POINT]]]: adds the player NAME (default "Ending")
// to the game's players and makes it current. The player has won every story
// round except the last keepsake round of container 15 (gold medals, stars
// seen), every bonus round of containers 1 to 14 and seen every tutorial;
// container 15 is open and its fourth keepsake round is next. So the next
// steps are that round, container 15's bonus round and the closing of the
// story.
//
// POINT moves the player further along the ending, to where the game leaves
// it when it is closed there:
//   round     (the default) as above;
//   closing   the last keepsake round and container 15's bonus round won,
//             the last bonus round (container 16's) not played yet;
//   last      both closing bonus rounds won, the closing pictures not seen
//             to their end;
//   finished  the story completed.
//
// The keepsake codes are read from DATA/properties/attic_texts.xml (DATA is
// the repository's data/ folder by default). The players are saved where
// the game keeps them: under $XDG_DATA_HOME (or ~/.local/share), folder
// "Brackwater/Games/Vellumore5/players". A player of that name is replaced.
// The game lists at most DialogPlayerSelect::SLOTS players (five): when the
// list is full and holds no player of that name, nothing is written and the
// tool ends with status 1.
//
// NAME is taken as the game's name field takes a typed name (PlayerNameRule,
// with the name field the data describe): without the blanks around it
// (tabs, spaces, U+00A0, U+2000 to U+200B, U+202F, U+205F, U+3000), and
// only when the field could hold it: the characters its font has, at most
// its length in characters and its width.
//
// -h or --help prints this usage, and so does an option it does not know
// (any argument beginning with "-"); a NAME that is empty or only blanks,
// or that the name field could not hold, is refused. Each ends with status
// 1 before anything is written.
#include <cstdio>
#include <string>

#include "engine/app/PlayerManager.h"
#include "engine/core/ApplicationGlobals.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/SmartPtr.h"
#include "game/DialogPlayerSelect.h"
#include "game/PlayerNameRule.h"
#include "game/Vellumore5Player.h"
#include "game/hub/SceneAttic.h"

namespace {

const char* const PLAYERS_VERSION = "1";

const char* const USAGE =
    "usage: storyprofile [NAME [DATA [POINT]]]\n"
    "  NAME   the player's name (default \"Ending\"; taken without the blanks\n"
    "         around it, as the game takes it; not empty or only blanks, and\n"
    "         only what the game's name field holds: its letters, length, width)\n"
    "  DATA   the game's data folder (default the repository's data/)\n"
    "  POINT  round (default), closing, last or finished\n";
const int GOLD = 15;

// The keepsake code "container_slot" of the attic's texts, e.g. "SUM_5".
std::string codeOf(Kb2::PropertyStore* texts, int container, int slot)
{
    return Kb2::asString(texts->getValue(std::to_string(container) + "_" + std::to_string(slot)));
}

} // namespace

int main(int argc, char** argv)
{
    // Nothing that looks like an option is ever taken for a name or a
    // folder: a player called "--help" would be written otherwise.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            std::fputs(USAGE, stdout);
            return 1;
        }
        if (!argument.empty() && argument[0] == '-') {
            std::fprintf(stderr, "storyprofile: unknown option %s\n%s", argument.c_str(), USAGE);
            return 1;
        }
    }
    const std::string data = argc > 2 ? argv[2] : KB2_STORYPROFILE_DATA;
    const std::string point = argc > 3 ? argv[3] : "round";
    static const char* const POINTS[] = {"round", "closing", "last", "finished"};
    int reached = -1;
    for (int k = 0; k < 4; ++k)
        if (point == POINTS[k])
            reached = k;
    if (reached < 0) {
        std::fprintf(stderr, "storyprofile: no point %s of the ending (round, closing, last, finished)\n",
                     point.c_str());
        return 1;
    }
    // The game's own rule: what its name field would hold of the text.
    PlayerNameRule rule;
    std::string why;
    if (!PlayerNameRule::ofGameData(data, rule, why)) {
        std::fprintf(stderr, "storyprofile: %s\n", why.c_str());
        return 1;
    }
    Kb2::UTF8String name;
    uint32_t notShown = 0;
    switch (rule.take(Kb2::UTF8String(argc > 1 ? argv[1] : "Ending"), name, &notShown)) {
    case PlayerNameRule::NAME_TAKEN:
        break;
    case PlayerNameRule::NAME_EMPTY:
        std::fprintf(stderr, "storyprofile: a player's name cannot be empty or only blanks\n%s", USAGE);
        return 1;
    case PlayerNameRule::NAME_NOT_SHOWN:
        if (notShown == 0)
            std::fprintf(stderr, "storyprofile: a player's name is UTF-8 text\n%s", USAGE);
        else
            std::fprintf(stderr,
                         "storyprofile: the game's name field cannot show U+%04X, so a player's name cannot hold "
                         "it\n%s",
                         static_cast<unsigned>(notShown), USAGE);
        return 1;
    case PlayerNameRule::NAME_TOO_LONG:
        std::fprintf(stderr, "storyprofile: a player's name has at most %d characters, as the game's name field "
                             "holds\n%s",
                     static_cast<int>(rule.maxLength()), USAGE);
        return 1;
    case PlayerNameRule::NAME_TOO_WIDE:
        std::fprintf(stderr, "storyprofile: a player's name fits the game's name field, %d pixels wide\n%s",
                     static_cast<int>(rule.maxWidth()), USAGE);
        return 1;
    }
    Kb2::SmartPtr<Kb2::PropertyStore> texts(new Kb2::PropertyStore());
    if (!texts->loadFile(data + "/properties/attic_texts.xml")) {
        std::fprintf(stderr, "storyprofile: cannot read %s/properties/attic_texts.xml\n", data.c_str());
        return 1;
    }

    Kb2::SmartPtr<Vellumore5Player> player(new Vellumore5Player(name));
    const int closing = Vellumore5Player::CLOSING_CONTAINER;
    for (int container = 1; container <= closing; ++container) {
        for (int slot = 1; slot <= SceneAttic::SLOTS; ++slot) {
            if (container == closing && slot == SceneAttic::SLOTS && reached == 0)
                continue;
            const std::string code = codeOf(texts.get(), container, slot);
            const std::pair<std::string, int32_t> split = SceneAttic::splitKeepsakeCode(Kb2::UTF8String(code));
            const int location = SceneAttic::locationNumber(split.first);
            if (location < 1 || split.second < 1 || split.second > Vellumore5Player::ROUNDS) {
                std::fprintf(stderr, "storyprofile: no keepsake code %d_%d in the data\n", container, slot);
                return 1;
            }
            player->m_RoundScore[location - 1][split.second - 1] = GOLD;
            player->m_StarShown[location - 1][split.second - 1] = true;
        }
        player->m_OpenedContainer[container - 1] = true;
        if (container < closing)
            player->setBonusRoundCompleted(container, true);
    }
    player->m_CurrentContainer = closing;
    player->m_PreviousRound = SceneAttic::SLOTS - 1;
    player->m_CurrentRound = SceneAttic::SLOTS;
    // Further along, as the bonus rounds' ends and the closing pictures
    // leave the record.
    if (reached >= 1) {
        player->m_PreviousRound = SceneAttic::SLOTS;
        player->setBonusRoundCompleted(closing, true);
    }
    if (reached >= 2) {
        player->setBonusRoundCompleted(Vellumore5Player::LAST_CONTAINER, true);
        player->m_CurrentContainer = Vellumore5Player::LAST_CONTAINER;
    }
    if (reached >= 3)
        player->setBonusRoundCompleted(Vellumore5Player::STORY_COMPLETED, true);
    for (int flag = 0; flag < Vellumore5Player::TUTORIALS; ++flag)
        player->setSeenTutorial(flag, true);

    Kb2::setApplicationName("Vellumore5");
    Kb2::ObjectFactory::get()->registerType(Vellumore5Player::TYPE_NAME, &Vellumore5Player::create);
    Kb2::PlayerManager* players = Kb2::PlayerManager::create(PLAYERS_VERSION);
    players->load();
    // The game's player list shows and manages no more players than its
    // slots: a further one would be greeted but could not be chosen or
    // removed there.
    if (!players->hasPlayer(name) && players->getPlayers().size() >= DialogPlayerSelect::SLOTS) {
        std::fprintf(stderr,
                     "storyprofile: the game's players list is full (%d players, as many as the game can list); "
                     "give the name of one of them to replace it, or remove one in the game first\n",
                     static_cast<int>(players->getPlayers().size()));
        Kb2::PlayerManager::releaseInstance();
        return 1;
    }
    if (players->hasPlayer(name))
        players->deletePlayer(name);
    players->addPlayer(player.get());
    // Its file first: making it current reads the file.
    players->savePlayer(player.get());
    players->setCurrentPlayer(name);
    const bool saved = players->save();
    const std::string where = players->getPlayerPath(name);
    Kb2::PlayerManager::releaseInstance();
    if (!saved) {
        std::fprintf(stderr, "storyprofile: cannot save the players\n");
        return 1;
    }
    std::printf("%s\n", where.c_str());
    return 0;
}
