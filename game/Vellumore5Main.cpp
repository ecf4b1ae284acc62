#include "game/Vellumore5Main.h"

#include "engine/scene/Lua.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/media/Renderer.h"
#include "engine/media/ResourceManager.h"
#include "engine/scene/SceneManager.h"
#include "game/DialogYesNo.h"
#include "game/Vellumore5GameSettings.h"
#include "game/hub/SceneSplash.h"
#include "game/hub/SplashPicture.h"
#include "game/round/SceneGame.h"

Kb2::UTF8String currentContainer("UNK");

KB2_DEFINE_CLASS_RECORD(Vellumore5Main, "Vellumore5Main", &Kb2::Application::classInfo())

const char* const Vellumore5Main::MANIFEST = "properties/application.xml";
const char* const Vellumore5Main::START_SCRIPTS[3] = {"Vellumore.lua", "VellumoreGame.lua", "VellumoreAmbients.lua"};
const char* const Vellumore5Main::FIRST_SCENES[3] = {"SCENE_SPLASH", "SCENE_LOAD", "SCENE_SELECTION"};

Vellumore5Main::Vellumore5Main() : Kb2::Application(MANIFEST), m_splashDecodedAhead(false) {}

Vellumore5Main::~Vellumore5Main()
{
    Vellumore5Main::destroyComponents();
}

void Vellumore5Main::runStartScripts()
{
    Kb2::Lua* lua = Kb2::Lua::getInstance();
    if (!lua)
        return;
    for (const char* script : START_SCRIPTS)
        lua->runScript(lua->getScriptFolder() + script);
    // A round named by KB2_START_ROUND takes the place of the first scene.
    SceneGame::startFromEnvironment();
}

void Vellumore5Main::createScenes()
{
    Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance();
    if (!scenes)
        return;
    for (const char* scene : FIRST_SCENES)
        scenes->addScene(scene, std::string());
}

Kb2::GameSettings* Vellumore5Main::createGameSettings()
{
    return new Vellumore5GameSettings();
}

void Vellumore5Main::destroyComponents()
{
    // Its textures go before the renderer.
    SplashPicture::dropDecodedAhead();
    Kb2::Application::destroyComponents();
}

bool Vellumore5Main::acceptCommand(const Kb2::PropertyNode* command)
{
    if (command && command->hasChild("onlydev")) {
        const std::string onlyDev = Kb2::asString(command->getProperty("onlydev"));
        if (!onlyDev.empty() && onlyDev != "false")
            return false;
    }
    // The splash's first picture is decoded beside the rest of the start-up
    // as soon as there is a renderer to decode it into.
    if (!m_splashDecodedAhead && Kb2::Renderer::getInstance()) {
        m_splashDecodedAhead = true;
        SplashPicture::decodeAhead(SceneSplash::pictureFile(1));
    }
    return Kb2::Application::acceptCommand(command);
}

void Vellumore5Main::askQuit(Kb2::Scene*)
{
    Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance();
    Kb2::Scene* scene = scenes ? scenes->currentScene() : nullptr;
    // The question is open under the name of its header key.
    if (!scene || scene->findDialog(DialogYesNo::QUIT_HEADER_KEY))
        return;
    if (Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance()) {
        resources->loadSection("default");
        resources->waitForSections(1);
    }
    // Attached to the scene and shown by the dialog itself; yes quits
    // through the application.
    DialogYesNo::open(scene, DialogYesNo::QUIT_HEADER_KEY, DialogYesNo::QUIT_MESSAGE_KEY, Kb2::Application::getInstance());
}
