/*
 * Tasks start enabled, unmarked, unregistered, unstarted and idle, with empty default start, tick
 * and stop.
 */
#include "engine/core/iTask.h"

namespace Kb2 {

iTask::iTask() : m_enabled(1), m_removeMark(0), m_registered(0), m_started(0), m_busy(0) {}

void iTask::start() {}

void iTask::tick(int) {}

void iTask::stop() {}

void iTask::setEnabled(bool enabled)
{
    m_enabled = enabled ? 1 : 0;
}

} // namespace Kb2
