/*
 * Sends one score to the service, with a check token built from the entry, the mode and the "game"
 * parameter that the base constructor added. perform reports only whether the transfer succeeded,
 * because the body is discarded.
 */
#include "engine/app/OnlineHighscoreSubmit.h"

#include <cstdlib>

#include "engine/app/HighScoreEntry.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/StringConversion.h"

namespace Kb2 {

OnlineHighscoreSubmit::OnlineHighscoreSubmit(int32_t mode, const std::string& baseAddress,
                                             const HighScoreEntry& entry)
    : OnlineHighscoreTask(mode, baseAddress, "submit")
{
    // Read back from the request, so the token uses the same game name the request sends.
    std::string game = asString(m_request.parameters->getProperty("game"));
    m_request.addParameter("score", makeToken(std::rand() % 1000, entry.getName(), game, mode, entry.getScore()));
    entry.addRequestParameters(m_request);
}

OnlineHighscoreSubmit::~OnlineHighscoreSubmit()
{
    stopRequest();
}

int32_t OnlineHighscoreSubmit::perform()
{
    // With no reply buffer, fetch discards the body.
    return fetch(nullptr) ? 0 : 1;
}

std::string OnlineHighscoreSubmit::makeToken(int32_t digits, const std::string& name, const std::string& game,
                                             int32_t mode, int32_t score)
{
    // Brings any input into 0 to 999, so -5 becomes 995, then pads it to three digits, so 7
    // becomes "007".
    std::string number = intToString(((digits % 1000) + 1000) % 1000);
    while (number.size() < 3)
        number = "0" + number;
    // The newline separators put the field boundaries into the checksum, so the name "ab" with the
    // game "c" differs from "a" with "bc".
    const std::string checked = number + "\n" + name + "\n" + game + "\n" + intToString(mode) + "\n" +
                                intToString(score);
    // FNV-1a, 32 bits.
    uint32_t hash = 0x811C9DC5u;
    for (unsigned char c : checked) {
        hash ^= c;
        hash *= 0x01000193u;
    }
    // Gives eleven characters: the three digits, then the eight hexadecimal digits of the
    // checksum.
    return number + intToHexString(hash, 8);
}

} // namespace Kb2
