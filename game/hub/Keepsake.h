// A keepsake of the attic: a sprite that holds the record of the keepsake
// container it belongs to (the container's three-letter code). The hub
// copies the record into the game's current container before it launches
// the container's round. The attic's own behaviour of keepsakes comes with
// the hub.
//
// The object factory knows it as "Keepsake".
#pragma once

#include "engine/core/ClassInfo.h"
#include "engine/core/UTF8String.h"
#include "engine/scene/Sprite.h"

namespace Kb2 {
class AbstractProperty;
class PropertyNode;
} // namespace Kb2

class Keepsake : public Kb2::Sprite {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;

    explicit Keepsake(const Kb2::PropertyNode* description);
    ~Keepsake() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // Copies the record (its text, stale flag and character count); the
    // keepsake's own record given back changes nothing.
    void setContainer(Kb2::UTF8String container);
    // A copy of the record.
    Kb2::UTF8String container() const;

private:
    Kb2::UTF8String m_Container;
};
