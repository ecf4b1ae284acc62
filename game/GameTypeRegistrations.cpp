#include "game/GameTypeRegistrations.h"

#include "engine/core/ObjectFactory.h"
#include "game/Vellumore5Player.h"
#include "game/Vellumore5ScoreEntry.h"

void registerGameTypes(Kb2::ObjectFactory& factory)
{
    factory.registerType(Vellumore5Player::TYPE_NAME, &Vellumore5Player::create);
    factory.registerType(Vellumore5ScoreEntry::TYPE_NAME, &Vellumore5ScoreEntry::create);
}
