#include "game/hub/Keepsake.h"

#include <utility>

#include "engine/core/PropertyTyping.h"

KB2_DEFINE_CLASS_RECORD(Keepsake, "Keepsake", &Kb2::Sprite::classInfo())

const char* const Keepsake::TYPE_NAME = "Keepsake";

Keepsake::Keepsake(const Kb2::PropertyNode* description) : Kb2::Sprite(description) {}

Keepsake::~Keepsake() = default;

Kb2::BaseObject* Keepsake::create(Kb2::AbstractProperty* description)
{
    return new Keepsake(Kb2::asNode(description));
}

void Keepsake::setContainer(Kb2::UTF8String container)
{
    m_Container = std::move(container);
}

Kb2::UTF8String Keepsake::container() const
{
    return m_Container;
}
