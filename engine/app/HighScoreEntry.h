// One score in a high-score table: the player's name, the score, whether it
// came with the game, the installation's score identity and, for entries of
// an online list, their place.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"

namespace Kb2 {

class AbstractProperty;
class PropertyNode;
class URL;

class HighScoreEntry : public BaseObject {
    KB2_CLASS_RECORD(HighScoreEntry)

public:
    // Names are kept as valid UTF-8: ill-formed sequences become U+FFFD.
    // A new entry of the name with score 0, the high-score manager's uid and
    // no place.
    explicit HighScoreEntry(const std::string& name);
    // An entry read from a node: the online form ("uid", "name", "score")
    // when the node has "uid", else the file form ("playername",
    // "scorevalue", "isprefilledscore").
    explicit HighScoreEntry(AbstractProperty* node);
    ~HighScoreEntry() override;

    // The object factory's creator ("HighScoreEntry").
    static BaseObject* create(AbstractProperty* description);
    // The entry of an online reply; never null.
    static HighScoreEntry* createFromNode(PropertyNode* node);

    // Writes the file form and types the node "HighScoreEntry".
    virtual void save(PropertyNode* node);
    virtual int32_t getScore() const;
    // Adds "name", "uid" and "s" (the score) to a submission.
    virtual void addRequestParameters(URL& request) const;
    // This score minus the other (held within 32 bits).
    virtual int32_t compareScore(int32_t otherScore) const;
    // 0 or more when this entry stands at or above the other: by place when
    // this entry has one, else by score.
    virtual int32_t compare(const HighScoreEntry& other) const;

    const std::string& getName() const { return m_name; }
    bool isNamed() const { return m_named; }
    int32_t getScoreValue() const { return m_score; }
    void setScore(int32_t score) { m_score = score; }
    bool isPrefilled() const { return m_prefilled; }
    void setPrefilled(bool prefilled) { m_prefilled = prefilled; }
    int32_t getUid() const { return m_uid; }
    int32_t getPlace() const { return m_place; }
    void setPlace(int32_t place) { m_place = place; }

    // a - b held within the range of 32 bits, so comparisons of extreme
    // values keep their sign.
    static int32_t difference(int32_t a, int32_t b);

protected:
    std::string m_name;
    bool m_named;
    int32_t m_score;
    bool m_prefilled;
    int32_t m_uid;
    int32_t m_place;
};

} // namespace Kb2
