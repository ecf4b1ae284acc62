// A request for a mouse cursor kind. Each active counter puts its request
// value into the process-wide list of its kind; the game window shows the
// highest kind that has a request. Kinds: 0 arrow, 1 and 2 hand, 3 text
// beam, 4 wait, 5 start-up, 6 help, 7 forbidden, 8 hidden.
#pragma once

#include <cstdint>

#include "engine/core/KbVector.h"

namespace Kb2 {

class BaseObject;

class MouseCursorCounter {
public:
    static const int32_t KIND_COUNT = 9;

    // Inactive. The value identifies the requester (usually the owner).
    explicit MouseCursorCounter(int32_t kind = 0, BaseObject* value = nullptr);
    // Withdraws the request when still active.
    virtual ~MouseCursorCounter();
    MouseCursorCounter(const MouseCursorCounter&) = delete;
    MouseCursorCounter& operator=(const MouseCursorCounter&) = delete;

    // On: adds the value to its kind's list; off: removes the first equal
    // entry. Nothing when unchanged, so a counter requests once at most.
    void setActive(bool active);
    // Changes the request value, moving the request while active.
    void setCursor(BaseObject* value);

    bool isActive() const { return m_active != 0; }
    int32_t getKind() const { return m_kind; }
    BaseObject* getValue() const { return m_value; }

    // The request list of a kind (kinds outside 0 to 8 have an empty one).
    static const KbVector<BaseObject*>& requests(int32_t kind);
    // The highest kind with at least one request; 0 when there is none.
    static int32_t shownCursor();

private:
    static KbVector<BaseObject*>* list(int32_t kind);

    uint8_t m_active;
    int32_t m_kind;
    BaseObject* m_value;
};

} // namespace Kb2
