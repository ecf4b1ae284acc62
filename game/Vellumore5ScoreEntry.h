// The game's score entry for blitz best times: the engine's entry and the
// time the round took. A shorter time is the better entry; as a score it
// counts 0xFFFFF minus the time. The object factory knows it as
// "Vellumore5Score".
#pragma once

#include <cstdint>
#include <string>

#include "engine/app/HighScoreEntry.h"
#include "engine/core/ClassInfo.h"

class Vellumore5ScoreEntry : public Kb2::HighScoreEntry {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;
    static constexpr int32_t TIME_BASE = 0xFFFFF;

    Vellumore5ScoreEntry(const std::string& name, int32_t time);
    // The engine's fields; "time" when present, else the time the score
    // stands for.
    explicit Vellumore5ScoreEntry(Kb2::AbstractProperty* node);
    ~Vellumore5ScoreEntry() override;

    // The object factory's creator.
    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);
    // The entry factory of online range requests; never null.
    static Kb2::HighScoreEntry* createFromNode(Kb2::PropertyNode* node);

    // The engine's values, typed "Vellumore5Score", and "time".
    void save(Kb2::PropertyNode* node) override;
    // TIME_BASE minus the time.
    int32_t getScore() const override;
    // By place when this entry has one, else the shorter time stands higher.
    int32_t compare(const Kb2::HighScoreEntry& other) const override;

    int32_t getTime() const { return m_time; }

private:
    int32_t m_time;
};
