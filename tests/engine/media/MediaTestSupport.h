// Helpers for the resource tests: a resource kind whose loads the test
// drives (counted, blocked until released, failed on request), section files
// written into a temporary folder, and waiting for a condition.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/media/ResourceObject.h"
#include "tests/engine/core/CoreTestSupport.h"

namespace MediaTest {

// Shared state of every TestResource: a gate that loads wait at while it is
// closed, and counters.
struct LoadGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
    int permits = 0;
    int waiting = 0;
    std::atomic<int> loads{0};
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    std::atomic<int> unloads{0};

    void reset()
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = false;
        permits = 0;
        waiting = 0;
        loads = 0;
        running = 0;
        mostAtOnce = 0;
        unloads = 0;
    }
    void close()
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        permits = 0;
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = false;
        changed.notify_all();
    }
    // Lets one waiting (or the next) load through.
    void allowOne()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++permits;
        changed.notify_all();
    }
    int waitingLoads()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return waiting;
    }
    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [this] { return !closed || permits > 0; });
        if (closed)
            --permits;
        --waiting;
    }
};

inline LoadGate& gate()
{
    static LoadGate instance;
    return instance;
}

// A resource kind for the manager's tests ("TestResource"): its load passes
// the gate, remembers the loading thread and fails with the status named by
// the key "fail".
class TestResource : public Kb2::ResourceObject {
public:
    explicit TestResource(Kb2::AbstractProperty* description) : Kb2::ResourceObject(description), failWith(-1)
    {
        Kb2::PropertyNode* node = dynamic_cast<Kb2::PropertyNode*>(description);
        if (node && node->getProperty("fail"))
            failWith = Kb2::asInt(node->getProperty("fail"));
    }

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description) { return new TestResource(description); }
    static void registerKind() { Kb2::ObjectFactory::get()->registerType("TestResource", &TestResource::create); }

    void load() override
    {
        LoadGate& g = gate();
        int now = ++g.running;
        int most = g.mostAtOnce.load();
        while (now > most && !g.mostAtOnce.compare_exchange_weak(most, now)) {
        }
        int mine = ++ownRunning;
        if (mine > ownMost.load())
            ownMost = mine;
        g.pass();
        --ownRunning;
        ++g.loads;
        ++ownLoads;
        loadThread = std::this_thread::get_id();
        if (failWith != -1)
            setStatus(failWith);
        --g.running;
        markLoaded();
    }
    Kb2::BaseObject* payload() override { return this; }
    void unload() override
    {
        ++gate().unloads;
        Kb2::ResourceObject::unload();
    }

    int failWith;
    std::atomic<int> ownLoads{0};
    // Loads of this object under way at once, and the most seen.
    std::atomic<int> ownRunning{0};
    std::atomic<int> ownMost{0};
    std::thread::id loadThread;
};

// Polls the condition (no time limit of its own: ctest's time-out ends a hang).
inline void waitUntil(const std::function<bool()>& condition)
{
    while (!condition())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace MediaTest
