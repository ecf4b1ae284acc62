// The round launcher: every round of the game starts here.
#include "engine/core/BasicProperties.h"
#include "engine/core/PropertyNode.h"
#include "engine/scene/DataManager.h"
#include "engine/media/Image.h"
#include "engine/media/ResourceManager.h"
#include "engine/media/SoundManager.h"
#include "engine/media/SoundStream.h"
#include "engine/scene/Label.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Sprite.h"
#include "game/hub/ContainerCodes.h"
#include "game/hub/SceneAttic.h"
#include "game/hub/SceneTransitionTitle.h"
#include "game/hub/StoryStage.h"
#include "game/round/SceneGameBase.h"

namespace {

// Starts a round of the game for a container code. The code is checked against the container code
// table and the data's scene list, and the scene manager makes the round scene. The shared game
// section and this location's sections are loaded and every other location's sections are
// unloaded. A transition card is then filled in according to the play mode and whether the attic
// is the scene on screen, and the music fades out. The scene is queued and its round is started,
// either directly on a SceneGameBase or through the hook stored here by setRoundStarter.
SceneAttic::RoundStarter s_roundStarter = nullptr;

// Gives an empty string when the properties singleton does not exist, so a missing key or
// singleton leaves the card text blank.
std::string textOf(const std::string& key)
{
    Kb2::BasicProperties* properties = Kb2::BasicProperties::getInstance();
    return properties ? properties->getText(key.c_str()) : std::string();
}

// False both when the key is absent and when there is no properties singleton.
bool hasTextKey(const std::string& key)
{
    Kb2::BasicProperties* properties = Kb2::BasicProperties::getInstance();
    return properties && properties->hasText(key);
}

// Always allocates a new sprite at the origin; its image is empty when there is no resource
// manager or the lookup finds nothing.
Kb2::Sprite* pictureOf(const std::string& name, const std::string& section)
{
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    Kb2::SmartPtr<Kb2::Image> image = resources ? resources->getImage(name, section) : Kb2::SmartPtr<Kb2::Image>();
    return new Kb2::Sprite(0.0f, 0.0f, image.get());
}

// The cast is made only after the kind check, so a transition of another class gives null and
// callers then fill in no card.
SceneTransitionTitle* titleCard(Kb2::Scene* transition)
{
    return transition && transition->isKindOf(SceneTransitionTitle::classInfo())
               ? static_cast<SceneTransitionTitle*>(transition)
               : nullptr;
}

} // namespace

// The hook is used by launchRound only for scenes that are not SceneGameBase; storing null means
// such scenes are queued with no round started.
void SceneAttic::setRoundStarter(RoundStarter starter)
{
    s_roundStarter = starter;
}

// An unknown code (index below zero) loads nothing. For a known code the location section is
// loaded, and its "_ani" companion only if a section of that name is registered.
void SceneAttic::loadLocationSections(const Kb2::UTF8String& containerCode)
{
    const int index = containerCodeIndex(containerCode.bytes());
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    if (index < 0 || !resources)
        return;
    const std::string section = locationSectionName(index);
    resources->loadSection(section);
    if (resources->getSection(section + "_ani"))
        resources->loadSection(section + "_ani");
}

// Each table entry is compared by bytes, so a code not in the table matches none and every
// location's sections are unloaded.
void SceneAttic::unloadOtherLocationSections(const Kb2::UTF8String& containerCode)
{
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    if (!resources)
        return;
    for (int index = 0; index < CONTAINER_CODE_COUNT; ++index) {
        if (containerCode.bytes() == ContainerCodes[index])
            continue;
        const std::string section = locationSectionName(index);
        resources->unloadSection(section);
        if (resources->getSection(section + "_ani"))
            resources->unloadSection(section + "_ani");
    }
}

void SceneAttic::launchFirstRound(Kb2::UTF8String containerCode, int32_t playMode)
{
    // The first round is round 0.
    launchRound(std::move(containerCode), 0, playMode);
}

void SceneAttic::launchRound(Kb2::UTF8String containerCode, int32_t round, int32_t playMode)
{
    const std::string code = containerCode.bytes();
    const int index = containerCodeIndex(code);
    Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance();
    if (index < 0 || !scenes)
        return;
    // Only the first STORY_LOCATION_COUNT codes have a name key, numbered from 1: index 0 reads
    // "1_LOCATION_NAME". Other codes get an empty name, so their blitz title starts with the
    // separator.
    const std::string locationName =
        index < STORY_LOCATION_COUNT ? textOf(std::to_string(index + 1) + "_LOCATION_NAME") : std::string();
    // A code without a round scene in the data starts nothing (the scene
    // manager cannot make a scene of a description that is not there).
    Kb2::DataManager* data = Kb2::DataManager::getInstance();
    if (!data || !data->scenes() || !data->scenes()->hasChild(code))
        return;
    Kb2::Scene* scene = scenes->addScene(code, std::string());
    if (!scene)
        return;
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    if (resources)
        resources->loadSection("scenegame");
    // The chosen location is loaded before the others are unloaded, and both happen after the
    // scene exists.
    loadLocationSections(containerCode);
    unloadOtherLocationSections(containerCode);

    // The attic may still be the shown scene here because the next scene is only set further down.
    Kb2::Scene* shown = scenes->currentScene();
    const bool fromAttic = shown && shown->isKindOf(SceneAttic::classInfo());
    const std::string separator = textOf("TITLE_SEPARATOR");
    // The title card is built from the attic's own labels after setConsoleTitleTexts refreshes
    // them. For code C and round 2 the texts read "C_2_Story" (blank if the key is missing) and
    // the picture "KEEPSAKE_C_2_SMALL".
    if (fromAttic && playMode == 5) {
        SceneTransitionTitle* card = titleCard(scenes->setTransition("TRANSITION_TITLE"));
        SceneAttic* attic = static_cast<SceneAttic*>(shown);
        attic->setConsoleTitleTexts();
        if (card) {
            const std::string storyKey = code + "_" + std::to_string(round) + "_Story";
            card->setSecondText(Kb2::UTF8String(hasTextKey(storyKey) ? textOf(storyKey) : std::string()));
            card->setPicture(pictureOf("KEEPSAKE_" + code + "_" + std::to_string(round) + "_SMALL", "sceneattic"));
            const std::string title = (attic->titleLabel() ? attic->titleLabel()->text().bytes() : std::string()) +
                                      separator +
                                      (attic->roundLabel() ? attic->roundLabel()->text().bytes() : std::string());
            card->setTitle(Kb2::UTF8String(title));
        }
    } else if (playMode == 5) {
        // The same play mode from any other scene gets the default transition and no card.
        scenes->setTransition("TRANSITION_DEFAULT");
    } else if (playMode == 0) {
        if (SceneTransitionTitle* card = titleCard(scenes->setTransition("TRANSITION_TITLE"))) {
            card->setPicture(pictureOf("blitz_watch", "default"));
            card->setTitle(Kb2::UTF8String(locationName + separator + textOf("Blitz_Mode")));
            card->setSecondText(Kb2::UTF8String(textOf("Blitz_Transition")));
        }
    } else if (SceneTransitionTitle* card = titleCard(scenes->setTransition("TRANSITION_TITLE"))) {
        // A bonus round's card carries its texts only.
        card->setTitle(Kb2::UTF8String(textOf("Bonus_Round")));
        card->setSecondText(Kb2::UTF8String(textOf("Bonus_Transition")));
    }

    Kb2::SoundManager* sound = Kb2::SoundManager::getInstance();
    if (sound && Kb2::SoundManager::isSoundAvailable() && sound->currentMusic())
        sound->fadeMusic(sound->currentMusic()->fadeValue, 0.0f, 2500);
    // The scene is queued before its round is started, so the round is set up on the scene that
    // will be shown.
    scenes->setNextScene(scene);
    if (scene->isKindOf(SceneGameBase::classInfo()))
        static_cast<SceneGameBase*>(scene)->startRound(playMode, round);
    else if (s_roundStarter)
        s_roundStarter(scene, playMode, round);
    // Unloaded only after the new round has been handed over.
    if (resources)
        resources->unloadSection("dialogscrapbook");
}
