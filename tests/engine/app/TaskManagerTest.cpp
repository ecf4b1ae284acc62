#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/app/TaskPurge.h"
#include "engine/app/TaskRender.h"
#include "engine/app/TaskTickUpdate.h"
#include "engine/app/TaskmanagerTimed.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/TaskManager.h"
#include "tests/engine/scene/FakeSceneTree.h"

using Kb2::iTask;
using Kb2::SmartPtr;

namespace {

// A task that logs its calls and may run an action during its tick.
class LogTask : public iTask {
public:
    LogTask(const std::string& name, std::vector<std::string>* log) : m_name(name), m_log(log) { setRegistered(true); }

    void start() override { m_log->push_back(m_name + " start"); }
    void tick(int ms) override
    {
        m_log->push_back(m_name + " " + std::to_string(ms));
        if (action)
            action();
    }
    void stop() override { m_log->push_back(m_name + " stop"); }

    std::function<void()> action;

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

// The timed manager on a clock the test moves: sleeping advances it.
class ScriptedManager : public Kb2::TaskmanagerTimed {
public:
    int64_t readClock() override { return now; }
    void sleep(int64_t ms) override
    {
        slept.push_back(ms);
        now += ms;
    }

    // One frame as the main loop runs it, after `work` ms since the last.
    void frame(int64_t work)
    {
        now += work;
        previousTime = currentTime;
        currentTime = readClock();
        tick();
    }

    int64_t now = 100000;
    std::vector<int64_t> slept;
};

} // namespace

TEST(TaskManagerTest, TimedTickSleepsToTheFrameTimeAndCapsTheStep)
{
    std::vector<std::string> log;
    SmartPtr<ScriptedManager> manager(new ScriptedManager());
    manager->currentTime = manager->now;
    manager->addTask(new LogTask("a", &log));

    manager->frame(5); // early: sleeps the rest of 16 ms, then measures again
    manager->frame(250); // a stall: the tasks get 100, the statistics 250
    manager->frame(16);
    EXPECT_EQ(manager->slept, (std::vector<int64_t>{11}));
    EXPECT_EQ(log, (std::vector<std::string>{"a start", "a 16", "a 100", "a 16"}));
    EXPECT_EQ(manager->longestFrame, 250);
    EXPECT_EQ(manager->shortestFrame, 16);
    EXPECT_EQ(manager->frameCounter, 3u);

    // A clock that went backwards gives no negative step and no long sleep.
    log.clear();
    manager->slept.clear();
    manager->now -= 1000;
    manager->previousTime = manager->currentTime;
    manager->currentTime = manager->now;
    manager->tick();
    EXPECT_EQ(manager->slept, (std::vector<int64_t>{16}));
    EXPECT_EQ(log, (std::vector<std::string>{"a 0"}));
}

TEST(TaskManagerTest, FrameTimeFollowsTheManifestDefault)
{
    SmartPtr<Kb2::TaskmanagerTimed> timed(new Kb2::TaskmanagerTimed());
    EXPECT_EQ(timed->frameTime, 16);
    SmartPtr<Kb2::TaskManager> plain(new Kb2::TaskManager());
    EXPECT_EQ(plain->frameTime, 0);
}

TEST(TaskManagerTest, ChangesDuringAPassTakeEffectAfterIt)
{
    std::vector<std::string> log;
    SmartPtr<Kb2::TaskManager> manager(new Kb2::TaskManager());
    SmartPtr<LogTask> a(new LogTask("a", &log));
    SmartPtr<LogTask> b(new LogTask("b", &log));
    SmartPtr<LogTask> late(new LogTask("late", &log));
    manager->addTask(a);
    manager->addTask(b);
    // a removes itself and adds another; both changes wait for the pass.
    a->action = [&]() {
        manager->removeTask(a);
        manager->addTask(late);
    };
    manager->tick();
    EXPECT_EQ(log, (std::vector<std::string>{"a start", "a 0", "b start", "b 0"}));
    a->action = nullptr;

    log.clear();
    manager->tick();
    EXPECT_EQ(log, (std::vector<std::string>{"b 0", "late start", "late 0"}));

    // Adding a listed task again moves it to the end.
    log.clear();
    manager->addTask(b);
    manager->tick();
    EXPECT_EQ(log, (std::vector<std::string>{"late 0", "b 0"}));
    EXPECT_EQ(manager->getTasks().size(), 2);
    // Also when given the listed entry itself.
    log.clear();
    manager->addTask(manager->getTasks()[0]);
    manager->tick();
    EXPECT_EQ(log, (std::vector<std::string>{"b 0", "late 0"}));
    EXPECT_EQ(manager->getTasks().size(), 2);
}

TEST(TaskManagerTest, MarkedDisabledAndUnregisteredTasks)
{
    std::vector<std::string> log;
    SmartPtr<Kb2::TaskManager> manager(new Kb2::TaskManager());
    SmartPtr<LogTask> marked(new LogTask("marked", &log));
    SmartPtr<LogTask> disabled(new LogTask("disabled", &log));
    SmartPtr<LogTask> stranger(new LogTask("stranger", &log));
    stranger->setRegistered(false);
    marked->markForRemoval();
    disabled->setEnabled(false);
    manager->addTask(marked);
    manager->addTask(disabled);
    manager->addTask(stranger);

    manager->tick();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(manager->getTasks().size(), 2); // the marked one is gone
    EXPECT_FALSE(disabled->isStarted());

    disabled->setEnabled(true);
    manager->tick();
    manager->tick();
    EXPECT_EQ(log, (std::vector<std::string>{"disabled start", "disabled 0", "disabled 0"}));

    // Going away, the manager unregisters and stops what it lists.
    log.clear();
    manager = nullptr;
    EXPECT_EQ(log, (std::vector<std::string>{"disabled stop", "stranger stop"}));
    EXPECT_FALSE(disabled->isRegistered());
}

TEST(TaskManagerTest, StatisticsAverageOverEachInterval)
{
    SmartPtr<ScriptedManager> manager(new ScriptedManager());
    manager->currentTime = manager->now;
    manager->resetStatistics();
    EXPECT_FLOAT_EQ(manager->averageFrame, -1.0f);
    for (int i = 0; i < 50; ++i)
        manager->frame(20);
    // The interval closes in the 50th frame, before that frame is counted.
    EXPECT_FLOAT_EQ(manager->averageFrame, 1000.0f / 49.0f);
    EXPECT_EQ(manager->longestFrame, -1);
}

TEST(TaskManagerTest, ClockIsWidenedAcrossTheWrap)
{
    SmartPtr<Kb2::TaskManager> manager(new Kb2::TaskManager());
    int64_t first = manager->readClock();
    int64_t second = manager->readClock();
    EXPECT_GE(second, first);

    // Readings of the 32-bit clock just before and after it wraps.
    struct WrappingClock : Kb2::TaskManager {
        using Kb2::TaskManager::advanceClock;
    };
    SmartPtr<WrappingClock> clock(new WrappingClock());
    const int64_t start = clock->advanceClock(0xFFFFFFF0u);
    EXPECT_EQ(clock->advanceClock(0xFFFFFFFFu) - start, 15);
    EXPECT_EQ(clock->advanceClock(0x00000010u) - start, 32);
    EXPECT_EQ(clock->advanceClock(0x80000010u) - start, 32 + 0x80000000ll);
    EXPECT_EQ(clock->advanceClock(0x00000020u) - start, 48 + 0x100000000ll);
}

TEST(BuiltInTasksTest, TickUpdateVisitsLiveNodesThenTheAnimations)
{
    AppTest::FakeHooks hooks;
    SmartPtr<AppTest::FakeNode> root(new AppTest::FakeNode("root"));
    AppTest::FakeNode* a = root->add(new AppTest::FakeNode("a"));
    a->add(new AppTest::FakeNode("a1"));
    root->add(new AppTest::FakeNode("asleep"))->suspended = true;
    root->add(new AppTest::FakeNode("gone"))->obsolete = true;
    root->add(new AppTest::FakeNode("b"));
    SmartPtr<AppTest::FakeNode> animations(new AppTest::FakeNode("animations"));

    SmartPtr<Kb2::TaskTickUpdate> update(new Kb2::TaskTickUpdate(root.get(), animations.get()));
    update->tick(16);
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"update root 16", "update a 16", "update a1 16", "update b 16",
                                                     "animations 16"}));
    AppTest::freeTree(root.get());
}

TEST(BuiltInTasksTest, PurgeUnlinksAndReleasesObsoleteNodes)
{
    AppTest::FakeHooks hooks;
    std::vector<std::string> destroyed;
    SmartPtr<AppTest::FakeNode> root(new AppTest::FakeNode("root"));
    AppTest::FakeNode* keep = root->add(new AppTest::FakeNode("keep"));
    AppTest::FakeNode* middle = root->add(new AppTest::FakeNode("middle"));
    AppTest::FakeNode* last = root->add(new AppTest::FakeNode("last"));
    AppTest::FakeNode* inner = middle->add(new AppTest::FakeNode("inner"));
    middle->add(new AppTest::FakeNode("inner2"));
    inner->obsolete = true;  // its parent's first child
    middle->obsolete = true; // behind a predecessor
    inner->destroyed = &destroyed;
    middle->destroyed = &destroyed;
    middle->addRef(); // kept by the test to look at it afterwards

    SmartPtr<Kb2::TaskPurge> purge(new Kb2::TaskPurge(root.get(), nullptr));
    purge->tick(16);
    EXPECT_EQ(destroyed, (std::vector<std::string>{"inner"}));
    EXPECT_EQ(root->firstChild, keep);
    EXPECT_EQ(keep->next, last);
    EXPECT_EQ(middle->firstChild->name, "inner2");
    EXPECT_EQ(middle->parent, nullptr);
    EXPECT_EQ(middle->next, nullptr);
    EXPECT_FALSE(middle->obsolete);
    EXPECT_EQ(middle->getRefCount(), 1); // the tree's reference is gone
    AppTest::freeTree(middle);
    middle->release();
    EXPECT_EQ(destroyed, (std::vector<std::string>{"inner", "middle"}));
    EXPECT_TRUE(hooks.calls.empty()); // no animation tree
    AppTest::freeTree(root.get());
}

TEST(BuiltInTasksTest, TasksSkipTheirWorkWithoutHooksAndRenderDrawsTheTree)
{
    SmartPtr<AppTest::FakeNode> root(new AppTest::FakeNode("root"));
    SmartPtr<Kb2::TaskRender> render(new Kb2::TaskRender(root.get()));
    SmartPtr<Kb2::TaskTickUpdate> update(new Kb2::TaskTickUpdate(root.get(), nullptr));
    render->tick(16); // nothing installed: nothing happens
    update->tick(16);
    {
        AppTest::FakeHooks hooks;
        render->tick(16);
        EXPECT_EQ(hooks.calls, (std::vector<std::string>{"render root"}));
    }
    EXPECT_EQ(root->getRefCount(), 3); // the test and both tasks
}
