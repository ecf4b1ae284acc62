// Steps the image frames of a sprite client: from a start to an end frame
// (-1: the first / the last), forward or backward, looping a number of
// times (-1: for ever) or bouncing between the two ends (ping-pong; each
// arrival at an end counts one loop). A client that offers no frames is not
// stepped.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/Modifier.h"

namespace Kb2 {

class AbstractProperty;
class PropertyNode;
class iSpriteFrames;

class ModifierFrame : public Modifier {
    KB2_CLASS_RECORD(ModifierFrame)

public:
    // From a description: "loopcount", "frametime" (100 when absent) and
    // "framedirection" ("forward" or "backward").
    explicit ModifierFrame(const PropertyNode* properties);
    explicit ModifierFrame(int32_t frameTime);
    ModifierFrame(int32_t loops, int32_t frameTime, int32_t startFrame, int32_t endFrame, bool backward,
                  bool pingPong);

    // The object factory's create function ("ModifierFrame").
    static BaseObject* create(AbstractProperty* description);

    std::string describe() const override;
    // Once disabled, only sets the finished bit: the frame shown stays.
    void update(int32_t elapsedMs) override;
    // Finishes and shows the end frame (the last frame when it is -1).
    void finish() override;

    int32_t loops() const { return m_loops; }
    int32_t frameTime() const { return m_frameTime; }
    void setFrameTime(int32_t frameTime) { m_frameTime = frameTime; }
    int32_t startFrame() const { return m_startFrame; }
    int32_t endFrame() const { return m_endFrame; }
    bool isBackward() const { return m_backward; }
    void setBackward(bool backward) { m_backward = backward; }
    bool isPingPong() const { return m_pingPong; }

private:
    iSpriteFrames* frames() const;
    void show(int32_t frame);

    int32_t m_loops;
    int32_t m_frameTime;
    int32_t m_startFrame;
    int32_t m_endFrame;
    int32_t m_elapsed;
    bool m_backward;
    bool m_pingPong;
    bool m_first;
};

} // namespace Kb2
