// A modifier changes one game node, its client, over time. Modifiers run in
// the animation tree (siblings side by side, children after their parent has
// finished) or in a node's own modifier list (one after another).
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"

namespace Kb2 {

class AnimTree;
class GameNode;
template <class Node>
class TreeLinks;

class Modifier : public BaseObject {
    KB2_CLASS_RECORD(Modifier)

public:
    // Option bits.
    enum Option : uint32_t {
        // In a node's own list, holds back the modifiers behind it until it
        // has finished.
        OPTION_BLOCKING = 1,
        // When finished and removed, makes the client obsolete.
        OPTION_CLIENT_OBSOLETE = 2,
        // When finished and removed, drops the client's earlier animations
        // (in a node's own list: finishes and drops the earlier entries).
        OPTION_DROP_EARLIER = 4,
        // When finished and removed from the animation tree, disables the
        // nearest enclosing container unless that is the tree itself.
        OPTION_DISABLE_CONTAINER = 8,
        // At start, takes the start values from the client.
        OPTION_START_FROM_CLIENT = 16,
        // The target is relative: given value + start value.
        OPTION_RELATIVE = 32,
    };
    // State bits.
    enum State : uint32_t {
        STATE_STARTED = 1,
        STATE_FINISHED = 2,
    };

    Modifier();
    // Takes the modifier out of the animation tree when it was ever added.
    ~Modifier() override;

    // The base text, the name in double quotes and "; " when named, and
    // "Client: <...> " while a client is set and the modifier is enabled.
    std::string describe() const override;

    virtual void setDisabled(bool disabled);
    virtual void setClient(GameNode* client);
    virtual void start();
    // Sets the finished bit.
    virtual void finish();
    virtual bool isFinished() const;
    virtual void update(int32_t elapsedMs) = 0;

    GameNode* client() const { return m_client; }
    uint32_t options() const { return m_options; }
    void setOptions(uint32_t options) { m_options = options; }
    void addOptions(uint32_t options) { m_options |= options; }
    bool hasOption(uint32_t option) const { return (m_options & option) != 0; }
    uint32_t state() const { return m_state; }
    bool isStarted() const { return (m_state & STATE_STARTED) != 0; }
    void setStarted() { m_state |= STATE_STARTED; }
    // The finished bit itself (isFinished may answer otherwise).
    bool hasFinishedBit() const { return (m_state & STATE_FINISHED) != 0; }
    int32_t frameStamp() const { return m_frameStamp; }
    bool isDisabled() const { return m_disabled; }
    bool isSuspended() const { return m_suspended; }
    void setSuspended(bool suspended) { m_suspended = suspended; }
    const std::string& name() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    bool isInTree() const { return m_inTree; }
    Modifier* parent() const { return m_parent; }
    Modifier* nextSibling() const { return m_next; }
    Modifier* firstChild() const { return m_firstChild; }
    // True when the modifier is this one or lies in its subtree.
    bool isInSubtree(const Modifier* modifier) const;

protected:
    void setFinishedBit() { m_state |= STATE_FINISHED; }
    // Unlinks the modifier from its parent's chain (its children are not
    // promoted), leaves its client's animation list and releases its
    // children, the last first.
    void unlinkFromTree();

private:
    friend class AnimTree;
    friend class TreeLinks<Modifier>;

    GameNode* m_client;
    uint32_t m_options;
    uint32_t m_state;
    int32_t m_frameStamp;
    bool m_disabled;
    bool m_suspended;
    Modifier* m_parent;
    Modifier* m_next;
    Modifier* m_firstChild;
    std::string m_name;
    bool m_inTree;
};

} // namespace Kb2
