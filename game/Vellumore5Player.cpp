#include "game/Vellumore5Player.h"

#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"

KB2_DEFINE_CLASS_RECORD(Vellumore5Player, "Vellumore5Player", &Kb2::AbstractPlayer::classInfo())

const char* const Vellumore5Player::TYPE_NAME = "Vellumore5Player";

Vellumore5Player::Vellumore5Player(const Kb2::UTF8String& name) : Kb2::AbstractPlayer(name)
{
}

Vellumore5Player::Vellumore5Player(Kb2::AbstractProperty* node) : Kb2::AbstractPlayer(node)
{
}

Vellumore5Player::~Vellumore5Player() = default;

Kb2::BaseObject* Vellumore5Player::create(Kb2::AbstractProperty* description)
{
    return new Vellumore5Player(description);
}

void Vellumore5Player::save(Kb2::PropertyNode* node)
{
    Kb2::AbstractPlayer::save(node);
    Kb2::setNodeTypeName(node, TYPE_NAME);
}
