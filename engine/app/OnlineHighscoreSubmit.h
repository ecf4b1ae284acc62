// Sends one score to the service. The reply body is not read.
#pragma once

#include <cstdint>
#include <string>

#include "engine/app/OnlineHighscoreTask.h"

namespace Kb2 {

class HighScoreEntry;

class OnlineHighscoreSubmit : public OnlineHighscoreTask {
    KB2_CLASS_RECORD(OnlineHighscoreSubmit)

public:
    // "action" "submit", "score" (the check token), then the entry's own
    // parameters ("name", "uid", "s").
    OnlineHighscoreSubmit(int32_t mode, const std::string& baseAddress, const HighScoreEntry& entry);
    ~OnlineHighscoreSubmit() override;

    int32_t perform() override;

    // The check token of a submission: three random digits followed by
    // eight hexadecimal digits of a checksum over those digits, the name,
    // the game's score name, the mode and the score. It only lets the
    // service notice a submission altered on the way; it holds no secret,
    // and any real check of scores belongs to the service.
    static std::string makeToken(int32_t digits, const std::string& name, const std::string& game, int32_t mode,
                                 int32_t score);
};

} // namespace Kb2
