#include "game/GameTypeRegistrations.h"

#include "engine/core/ObjectFactory.h"
#include "game/DialogHelp.h"
#include "game/DialogMedium.h"
#include "game/DialogMenu.h"
#include "game/DialogNameInput.h"
#include "game/DialogPause.h"
#include "game/DialogPlayerSelect.h"
#include "game/DialogSettings.h"
#include "game/DialogVellumore5.h"
#include "game/DialogYesNo.h"
#include "game/Vellumore5Player.h"
#include "game/Vellumore5ScoreEntry.h"
#include "game/hub/Keepsake.h"

void registerGameTypes(Kb2::ObjectFactory& factory)
{
    factory.registerType(Vellumore5Player::TYPE_NAME, &Vellumore5Player::create);
    factory.registerType(Vellumore5ScoreEntry::TYPE_NAME, &Vellumore5ScoreEntry::create);
    factory.registerType(DialogVellumore5::TYPE_NAME, &DialogVellumore5::create);
    factory.registerType(DialogMedium::TYPE_NAME, &DialogMedium::create);
    factory.registerType(DialogYesNo::TYPE_NAME, &DialogYesNo::create);
    factory.registerType(DialogSettings::TYPE_NAME, &DialogSettings::create);
    factory.registerType(DialogPlayerSelect::TYPE_NAME, &DialogPlayerSelect::create);
    factory.registerType(DialogNameInput::TYPE_NAME, &DialogNameInput::create);
    factory.registerType(DialogMenu::TYPE_NAME, &DialogMenu::create);
    factory.registerType(DialogPause::TYPE_NAME, &DialogPause::create);
    factory.registerType(DialogHelp::TYPE_NAME, &DialogHelp::create);
    factory.registerType(Keepsake::TYPE_NAME, &Keepsake::create);
}
