// Asks the service for the size of an online table and the player's place
// in it. The reply is a property document holding "count" and, optionally,
// "place".
#pragma once

#include <cstdint>

#include "engine/app/OnlineHighscoreTask.h"

namespace Kb2 {

class OnlineHighscoreInfo : public OnlineHighscoreTask {
    KB2_CLASS_RECORD(OnlineHighscoreInfo)

public:
    // "action" "info"; with a current player also "name" and "uid" (the
    // high-score manager's).
    OnlineHighscoreInfo(int32_t mode, const std::string& baseAddress);
    ~OnlineHighscoreInfo() override;

    int32_t perform() override;

    // -1 until read.
    int32_t getCount() const;
    int32_t getPlace() const;

private:
    int32_t m_count;
    int32_t m_place;
};

} // namespace Kb2
