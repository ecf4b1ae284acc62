// The items of a round's picture that answer one customer request: every
// item carrying the same group number. A plain record the round scene fills
// while it sorts the picture's items into groups.
#pragma once

#include <cstdint>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/KbVector.h"
#include "engine/core/SmartPtr.h"
#include "game/round/FindableItem.h"

class ItemGroup : public Kb2::BaseObject {
    KB2_DECLARE_CLASS_RECORD()

public:
    ItemGroup();
    ~ItemGroup() override;

    // The group number (the items' m_groupId); -1 until set.
    int32_t m_Id;
    // The group's items that can still be found in this round.
    KbVector<Kb2::SmartPtr<FindableItem>> m_Items;
    // How many items of the picture carry the number (found before or not).
    int32_t m_Count;
    // The m_number of each of them, in picture order.
    KbVector<int32_t> m_ItemIds;
};
