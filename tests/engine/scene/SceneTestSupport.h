// Test doubles for the scene tests: a probe modifier that logs its calls, a
// node with graphics settings and frames (what a sprite offers to
// modifiers), and a node that counts its position writes; a modifier run as
// a node runs it, and pi for turns.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/media/GraphicsSettings.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Modifier.h"
#include "engine/scene/iSpriteFrames.h"

namespace SceneTest {

const float PI = 3.14159265358979f;

// Starts a modifier as a node's own list does, then updates it.
inline void run(Kb2::Modifier& m, int32_t ms)
{
    if (!m.isStarted()) {
        m.start();
        m.setStarted();
    }
    m.update(ms);
}

// Logs "<name>:start", "<name>:update" and "<name>:finish" into a shared
// log, finishes after a number of updates (never when negative) and reports
// its destruction.
class Probe : public Kb2::Modifier {
public:
    Probe(const std::string& name, std::vector<std::string>* log, int finishAfter = -1, bool* destroyed = nullptr)
        : log(log), finishAfter(finishAfter), destroyed(destroyed)
    {
        setName(name);
    }
    ~Probe() override
    {
        if (destroyed)
            *destroyed = true;
    }

    void start() override
    {
        ++starts;
        note("start");
    }
    void update(int32_t elapsedMs) override
    {
        ++updates;
        lastElapsed = elapsedMs;
        note("update");
        if (onUpdate)
            onUpdate(*this);
        if (finishAfter >= 0 && updates >= finishAfter && !hasFinishedBit())
            finish();
    }
    void finish() override
    {
        ++finishes;
        note("finish");
        Kb2::Modifier::finish();
    }

    std::vector<std::string>* log;
    int finishAfter;
    bool* destroyed;
    int starts = 0;
    int updates = 0;
    int finishes = 0;
    int32_t lastElapsed = 0;
    std::function<void(Probe&)> onUpdate;

private:
    void note(const char* what)
    {
        if (log)
            log->push_back(name() + ":" + what);
    }
};

// A node that carries graphics settings (found through the interface query)
// and an image of frameTotal frames, as a sprite does.
class SpriteDouble : public Kb2::GameNode, public Kb2::GraphicsSettings, public Kb2::iSpriteFrames {
public:
    explicit SpriteDouble(const std::string& name = std::string(), int32_t frameTotal = 0)
        : Kb2::GameNode(name), frameTotal(frameTotal)
    {
    }

    const Kb2::ClassInfo* getClassInfo() const override { return &Kb2::GameNode::classInfo(); }
    Kb2::Interface* getInterface(const Kb2::ClassInfo* record) override
    {
        if (record == &Kb2::GraphicsSettings::classInfo())
            return static_cast<Kb2::GraphicsSettings*>(this);
        return nullptr;
    }
    Kb2::BaseObject* interfaceOwner() override { return this; }

    int32_t frameCount() const override { return frameTotal; }
    int32_t currentFrame() const override { return frame; }
    void setFrame(int32_t index) override
    {
        frame = index;
        shown.push_back(index);
    }

    int32_t frameTotal;
    int32_t frame = 0;
    std::vector<int32_t> shown;
};

// Counts the writes of x and y.
class CountingNode : public Kb2::GameNode {
public:
    using Kb2::GameNode::GameNode;
    void setX(float value) override
    {
        ++xWrites;
        Kb2::GameNode::setX(value);
    }
    void setY(float value) override
    {
        ++yWrites;
        Kb2::GameNode::setY(value);
    }
    void onCommand(const std::string& command, Kb2::BaseObject* argument) override
    {
        commands.push_back(command);
        arguments.push_back(argument);
    }

    int xWrites = 0;
    int yWrites = 0;
    std::vector<std::string> commands;
    std::vector<Kb2::BaseObject*> arguments;
};

// A node that reports its destruction into a log.
class TrackedNode : public Kb2::GameNode {
public:
    TrackedNode(const std::string& name, std::vector<std::string>* log) : Kb2::GameNode(name), log(log) {}
    ~TrackedNode() override
    {
        if (log)
            log->push_back("~" + name());
    }
    std::vector<std::string>* log;
};

} // namespace SceneTest
