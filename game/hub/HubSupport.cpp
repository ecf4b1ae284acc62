/*
 * Wraps the engine's singletons (player manager, basic properties, resource, sound, data, scene
 * managers and the game window) in free functions that tolerate a missing instance or resource.
 * Each one fetches its manager, and when the manager or the named entry is absent it returns an
 * empty string, 0, null or a default size instead of failing, so the hub's scenes can call them
 * without checks of their own. The only ordered sequence is changeScene: it first confirms that
 * the scene description exists, then adds the scene, resets progress and queues the section, and
 * only then sets the transition and the next scene.
 */
#include "game/hub/HubSupport.h"

#include "engine/app/PlayerManager.h"
#include "engine/core/BasicProperties.h"
#include "engine/core/GameWindow.h"
#include "engine/core/SystemServices.h"
#include "engine/media/Image.h"
#include "engine/media/ResourceFont.h"
#include "engine/media/ResourceManager.h"
#include "engine/media/ResourceStream.h"
#include "engine/media/SoundManager.h"
#include "engine/scene/DataManager.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "game/Vellumore5Player.h"
#include "game/hub/ContainerCodes.h"

namespace HubSupport {

namespace {

// The music switch of the menu scenes.
const int32_t MUSIC_MODE = 306;
const int32_t MUSIC_FADE_OUT = 1000;
const int32_t MUSIC_FADE_IN = 100;
const int32_t MUSIC_START_DELAY = 600;



} // namespace

// Null both when there is no player manager and when the current player is of another class, so
// callers must check the result before touching progress fields.
Vellumore5Player* currentPlayer()
{
    Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance();
    Kb2::AbstractPlayer* current = players ? players->getCurrentPlayer() : nullptr;
    return current && current->isKindOf(Vellumore5Player::classInfo()) ? static_cast<Vellumore5Player*>(current)
                                                                        : nullptr;
}

// Tries the key as given, then with a "WIN_" prefix. For example, with "TITLE" missing but
// "WIN_TITLE" present, the second text is returned. hasText is asked first, so getText is only
// called for keys known to exist.
std::string text(const std::string& key)
{
    Kb2::BasicProperties* properties = Kb2::BasicProperties::getInstance();
    if (!properties)
        return std::string();
    if (properties->hasText(key))
        return properties->getText(key.c_str());
    if (properties->hasText("WIN_" + key))
        return properties->getText(("WIN_" + key).c_str());
    return std::string();
}

// Looks in three places in order: the integer table, the float table, then getDouble with a
// default of 0.0. An integer entry of 3 comes back as 3.0f. count is checked before operator[], so
// the tables are only indexed with keys they already hold.
float number(const std::string& key)
{
    Kb2::BasicProperties* properties = Kb2::BasicProperties::getInstance();
    if (!properties)
        return 0.0f;
    if (properties->integers().count(key))
        return static_cast<float>(properties->integers()[key]);
    if (properties->floats().count(key))
        return properties->floats()[key];
    return static_cast<float>(properties->getDouble(key, 0.0));
}

Kb2::SmartPtr<Kb2::Image> image(const std::string& name, const std::string& section)
{
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    // Without a resource manager an empty SmartPtr is returned; otherwise whatever getImage yields
    // for the name and section.
    return resources ? resources->getImage(name, section) : Kb2::SmartPtr<Kb2::Image>();
}

Kb2::Font* font(const std::string& name, const std::string& section)
{
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    Kb2::ResourceObject* object = resources ? resources->getResource(name, section) : nullptr;
    // The dynamic_cast gives null both for a missing resource and for one that is not a font, so a
    // name that points at another kind of resource yields null.
    Kb2::ResourceFont* resource = dynamic_cast<Kb2::ResourceFont*>(object);
    return resource ? resource->getFont() : nullptr;
}

void playMenuMusic(const std::string& name, float volume)
{
    Kb2::SoundManager* sound = Kb2::SoundManager::getInstance();
    if (!sound)
        return;
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    Kb2::ResourceObject* music = resources ? resources->getResource(name, "music") : nullptr;
    Kb2::ResourceStream* stream = dynamic_cast<Kb2::ResourceStream*>(music);
    // playMusic is called even when the stream could not be found, with a null stream and the same
    // mode and fade settings.
    sound->playMusic(stream ? stream->stream() : nullptr, MUSIC_MODE, MUSIC_FADE_OUT, volume, MUSIC_FADE_IN,
                     MUSIC_START_DELAY);
}

Kb2::Scene* changeScene(const std::string& scene, const std::string& section, bool resetProgress)
{
    Kb2::DataManager* data = Kb2::DataManager::getInstance();
    Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance();
    // The description is looked up in the data's scene tree before addScene. A misspelled name
    // therefore only logs and returns null, and the next scene is left as it was.
    if (!scenes || !data || !data->scenes() || !data->scenes()->hasChild(scene)) {
        Kb2::debugPrintf("Hub: the game's data has no scene %s\n", scene.c_str());
        return nullptr;
    }
    Kb2::Scene* next = scenes->addScene(scene, std::string());
    if (!next)
        return nullptr;
    // The progress reset and the section load both happen before setNextScene. An empty section
    // name skips the load, and without a resource manager neither step runs.
    if (Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance()) {
        if (resetProgress)
            resources->resetProgress();
        if (!section.empty())
            resources->loadSection(section);
    }
    scenes->setTransition("TRANSITION_DEFAULT");
    scenes->setNextScene(next);
    return next;
}

float screenWidth()
{
    Kb2::GameWindow* window = Kb2::GameWindow::getInstance();
    // A missing window or a non-positive width gives 800. For example, a reported width of 0
    // returns 800.0f.
    return window && window->getWidth() > 0 ? static_cast<float>(window->getWidth()) : 800.0f;
}

float screenHeight()
{
    Kb2::GameWindow* window = Kb2::GameWindow::getInstance();
    // A missing window or a non-positive height gives 600.
    return window && window->getHeight() > 0 ? static_cast<float>(window->getHeight()) : 600.0f;
}

std::string containerCode(int n)
{
    // n is 1-based: n = 1 reads ContainerCodes[0], while 0, negative values and values above
    // CONTAINER_CODE_COUNT give an empty string.
    return n >= 1 && n <= CONTAINER_CODE_COUNT ? ContainerCodes[n - 1] : std::string();
}

} // namespace HubSupport
