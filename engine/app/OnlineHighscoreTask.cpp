#include "engine/app/OnlineHighscoreTask.h"

#include "engine/app/BufferDataWriter.h"
#include "engine/app/URLConnection.h"
#include "engine/core/BasicProperties.h"
#include "engine/core/MutexLock.h"
#include "platform/kernel32/kernel32.h"
#include "platform/winmm/winmm.h"

namespace Kb2 {

OnlineHighscoreTask::OnlineHighscoreTask(int32_t mode, const std::string& baseAddress, const std::string& action)
    : m_timeout(DEFAULT_TIMEOUT), m_failed(false), m_finished(false), m_started(false), m_requestStart(0), m_entered(false)
{
    // libcurl's process-wide start-up is not thread-safe: done here, on the
    // thread that makes requests, before any request thread exists.
    URLConnection::initialize();
    m_request.parse(baseAddress);
    std::string game;
    if (BasicProperties* texts = BasicProperties::getInstance())
        game = texts->getText("GAME_HIGHSCORE_NAME");
    m_request.addParameter("game", game);
    m_request.addParameter("mode", mode);
    m_request.addParameter("action", action);
}

OnlineHighscoreTask::~OnlineHighscoreTask()
{
    stopThread();
}

void OnlineHighscoreTask::destroy()
{
    // Before any destructor runs: the thread still uses the whole object.
    stopThread();
    BaseObject::destroy();
}

void OnlineHighscoreTask::stopThread()
{
    // A thread stopped before its run begins never runs it, and the thread
    // object would then wait for that run for ever: let the run begin (it
    // sees the stop at its first progress call).
    while (m_started && isRunning() && !m_entered.load(std::memory_order_acquire))
        Sleep(1);
    kill();
}

void OnlineHighscoreTask::startRequest()
{
    m_started = true;
    m_requestStart = timeGetTime();
    start();
    if (!isRunning() && !isFinished()) {
        m_failed.store(true, std::memory_order_release);
        m_finished.store(true, std::memory_order_release);
    }
}

void OnlineHighscoreTask::stopRequest()
{
    stopThread();
    if (!isFinished()) {
        m_failed.store(true, std::memory_order_release);
        m_finished.store(true, std::memory_order_release);
    }
}

URL OnlineHighscoreTask::getRequest() const
{
    MutexLock lock(getMutex());
    return m_request;
}

std::string OnlineHighscoreTask::getAddress() const
{
    return getRequest().toString();
}

uint32_t OnlineHighscoreTask::run()
{
    m_entered.store(true, std::memory_order_release);
    int32_t result = perform();
    if (result != 0)
        m_failed.store(true, std::memory_order_release);
    m_finished.store(true, std::memory_order_release);
    return 0;
}

bool OnlineHighscoreTask::fetch(std::string* reply)
{
    URLConnection connection;
    {
        MutexLock lock(getMutex());
        connection.setUrl(m_request);
        connection.setTimeout(m_timeout);
    }
    BufferDataWriter buffer;
    if (reply)
        connection.setWriter(&buffer);
    if (!connection.perform())
        return false;
    if (!reply)
        return true;
    if (buffer.empty())
        return false;
    buffer.pushBack('\0');
    *reply = buffer.data();
    return true;
}

} // namespace Kb2
