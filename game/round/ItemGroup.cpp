/*
 * Registers ItemGroup's class record; a new group has id -1 and count 0.
 */
#include "game/round/ItemGroup.h"

KB2_DEFINE_CLASS_RECORD(ItemGroup, "ItemGroup", &Kb2::BaseObject::classInfo())

ItemGroup::ItemGroup() : m_Id(-1), m_Count(0) {}

ItemGroup::~ItemGroup() = default;
