/*
 * Holds a bonus round's two paired items and, for each side, an optional copy shown while that
 * item is in play. sideOf reads the side from the display name's ending, assign files an item
 * under it, and setPicked replaces a copy by marking the old one obsolete before adding a fresh
 * one.
 */
#include "game/round/BonusItemPair.h"

#include "engine/scene/GameNode.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

KB2_DEFINE_CLASS_RECORD(BonusItemPair, "BonusItemPair", &Kb2::BaseObject::classInfo())

BonusItemPair::BonusItemPair() : m_done(false) {}

BonusItemPair::~BonusItemPair()
{
    // The copies are let go before the items they were made from.
    m_pickedB.reset();
    m_pickedA.reset();
    m_itemB.reset();
    m_itemA.reset();
}

char BonusItemPair::sideOf(FindableItem* item)
{
    if (!item)
        return 0;
    // The ending decides: a name may hold " a" elsewhere ("Lock and Key b").
    const std::string& key = item->displayName().bytes();
    // "Cup a" gives 'a'; "Cupa" or a one-character name gives 0. displayName may run the item's
    // setUp first.
    if (key.size() < 2 || key[key.size() - 2] != ' ')
        return 0;
    const char side = key.back();
    return side == 'a' || side == 'b' ? side : 0;
}

void BonusItemPair::assign(FindableItem* item)
{
    switch (sideOf(item)) {
    case 'a':
        m_itemA = item;
        break;
    case 'b':
        m_itemB = item;
        break;
    default:
        break;
    }
}

void BonusItemPair::setPickedA(bool on)
{
    setPicked(m_pickedA, m_itemA.get(), on);
}

void BonusItemPair::setPickedB(bool on)
{
    setPicked(m_pickedB, m_itemB.get(), on);
}

void BonusItemPair::setPicked(Kb2::SmartPtr<FindableItem>& picked, FindableItem* original, bool on)
{
    // An older copy never stays behind in the tree.
    if (picked) {
        picked->setObsolete(true);
        picked.reset();
    }
    if (!on || !original)
        return;
    picked = new FindableItem(*original);
    Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance();
    Kb2::Scene* scene = scenes ? scenes->currentScene() : nullptr;
    // Without a current scene the copy goes under the original's parent; with neither, it stays
    // out of the tree.
    Kb2::GameNode* parent = scene ? scene->components() : original->parent();
    if (parent)
        Kb2::GameNode::addChild(picked.get(), parent);
    picked->setVisible(true);
    picked->setAlpha(1.0f);
}
