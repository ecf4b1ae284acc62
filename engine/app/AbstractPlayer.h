// A player profile: the name, and hooks through which the game's player
// class keeps its progress. The main record goes into the players list; the
// additional data into the player's own file.
#pragma once

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/UTF8String.h"

namespace Kb2 {

class AbstractProperty;
class PropertyNode;

class AbstractPlayer : public BaseObject {
    KB2_CLASS_RECORD(AbstractPlayer)

public:
    // Reads the name from the node's "name" (a non-node reads as empty).
    // Names are kept as valid UTF-8: ill-formed sequences become U+FFFD.
    explicit AbstractPlayer(AbstractProperty* node);
    explicit AbstractPlayer(const UTF8String& name);
    ~AbstractPlayer() override;

    // The main record: the untyped value "name". A subclass adds its values
    // and sets the node's type name to its factory name.
    virtual void save(PropertyNode* node);
    // The additional data; the base stores nothing.
    virtual void saveData(PropertyNode* node);
    virtual void loadData(PropertyNode* node);
    // Called when the player stops being the current player.
    virtual void unload();

    const UTF8String& getName() const { return m_name; }

protected:
    UTF8String m_name;
};

} // namespace Kb2
