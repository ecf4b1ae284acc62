/*
 * Keeps one process-wide request list per cursor kind. A counter adds its value when activated and
 * removes one equal entry when deactivated or destroyed. shownCursor scans the lists from the
 * highest kind down.
 */
#include "engine/core/MouseCursorCounter.h"

namespace Kb2 {

namespace {

KbVector<BaseObject*>* lists()
{
    // Kept for the whole run: counters held by objects that die during
    // static destruction may still withdraw their requests.
    static KbVector<BaseObject*>* requestLists = new KbVector<BaseObject*>[MouseCursorCounter::KIND_COUNT];
    return requestLists;
}

// Returned for kinds out of range, so requests always has a list to hand back.
const KbVector<BaseObject*> g_noRequests;

} // namespace

MouseCursorCounter::MouseCursorCounter(int32_t kind, BaseObject* value) : m_active(0), m_kind(kind), m_value(value) {}

MouseCursorCounter::~MouseCursorCounter()
{
    setActive(false);
}

KbVector<BaseObject*>* MouseCursorCounter::list(int32_t kind)
{
    if (kind < 0 || kind >= KIND_COUNT)
        return nullptr;
    return &lists()[kind];
}

void MouseCursorCounter::setActive(bool active)
{
    // An unchanged state returns early, so one counter contributes at most one entry.
    if (active == (m_active != 0))
        return;
    m_active = active ? 1 : 0;
    KbVector<BaseObject*>* requests = list(m_kind);
    // With a kind out of range the flag still changes but no list is touched.
    if (!requests)
        return;
    if (active)
        requests->pushBack(m_value);
    else
        requests->remove(m_value);
}

void MouseCursorCounter::setCursor(BaseObject* value)
{
    KbVector<BaseObject*>* requests = list(m_kind);
    // While active, the old value is removed and the new one appended, so the request moves to the
    // end of its list.
    if (m_active && requests) {
        requests->remove(m_value);
        m_value = value;
        requests->pushBack(m_value);
    } else {
        m_value = value;
    }
}

const KbVector<BaseObject*>& MouseCursorCounter::requests(int32_t kind)
{
    KbVector<BaseObject*>* requests = list(kind);
    return requests ? *requests : g_noRequests;
}

int32_t MouseCursorCounter::shownCursor()
{
    // The loop stops above kind 0, which is the answer whether or not kind 0 has requests.
    for (int32_t kind = KIND_COUNT - 1; kind > 0; --kind) {
        if (!lists()[kind].empty())
            return kind;
    }
    return 0;
}

} // namespace Kb2
