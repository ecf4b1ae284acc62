// Two items of a bonus round that belong together: the side-a item (the
// piece picked up, or one half) and the side-b item (its target outline or
// the other half), paired by their pairing key (the display name, ending
// " a" or " b"). While an item is picked up, selected or placed, the pair
// holds a copy of it that is drawn on top of the scene's components.
// Reference counted; never created by name.
#pragma once

#include "engine/core/BaseObject.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/SmartPtr.h"
#include "game/round/FindableItem.h"

class BonusItemPair : public Kb2::BaseObject {
    KB2_DECLARE_CLASS_RECORD()

public:
    BonusItemPair();
    ~BonusItemPair() override;
    BonusItemPair(const BonusItemPair&) = delete;
    BonusItemPair& operator=(const BonusItemPair&) = delete;

    // The item goes to side a when its pairing key ends in " a", to side b
    // when it ends in " b", else nowhere (replacing what was there).
    void assign(FindableItem* item);
    // On: a fresh copy of the side-a item (replacing and removing an older
    // copy) is put on top of the current scene's components at alpha 1.0.
    // Off: the copy leaves the tree and is let go. Nothing without an item.
    void setPickedA(bool on);
    void setPickedB(bool on);

    // The side an item belongs to by the ending of its pairing key: 'a',
    // 'b' or 0.
    static char sideOf(FindableItem* item);

    Kb2::SmartPtr<FindableItem> m_itemA;
    Kb2::SmartPtr<FindableItem> m_itemB;
    Kb2::SmartPtr<FindableItem> m_pickedA;
    Kb2::SmartPtr<FindableItem> m_pickedB;
    bool m_done;

private:
    static void setPicked(Kb2::SmartPtr<FindableItem>& picked, FindableItem* original, bool on);
};
