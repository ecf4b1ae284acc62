/*
 * Steps a sprite client's frames. Update adds up time and moves one frame per frame time, and at
 * the end frame it starts the next loop or, under ping-pong, turns round. Finish shows the end
 * frame. A start or end of -1 is resolved at each update to 0 or to the sprite's last frame. The
 * sprite comes from casting the client, so with no sprite the frame count and current frame are
 * read as 0.
 */
#include "engine/scene/ModifierFrame.h"

#include "engine/core/AbstractProperty.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/StringConversion.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/iSpriteFrames.h"

namespace Kb2 {

// The defaults are endless loops, 100 ms per frame, the full frame range, forward and no
// ping-pong.
ModifierFrame::ModifierFrame(const PropertyNode* properties) : ModifierFrame(-1, 100, -1, -1, false, false)
{
    if (!properties)
        return;
    if (properties->hasChild("loopcount"))
        m_loops = asInt(properties->getProperty("loopcount"));
    if (properties->hasChild("frametime"))
        m_frameTime = asInt(properties->getProperty("frametime"));
    static const std::string directions[2] = {"forward", "backward"};
    // The current direction (forward) is the fallback index, and only index 1 means backward.
    m_backward = properties->getEnum("framedirection", directions, 2, m_backward ? 1 : 0) == 1;
}

ModifierFrame::ModifierFrame(int32_t frameTime) : ModifierFrame(-1, frameTime, -1, -1, false, false) {}

ModifierFrame::ModifierFrame(int32_t loops, int32_t frameTime, int32_t startFrame, int32_t endFrame, bool backward,
                             bool pingPong)
    : m_loops(loops),
      m_frameTime(frameTime),
      m_startFrame(startFrame),
      m_endFrame(endFrame),
      m_elapsed(0),
      m_backward(backward),
      m_pingPong(pingPong),
      m_first(true)
{
}

BaseObject* ModifierFrame::create(AbstractProperty* description)
{
    return new ModifierFrame(asNode(description));
}

std::string ModifierFrame::describe() const
{
    std::string text = Modifier::describe() + "[" + intToString(m_startFrame) + " -> " + intToString(m_endFrame) +
                       "] " + intToString(m_frameTime) + "ms";
    if (m_loops != 1)
        text += " looped";
    return text + "; ";
}

iSpriteFrames* ModifierFrame::frames() const
{
    // This is null when the client offers no frames, and show then does nothing.
    return dynamic_cast<iSpriteFrames*>(client());
}

void ModifierFrame::show(int32_t frame)
{
    if (iSpriteFrames* sprite = frames())
        sprite->setFrame(frame);
}

void ModifierFrame::update(int32_t elapsedMs)
{
    // A disabled step changes no frame any more. The animation tree skips
    // it by itself; a node's own list updates whatever it holds, so here
    // it only finishes (without showing its end frame), and the list lets
    // it go as the tree's purge would.
    if (isDisabled()) {
        setFinishedBit();
        return;
    }
    iSpriteFrames* sprite = frames();
    const int32_t s = m_startFrame < 0 ? 0 : m_startFrame;
    // A frame time of 0 or less would never let time run out, so the start frame is shown and
    // finish jumps to the end frame.
    if (m_frameTime <= 0) {
        show(s);
        finish();
        return;
    }
    // The first update puts the sprite on the start frame, so the current frame read below starts
    // there.
    if (m_first) {
        show(s);
        m_first = false;
    }
    const int32_t count = sprite ? sprite->frameCount() : 0;
    const int32_t last = count > 0 ? count - 1 : 0;
    const int32_t e = m_endFrame < 0 ? last : m_endFrame;
    // The frame is read back from the sprite each update, so frame changes made elsewhere are
    // carried on from.
    int32_t c = sprite ? sprite->currentFrame() : 0;

    m_elapsed += elapsedMs;
    if (m_elapsed < m_frameTime) {
        show(c);
        return;
    }
    // Several frames may pass in one update. Example: s 0, e 3, 100 ms, c 2, elapsed 250 → c 3
    // with 150 left → endless loops wrap to c 0 with 50 left.
    while (m_elapsed >= m_frameTime) {
        m_elapsed -= m_frameTime;
        if (c == e) {
            // On the last loop, finish shows the end frame and drops any leftover time.
            if (m_loops == 1) {
                finish();
                return;
            }
            if (m_loops > 0)
                --m_loops;
            if (!m_pingPong) {
                c = s;
            } else {
                // The ends are exchanged as concrete frames, so that the
                // defaults (-1) bounce too; the next update steps toward the
                // other end.
                m_startFrame = e;
                // Example: s 0, e 3 forward at c 3 → start 3, end 0, backward, c 2; at c 0 the
                // ends swap back and c becomes 1.
                m_endFrame = s;
                m_backward = !m_backward;
                if (m_backward)
                    c = c > 0 ? c - 1 : last;
                else
                    c = c < last ? c + 1 : s;
            }
        } else if (!m_backward) {
            // A current frame past the end frame keeps going up to the last frame, then wraps to 0
            // and climbs back to the end frame.
            c = (c < e || c < last) ? c + 1 : 0;
        } else {
            // This mirrors the forward step: it wraps from 0 to the last frame.
            c = (c > e || c > 0) ? c - 1 : last;
        }
    }
    show(c);
}

void ModifierFrame::finish()
{
    Modifier::finish();
    // An explicit end frame is shown; otherwise the sprite's last frame, or 0 when there is no
    // sprite.
    if (m_endFrame >= 0) {
        show(m_endFrame);
        return;
    }
    iSpriteFrames* sprite = frames();
    const int32_t count = sprite ? sprite->frameCount() : 0;
    show(count > 0 ? count - 1 : 0);
}

} // namespace Kb2
