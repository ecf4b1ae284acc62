// One request to the online score service: an HTTP GET performed on a
// thread of its own. The high-score manager starts the queued requests one
// at a time and ends one that runs past its time limit; the game keeps its
// reference and polls isFinished, then hasFailed and the results.
//
// A request is never killed: past its time limit the transfer is stopped by
// libcurl's own limit or through its progress callback, and the thread is
// joined. The results are written by the request's thread under the task's
// mutex; finished is set last.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/app/URL.h"
#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/KbThread.h"

namespace Kb2 {

class Mutex;

class OnlineHighscoreTask : public BaseObject, private KbThread {
    KB2_CLASS_RECORD(OnlineHighscoreTask)

public:
    static constexpr uint32_t DEFAULT_TIMEOUT = 10000;

    // Parses the base address into the request and adds "game" (the
    // "GAME_HIGHSCORE_NAME" text), "mode" and "action".
    OnlineHighscoreTask(int32_t mode, const std::string& baseAddress, const std::string& action);
    ~OnlineHighscoreTask() override;

    // The transfer and the reading of the reply, on the request's thread:
    // 0 for success, anything else for failure.
    virtual int32_t perform() = 0;

    // Starts the thread and records the start time (on the calling
    // thread). A thread that cannot be made fails the request at once.
    void startRequest();
    bool hasStarted() const { return m_started; }
    bool isRequestRunning() const { return isRunning(); }
    // timeGetTime at startRequest.
    uint32_t getRequestStartTime() const { return m_requestStart; }
    // Stops a running transfer and waits for the thread; a request that did
    // not finish by itself ends failed.
    void stopRequest();

    bool isFinished() const { return m_finished.load(std::memory_order_acquire); }
    bool hasFailed() const { return m_failed.load(std::memory_order_acquire); }
    // The time limit in milliseconds; set it before the request starts.
    uint32_t getTimeout() const { return m_timeout; }
    void setTimeout(uint32_t milliseconds) { m_timeout = milliseconds; }
    // A copy of the request, taken under the task's mutex.
    URL getRequest() const;
    // The address the request fetches.
    std::string getAddress() const;
    // Held by the request's thread while it stores results.
    Mutex* getTaskMutex() const { return getMutex(); }

    // A request still running when its last reference goes is stopped and
    // joined before the object is destroyed.
    void destroy() override;

protected:
    // Performs the GET of a copy of the request. With a reply wanted, true
    // only when at least one byte arrived; the reply is the body up to its
    // first zero byte. Without, the body is discarded.
    bool fetch(std::string* reply);

    URL m_request;

private:
    uint32_t run() override;
    // Stops the thread (cooperatively) and waits for it.
    void stopThread();

    uint32_t m_timeout;
    std::atomic<bool> m_failed;
    std::atomic<bool> m_finished;
    bool m_started;
    uint32_t m_requestStart;
    // Set by the request's thread when run() begins.
    std::atomic<bool> m_entered;
};

} // namespace Kb2
