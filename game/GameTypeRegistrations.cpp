#include "game/GameTypeRegistrations.h"

#include "engine/core/ObjectFactory.h"
#include "game/ShowcaseDialog.h"
#include "game/ShowcaseScene.h"
#include "game/Vellumore5Player.h"
#include "game/Vellumore5ScoreEntry.h"

void registerGameTypes(Kb2::ObjectFactory& factory)
{
    factory.registerType(Vellumore5Player::TYPE_NAME, &Vellumore5Player::create);
    factory.registerType(Vellumore5ScoreEntry::TYPE_NAME, &Vellumore5ScoreEntry::create);
    factory.registerType(ShowcaseScene::TYPE_NAME, &ShowcaseScene::create);
    factory.registerType(ShowcaseDialog::TYPE_NAME, &ShowcaseDialog::create);
}
