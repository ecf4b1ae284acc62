/*
 * Keeps one table of the game's classes and walks it at start-up. The table is a function-local
 * static, built on the first call to gameClasses and shared by every later call. registerGameTypes
 * calls each row's record function in table order, which builds that class's record, and hands the
 * factory only the rows whose name and create function are both set. The rows made by recordOnly
 * get their record but cannot be made from a description by name.
 */
#include "game/GameTypeRegistrations.h"

#include "engine/core/ClassInfo.h"
#include "game/DialogHelp.h"
#include "game/DialogMedium.h"
#include "game/DialogMenu.h"
#include "game/DialogNameInput.h"
#include "game/DialogPause.h"
#include "game/DialogPlayerSelect.h"
#include "game/DialogSettings.h"
#include "game/DialogVellumore5.h"
#include "game/DialogYesNo.h"
#include "game/SceneVellumore5.h"
#include "game/Vellumore5GameSettings.h"
#include "game/Vellumore5Main.h"
#include "game/Vellumore5Player.h"
#include "game/Vellumore5ScoreEntry.h"
#include "game/hub/DialogScrapbook.h"
#include "game/hub/Keepsake.h"
#include "game/hub/SceneBlitzMenu.h"
#include "game/hub/SceneBlitzTimes.h"
#include "game/hub/KeepsakeContainer.h"
#include "game/hub/SceneAttic.h"
#include "game/hub/SceneTransitionTitle.h"
#include "game/hub/SceneVignette.h"
#include "game/hub/SceneLoad.h"
#include "game/hub/SceneSelection.h"
#include "game/hub/SceneSplash.h"
#include "game/round/BonusItemPair.h"
#include "game/round/FindableItem.h"
#include "game/round/ItemGroup.h"
#include "game/round/RequestBubble.h"
#include "game/round/SceneGame.h"
#include "game/round/SceneGameBase.h"
#include "game/round/SceneGameBonus.h"
#include "game/hub/SceneTrophy.h"
#include "game/hub/SpriteTrophy.h"

namespace {

// A row for a class with a record and a factory entry.
template <class T>
GameClassEntry created(const char* className, const char* factoryName)
{
    // Both function pointers come from the class itself, so a class used here needs a static
    // classInfo and a static create that matches the factory's CreateFunction.
    return GameClassEntry{className, &T::classInfo, factoryName, &T::create};
}

// A row for a class that is never created by name.
template <class T>
GameClassEntry recordOnly(const char* className)
{
    // The null name and create are what registerGameTypes tests to leave the row out of the
    // factory.
    return GameClassEntry{className, &T::classInfo, nullptr, nullptr};
}

} // namespace

const std::vector<GameClassEntry>& gameClasses()
{
    // Thirty-four rows, six of them record-only; a game class gets its record built and its
    // factory name registered through this table only when it has a row here.
    static const std::vector<GameClassEntry> table = {
        // --- The game's dialogs and settings. ---
        created<DialogHelp>("DialogHelp", "DialogHelp"),
        created<DialogVellumore5>("DialogVellumore5", "DialogVellumore5"),
        created<DialogMedium>("DialogMedium", "DialogMedium"),
        created<DialogMenu>("DialogMenu", "DialogMenu"),
        created<DialogNameInput>("DialogNameInput", "DialogNameInput"),
        created<DialogPause>("DialogPause", "DialogPause"),
        created<DialogPlayerSelect>("DialogPlayerSelect", "DialogPlayerSelect"),
        recordOnly<Vellumore5GameSettings>("Vellumore5GameSettings"),
        created<DialogSettings>("DialogSettings", "DialogSettings"),
        created<DialogYesNo>("DialogYesNo", "DialogYesNo"),
        recordOnly<Vellumore5Main>("Vellumore5Main"),
        // The score entry's factory name is not its class name.
        created<Vellumore5ScoreEntry>("Vellumore5ScoreEntry", "Vellumore5Score"),
        created<Vellumore5Player>("Vellumore5Player", "Vellumore5Player"),
        created<DialogScrapbook>("DialogScrapbook", "DialogScrapbook"),
        created<FindableItem>("FindableItem", "FindableItem"),
        created<Keepsake>("Keepsake", "Keepsake"),
        created<KeepsakeContainer>("KeepsakeContainer", "KeepsakeContainer"),
        recordOnly<RequestBubble>("RequestBubble"),
        created<SceneAttic>("SceneAttic", "SceneAttic"),
        created<SceneBlitzMenu>("SceneBlitzMenu", "SceneBlitzMenu"),
        created<SceneBlitzTimes>("SceneBlitzTimes", "SceneBlitzTimes"),
        created<SceneGame>("SceneGame", "SceneGame"),
        recordOnly<ItemGroup>("ItemGroup"),
        recordOnly<SceneGameBase>("SceneGameBase"),
        created<SceneGameBonus>("SceneGameBonus", "SceneGameBonus"),
        recordOnly<BonusItemPair>("BonusItemPair"),
        created<SceneVellumore5>("SceneVellumore5", "SceneVellumore5"),
        created<SceneLoad>("SceneLoad", "SceneLoad"),
        created<SceneSelection>("SceneSelection", "SceneSelection"),
        created<SceneSplash>("SceneSplash", "SceneSplash"),
        created<SceneTransitionTitle>("SceneTransitionTitle", "SceneTransitionTitle"),
        created<SceneTrophy>("SceneTrophy", "SceneTrophy"),
        created<SpriteTrophy>("SpriteTrophy", "SpriteTrophy"),
        created<SceneVignette>("SceneVignette", "SceneVignette"),
    };
    // A reference to the static table, valid for the rest of the program.
    return table;
}

void registerGameTypes(Kb2::ObjectFactory& factory)
{
    for (const GameClassEntry& entry : gameClasses()) {
        // The returned reference is not kept; the call is made for the record it builds.
        entry.record();
        // Both pointers are checked, so a row with a name but no create function, or the reverse,
        // is not registered.
        if (entry.factoryName && entry.create)
            factory.registerType(entry.factoryName, entry.create);
    }
}
