// The game's player profile, created from the players list through the
// object factory under "Vellumore5Player". The game's progress record is
// added to it by the round and hub code.
#pragma once

#include "engine/app/AbstractPlayer.h"
#include "engine/core/ClassInfo.h"

class Vellumore5Player : public Kb2::AbstractPlayer {
    KB2_DECLARE_CLASS_RECORD()

public:
    // The object factory's name of the class.
    static const char* const TYPE_NAME;

    explicit Vellumore5Player(const Kb2::UTF8String& name);
    // Reads what save stored.
    explicit Vellumore5Player(Kb2::AbstractProperty* node);
    ~Vellumore5Player() override;

    // The object factory's creator.
    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // The engine's record ("name"), typed "Vellumore5Player".
    void save(Kb2::PropertyNode* node) override;
};
