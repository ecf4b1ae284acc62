#include "engine/app/Application.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "engine/app/AppTypeRegistrations.h"
#include "engine/app/CheatManager.h"
#include "engine/app/GameSettings.h"
#include "engine/app/GameWindowWin32.h"
#include "engine/app/HardwareCheck.h"
#include "engine/app/HighScoreManager.h"
#include "engine/app/PlayerManager.h"
#include "engine/app/Random.h"
#include "engine/app/SettingsManager.h"
#include "engine/app/TaskPurge.h"
#include "engine/app/TaskRender.h"
#include "engine/app/TaskTickUpdate.h"
#include "engine/app/TaskmanagerTimed.h"
#include "engine/core/AbstractProperty.h"
#include "engine/core/ApplicationGlobals.h"
#include "engine/core/BasicProperties.h"
#include "engine/core/FileArchive.h"
#include "engine/core/GameWindow.h"
#include "engine/core/Paths.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/SystemServices.h"
#include "engine/core/TaskManager.h"
#include "engine/core/WideText.h"
#include "engine/media/ImageManager.h"
#include "engine/media/ParticleManager.h"
#include "engine/media/RendererD3D.h"
#include "engine/media/ResourceImage.h"
#include "engine/media/ResourceManagerWin32.h"
#include "engine/media/ResourceSection.h"
#include "engine/media/SoundManager.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/DataManager.h"
#include "engine/scene/GameTree.h"
#include "engine/scene/GameTreeHooks.h"
#include "engine/scene/InputHandler.h"
#include "engine/scene/Lua.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Tooltip.h"
#include "platform/kernel32/kernel32.h"
#include "platform/user32/user32.h"
#include "platform/winmm/winmm.h"

namespace Kb2 {

namespace {

// The single-instance mutex, held from "checkinstance" to the end.
HANDLE g_instanceMutex = nullptr;

std::string text(const PropertyNode* node, const char* key)
{
    return asString(node->getValue(key));
}

// The scene graph's two trees, once their components exist. Until then the
// tasks and the input handler run without them.
BaseObject* gameTreeObject()
{
    return GameTree::getInstance();
}

BaseObject* animationTreeObject()
{
    return AnimTree::getInstance();
}

// True when a folder's permissions let every user change it: code and data
// from such a folder are not taken.
bool writableByEveryone(const std::string& folder)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(toNativePath(folder), error);
    return !error && std::filesystem::exists(status) &&
           (status.permissions() & std::filesystem::perms::others_write) != std::filesystem::perms::none;
}

// The renderer's wide-screen source: the application instance's flag.
bool applicationWideScreenContent()
{
    Application* application = Application::getInstance();
    return application && application->isWidescreenContent();
}

} // namespace

const char* const Application::DATA_FOLDERS[2] = {"../data", "../../data"};

// The manifest's commands; the ones this engine has no component for are
// recognised and do nothing.
const Application::Command Application::COMMANDS[] = {
    {"appstartcursor", &Application::commandAppStartCursor},
    {"application", &Application::commandGameId},
    {"gameid", &Application::commandGameId},
    {"checkinstance", &Application::commandCheckInstance},
    {"basicproperties", &Application::commandBasicProperties},
    {"gametree", &Application::commandGameTree},
    {"animtree", &Application::commandAnimTree},
    {"imagemanager", &Application::commandImageManager},
    {"random", &Application::commandRandom},
    {"inputhandler", &Application::commandInputHandler},
    {"scenemanager", &Application::commandSceneManager},
    {"betametrics", &Application::commandNothing},
    {"settingsmanager", &Application::commandSettingsManager},
    {"highscoremanager", &Application::commandHighScoreManager},
    {"playermanager", &Application::commandPlayerManager},
    {"cheatmanager", &Application::commandCheatManager},
    {"createscenes", &Application::commandCreateScenes},
    {"activatescene", &Application::commandActivateScene},
    {"debugmenu", &Application::commandNothing},
    {"componentmover", &Application::commandNothing},
    {"taskmanager", &Application::commandTaskManager},
    {"log", &Application::commandNothing},
    {"lua", &Application::commandLua},
    {"hardwarecheck", &Application::commandHardwareCheck},
    {"betafilearchive", &Application::commandNothing},
    {"filearchive", &Application::commandFileArchive},
    {"classproperties", &Application::commandNothing},
    {"datamanager", &Application::commandDataManager},
    {"resourcemanager", &Application::commandResourceManager},
    {"gamewindow", &Application::commandGameWindow},
    {"renderer", &Application::commandRenderer},
    {"soundmanager", &Application::commandSoundManager},
    {"particlemanager", &Application::commandParticleManager},
    {nullptr, nullptr},
};

Application::Application(const std::string& manifestPath)
    : m_manifestPath(manifestPath),
      m_startCursor(START_CURSOR_KIND, this),
      m_parentWindow(nullptr),
      m_fullscreen(true),
      m_widescreenContent(false),
      m_sessionPaused(false),
      m_mainLoopRan(false),
      m_resourceCommand(nullptr)
{
    std::srand(timeGetTime());
    m_startCursor.setActive(true);
    RendererD3D::setWideScreenSource(&applicationWideScreenContent);
    registerEngineTypes();
}

Application::~Application()
{
    Application::saveOnExit();
    Application::destroyComponents();
    if (g_instanceMutex) {
        ReleaseMutex(g_instanceMutex);
        CloseHandle(g_instanceMutex);
        g_instanceMutex = nullptr;
    }
    m_startCursor.setActive(false);
}

void Application::run()
{
    findWorkingDirectory();
    // A manifest that cannot be read is a failed start.
    if (isApplicationRunning() && !runCommands())
        setApplicationRunning(false);
    if (isApplicationRunning()) {
        runStartScripts();
        mainLoop();
        // Nothing sounds once the loop has ended: the sound output's device
        // starts closing now (it drains its last buffers as it closes),
        // beside the saving and the rest of the tear-down.
        SoundManager::closeOutputAhead();
        saveOnExit();
    }
    destroyComponents();
}

void Application::findWorkingDirectory()
{
    const std::string candidates[] = {getModuleDirectory(), DATA_FOLDERS[0], DATA_FOLDERS[1]};
    // What was found where, for the message when no folder will do.
    std::string searched;
    std::string unreadable;
    for (const std::string& candidate : candidates) {
        m_workingDirectory = candidate;
        const std::string before = getCurrentDirectory();
        const std::string shown = before.empty() || candidate.front() == '/' ? candidate : before + "/" + candidate;
        searched += "\n    " + toNativePath(std::filesystem::path(shown).lexically_normal().string());
        if (!SetCurrentDirectoryW(utf8ToWide(candidate).c_str()))
            continue;
        SmartPtr<PropertyStore> probe(new PropertyStore());
        std::string detail;
        PropertyStore::LoadProblem problem = PropertyStore::diagnoseLoad(m_manifestPath, probe.get(), &detail);
        if ((problem == PropertyStore::LOAD_NOT_WELL_FORMED || problem == PropertyStore::LOAD_NOT_XML ||
             problem == PropertyStore::LOAD_NOT_A_FILE) &&
            unreadable.empty())
            unreadable = toNativePath(getCurrentDirectory() + "/" + m_manifestPath) + ": " + detail;
        if (problem != PropertyStore::LOAD_OK)
            continue;
        if (writableByEveryone(".") || writableByEveryone(m_manifestPath)) {
            debugPrintf("Ignoring data folder %s: every user may change it\n", toNativePath(candidate).c_str());
            continue;
        }
        debugOutput(std::string(), "Selected working directory: " + toNativePath(candidate) + "\n");
        return;
    }
    // Said on the debug output and, since a player who started the program
    // from a menu sees no debug output, in a message box.
    std::string message;
    if (!unreadable.empty())
        message = "The application manifest file could not be read: " + unreadable;
    else
        message = "Couldn't find application manifest file " + toNativePath(m_manifestPath) + " in the folders" +
                  searched;
    debugPrintf("Error: %s\n", message.c_str());
    showMessageBox(message, "The game cannot start");
    setApplicationRunning(false);
}

bool Application::runCommands()
{
    SmartPtr<PropertyStore> manifest(new PropertyStore(m_manifestPath));
    if (!manifest->load())
        return false;
    PropertyVector* commands = manifest->getVector("commands");
    // Read, but nothing in it could start the game.
    const bool anyCommand = std::any_of(commands->getElements().begin(), commands->getElements().end(),
                                        [this](const SmartPtr<AbstractProperty>& entry) {
                                            return acceptCommand(asNode(entry.get()));
                                        });
    if (!anyCommand) {
        refuseStart("The application manifest file " + toNativePath(getCurrentDirectory() + "/" + m_manifestPath) +
                    " holds no commands (its list \"commands\" is missing or empty).");
        return true;
    }
    std::string firstShown;
    for (int32_t i = 0; i < commands->getElements().size(); ++i) {
        PropertyNode* entry = asNode(commands->getElements()[i].get());
        const std::string name = text(entry, "name");
        if (name == "resourcemanager" && !m_resourceCommand && acceptCommand(entry))
            m_resourceCommand = entry;
        else if (name == "activatescene" && firstShown.empty() && acceptCommand(entry))
            firstShown = text(entry, "scene");
    }
    // The scene is made from the description its "createscenes" entry names.
    for (int32_t i = 0; i < commands->getElements().size() && !firstShown.empty() && m_firstScene.empty(); ++i) {
        PropertyNode* entry = asNode(commands->getElements()[i].get());
        if (text(entry, "name") != "createscenes" || !acceptCommand(entry))
            continue;
        PropertyVector* scenes = entry->getVector("scenes");
        for (int32_t j = 0; j < scenes->getElements().size() && m_firstScene.empty(); ++j) {
            PropertyNode* scene = asNode(scenes->getElements()[j].get());
            const std::string name = text(scene, "name");
            if ((name.empty() ? text(scene, "scene") : name) == firstShown)
                m_firstScene = text(scene, "scene");
        }
    }
    for (int32_t i = 0; i < commands->getElements().size(); ++i) {
        SmartPtr<AbstractProperty> entry = commands->getElements()[i];
        if (!acceptCommand(asNode(entry.get())))
            continue;
        executeCommand(entry.get());
        if (!isApplicationRunning())
            break;
    }
    m_resourceCommand = nullptr;
    m_firstScene.clear();
    return true;
}

void Application::executeCommand(AbstractProperty* command)
{
    PropertyNode* node = asNode(command);
    std::string name = text(node, "name");
    for (const Command* entry = COMMANDS; entry->name; ++entry) {
        if (name == entry->name) {
            (this->*entry->handler)(node);
            return;
        }
    }
}

void Application::runStartScripts() {}

void Application::mainLoop()
{
    if (!GameWindow::getInstance()) {
        // Nothing could ever end the loop.
        debugPrintf("No game window: the main loop does not run\n");
        setApplicationRunning(false);
        return;
    }
    m_mainLoopRan = isApplicationRunning();
    while (isApplicationRunning()) {
        MSG message;
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
            continue;
        }
        GameWindow* window = GameWindow::getInstance();
        TaskManager* tasks = TaskManager::getInstance();
        if (tasks && window && !window->isMinimized() && !m_sessionPaused) {
            tasks->previousTime = tasks->currentTime;
            tasks->currentTime = tasks->readClock();
            tasks->tick();
        } else {
            Sleep(40);
        }
    }
}

void Application::createScenes() {}

GameSettings* Application::createGameSettings()
{
    return nullptr;
}

void Application::createDefaultTasks()
{
    TaskManager* tasks = TaskManager::getInstance();
    if (!tasks)
        return;
    auto add = [tasks](iTask* task) {
        if (!task)
            return;
        task->setRegistered(true);
        tasks->addTask(SmartPtr<iTask>(task));
    };
    add(InputHandler::getInstance());
    add(SceneManager::getInstance());
    add(ImageManager::getInstance());
    add(SoundManager::getInstance());
    add(HighScoreManager::getInstance());
    add(new TaskTickUpdate(gameTreeObject(), animationTreeObject()));
    add(new TaskPurge(gameTreeObject(), animationTreeObject()));
    add(new TaskRender(gameTreeObject()));
}

void Application::setupCheats() {}

void Application::saveOnExit()
{
    if (HighScoreManager* scores = HighScoreManager::getInstance())
        scores->save();
    if (PlayerManager* players = PlayerManager::getInstance())
        players->save();
}

void Application::destroyComponents()
{
    releaseComponents();
}

void Application::releaseComponents()
{
    // Nothing sounds from here on: the sound output's device closes beside
    // the rest of the tear-down (it drains its last buffers as it closes)
    // rather than when the sound manager goes.
    SoundManager::closeOutputAhead();
    // The loader and the helpers take up nothing more while the rest goes,
    // and the pictures they decode are given up; the loader is joined when
    // the resource manager goes.
    if (ResourceManager* resources = ResourceManager::getInstance()) {
        resources->abandonLoads();
        resources->stopHelpers();
        resources->stopLoader();
    }
    ParticleManager::releaseInstance();
    CheatManager::destroyInstance();
    InputHandler::releaseInstance();
    PlayerManager::releaseInstance();
    HighScoreManager::releaseInstance();
    SettingsManager::releaseInstance();
    SceneManager::releaseInstance();
    DataManager::releaseInstance();
    if (GameWindow* window = GameWindow::getInstance()) {
        window->close();
        GameWindow::releaseInstance();
    }
    // Resource manager: its loader thread is stopped and has ended first.
    ResourceManagerWin32::destroyInstance();
    ResourceManager::dropReadAhead();
    BasicProperties::releaseInstance();
    FileArchive::releaseInstance();
    AnimTree::releaseInstance();
    if (SceneGraphHooks::installed() == &GameTreeHooks::instance())
        SceneGraphHooks::install(nullptr);
    GameTree::releaseInstance();
    Random::releaseInstance();
    SoundManager::releaseInstance();
    TaskManager::releaseInstance();
    // The tooltip's shutdown; then the renderer's buffers, the image
    // manager and the renderer; last the script host.
    Tooltip::shutdown();
    if (Renderer* renderer = Renderer::getInstance())
        renderer->releaseBuffers();
    ImageManager::releaseInstance();
    Renderer::releaseInstance();
    Lua::releaseInstance();
}

bool Application::acceptCommand(const PropertyNode* command)
{
    return !asBool(command->getValue("onlyeditor"));
}

KbVector<std::string> Application::acceptedTexts(const PropertyNode* command, const char* list, const char* key)
{
    KbVector<std::string> texts;
    for (const SmartPtr<AbstractProperty>& element : command->getVector(list)->getElements()) {
        const PropertyNode* entry = asNode(element.get());
        if (acceptCommand(entry))
            texts.pushBack(text(entry, key));
    }
    return texts;
}

void Application::quit()
{
    if (GameWindow* window = GameWindow::getInstance())
        window->sendMessage(GameWindow::MSG_CLOSE);
    else
        setApplicationRunning(false);
}

bool Application::checkInstance()
{
    const std::string name = getApplicationName();
    HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        if (HWND window = FindWindowA(name.c_str(), nullptr)) {
            ShowWindow(window, SW_RESTORE);
            SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
            SetForegroundWindow(window);
        }
        return true;
    }
    if (g_instanceMutex) {
        ReleaseMutex(g_instanceMutex);
        CloseHandle(g_instanceMutex);
    }
    g_instanceMutex = mutex;
    return false;
}

int32_t Application::frameTimeFor(int32_t maxFps)
{
    if (maxFps <= 0)
        maxFps = DEFAULT_MAX_FPS;
    return 1000 / maxFps;
}

int32_t Application::archiveFlagsFor(const std::string& type)
{
    static const std::string kTypes[] = {"file", "zip", "encryptfile", "encryptzip"};
    for (int32_t i = 0; i < 4; ++i) {
        if (type == kTypes[i])
            return i * 2;
    }
    return 0;
}

Application::WindowChoice Application::chooseWindowMode(int32_t screenWidth, int32_t screenHeight, int32_t width,
                                                        int32_t height, const bool* settingsFullscreen,
                                                        const bool* manifestFullscreen)
{
    WindowChoice choice{screenWidth > width && screenHeight > height, true};
    if (choice.screenLarger) {
        if (settingsFullscreen)
            choice.fullscreen = *settingsFullscreen;
        else if (manifestFullscreen)
            choice.fullscreen = *manifestFullscreen;
    }
    return choice;
}

// ---------------------------------------------------------------------------
// The commands

void Application::commandAppStartCursor(PropertyNode*)
{
    m_startCursor.setActive(false);
}

void Application::commandGameId(PropertyNode* command)
{
    setApplicationName(text(command, "gameid"));
    m_widescreenContent = asBool(command->getValue("widescreencontent"));
}

void Application::commandCheckInstance(PropertyNode*)
{
    if (checkInstance()) {
        debugPrintf("%s is running already\n", getApplicationName().c_str());
        setApplicationRunning(false);
    }
}

void Application::commandBasicProperties(PropertyNode*)
{
    BasicProperties::createInstance();
}

void Application::commandGameTree(PropertyNode*)
{
    GameTree::createInstance();
    SceneGraphHooks::install(&GameTreeHooks::instance());
}

void Application::commandAnimTree(PropertyNode*)
{
    AnimTree::createInstance();
}

void Application::commandImageManager(PropertyNode*)
{
    ImageManager::createInstance();
}

void Application::commandRandom(PropertyNode*)
{
    Random::createInstance(timeGetTime(), 0);
}

void Application::commandInputHandler(PropertyNode*)
{
    InputHandler::createInstance(gameTreeObject());
}

void Application::commandSceneManager(PropertyNode*)
{
    SceneManager::createInstance(GameTree::getInstance(), AnimTree::getInstance());
}

void Application::commandNothing(PropertyNode*) {}

void Application::commandSettingsManager(PropertyNode*)
{
    SettingsManager::create(createGameSettings());
}

void Application::commandHighScoreManager(PropertyNode* command)
{
    // Loads the score file as it is made.
    HighScoreManager::create(command ? asString(command->getValue("version")) : std::string());
}

void Application::commandPlayerManager(PropertyNode* command)
{
    PlayerManager::create(command ? asString(command->getValue("version")) : std::string())->load();
}

void Application::commandCheatManager(PropertyNode* command)
{
    // A developer facility: release manifests leave this command out.
    CheatManager* cheats = CheatManager::createInstance();
    if (PropertyValue* playSound = command ? command->getValue("playsound") : nullptr)
        cheats->setPlaySound(asBool(playSound));
    setupCheats();
}

void Application::commandCreateScenes(PropertyNode* command)
{
    // The scenes made here are the ones the start needs: one that no data
    // file describes is noted, and the start says once what is missing.
    SceneManager* scenes = SceneManager::getInstance();
    if (scenes)
        scenes->setNotingMissingScenes(true);
    createScenes();
    // A data folder that runs on the engine's own application names its
    // scenes here: each entry's "scene" description, named "name" (the
    // description's name when empty).
    PropertyVector* entries = command->getVector("scenes");
    for (int32_t i = 0; scenes && i < entries->getElements().size(); ++i) {
        PropertyNode* entry = asNode(entries->getElements()[i].get());
        scenes->addScene(text(entry, "scene"), text(entry, "name"));
    }
    if (!scenes)
        return;
    scenes->setNotingMissingScenes(false);
    if (!scenes->missingScenes().empty())
        refuseMissingScenes(scenes->missingScenes());
}

void Application::refuseMissingScenes(const std::vector<std::string>& missing)
{
    std::string names;
    for (std::size_t i = 0; i < missing.size(); ++i)
        names += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + ("'" + missing[i] + "'");
    const std::string needed = (missing.size() == 1 ? "the scene " : "the scenes ") + names +
                               " that the game starts with";
    // Where the data says why: a file read that describes no scene.
    std::string files;
    if (DataManager* data = DataManager::getInstance()) {
        for (const PropertyStore::UnreadFile& file : data->scenelessFiles())
            files += (files.empty() ? "" : "; ") + std::string("the data file '") + file.file + "' " + file.problem;
    }
    std::string message;
    if (!files.empty())
        message = files + ", so " + needed + (missing.size() == 1 ? " is" : " are") + " described nowhere.";
    else
        message = "No data file that the manifest " + toNativePath(m_manifestPath) + " names describes " + needed +
                  ".";
    message[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(message[0])));
    refuseStart(message);
}

void Application::commandActivateScene(PropertyNode* command)
{
    SceneManager* scenes = SceneManager::getInstance();
    if (!scenes)
        return;
    const std::string name = text(command, "scene");
    // Its pictures load on helper threads from now on (unless they began
    // with the resource manager): the scene is set up in the first frame,
    // which then finds them loaded or waits for the rest of their loads
    // instead of loading them one after another.
    const Scene* scene = scenes->findScene(name);
    loadScenePicturesAhead(scene ? scene->description() : nullptr);
    scenes->setNextScene(name);
}

void Application::commandTaskManager(PropertyNode* command)
{
    TaskmanagerTimed* tasks = TaskmanagerTimed::createInstance();
    tasks->frameTime = frameTimeFor(asInt(command->getValue("max_fps")));
    createDefaultTasks();
    // A tooltip made from the data before the tasks and the input handler
    // existed joins them now.
    Tooltip::joinTasks();
}

void Application::commandLua(PropertyNode*)
{
    Lua::createInstance();
}

void Application::commandHardwareCheck(PropertyNode*)
{
    // A failure has shown its message.
    if (!checkHardware())
        setApplicationRunning(false);
}

void Application::commandFileArchive(PropertyNode* command)
{
    FileArchive* archive = FileArchive::createInstance(text(command, "file"), archiveFlagsFor(text(command, "type")));
    // Every file the start reads from an archive that is there but does not
    // open would be missing: said once, for the archive, and the start
    // fails. So does an archive that is not there (or is a folder) when the
    // files are read from it and nowhere else; without flag 2 they come
    // from the folder, and only the resources that ask for the archive
    // itself miss it, each told by its reader.
    const bool readFromArchive = (FileArchive::getDefaultFlags() & LOAD_FROM_ARCHIVE) != 0;
    // Flag 2 with no name: the archive the data would be in is "data.dat".
    const std::string name = archive->getArchiveName().empty() && readFromArchive
                                 ? std::string(FileArchive::DEFAULT_NAME)
                                 : archive->getArchiveName();
    std::string problem;
    if (!name.empty() && (readFromArchive || fileExists(name)) && !archive->checkReadable(problem))
        refuseStart("The data archive '" +
                    toNativePath(name.front() == '/' ? name : getCurrentDirectory() + "/" + name) +
                    "' cannot be read: " + problem + ".");
}

void Application::commandDataManager(PropertyNode* command)
{
    // The resource manager's section files are read meanwhile; nothing the
    // descriptions make reads them.
    if (m_resourceCommand)
        ResourceManager::readSectionFilesAhead(acceptedTexts(m_resourceCommand, "files", "file"),
                                               acceptedTexts(m_resourceCommand, "preloadsections", "section"));
    DataManager* data = DataManager::createInstance(acceptedTexts(command, "files", "file"));
    // Descriptions that could not be read leave the game without what they
    // describe (its texts, scenes, dialogs or rounds), found out at some
    // later turn: it does not start.
    refuseDataFiles(data->unreadFiles());
}

void Application::commandResourceManager(PropertyNode* command)
{
    // Creates the resource manager, builds its sections from the "files"
    // section lists, loads the "preloadsections" and waits for them, then
    // starts the progress count afresh and asks for the "loadsections"
    // (they load in the background).
    ResourceManager* manager = ResourceManagerWin32::createInstance();
    for (const std::string& file : acceptedTexts(command, "files", "file"))
        manager->addSectionFile(file);
    manager->loadSectionFiles();
    // Nor does it without the resources of a section list, nor with a
    // section list that names none.
    if (refuseDataFiles(manager->unreadSectionFiles()))
        return;
    if (!manager->sectionlessFiles().empty()) {
        std::string message;
        for (const std::string& file : manager->sectionlessFiles())
            message += (message.empty() ? "" : "\n") + std::string("The resource file '") + file +
                       "' describes no resource section (its list \"Sections\" is missing or empty).";
        refuseStart(message);
        return;
    }
    manager->setActive(true);
    for (const std::string& section : acceptedTexts(command, "preloadsections", "section"))
        manager->loadSection(section);
    // The first scene's pictures load meanwhile, on threads of their own:
    // its first frame needs them.
    if (!m_firstScene.empty())
        if (DataManager* data = DataManager::getInstance())
            loadScenePicturesAhead(data->scene(m_firstScene));
    // Nothing else goes on meanwhile: this thread and a few more load the
    // preload sections beside the loader, each further CPU the process may
    // run on taking a share. What they leave to the loader is waited for.
    manager->helpLoadRequested(preloadHelpers());
    while (!manager->sectionsLoaded())
        Sleep(10);
    manager->resetProgress();
    for (const std::string& section : acceptedTexts(command, "loadsections", "section"))
        manager->loadSection(section);
}

bool Application::refuseDataFiles(const std::vector<PropertyStore::UnreadFile>& files)
{
    if (files.empty())
        return false;
    std::string message;
    for (const PropertyStore::UnreadFile& file : files)
        message += (message.empty() ? "" : "\n") + std::string("The data file '") + file.file +
                   "' could not be read: " + file.problem;
    refuseStart(message);
    return true;
}

void Application::refuseStart(const std::string& message)
{
    // The box is the one message (headless, on standard error).
    showMessageBox(message, "The game cannot start");
    setApplicationRunning(false);
}

std::vector<SmartPtr<ResourceObject>> Application::scenePictures(const AbstractProperty* description)
{
    std::vector<SmartPtr<ResourceObject>> pictures;
    ResourceManager* resources = ResourceManager::getInstance();
    if (!resources || !description)
        return pictures;
    for (const SmartPtr<ResourceObject>& object : resources->objectsNamedBy(description)) {
        if (dynamic_cast<const ResourceImage*>(object.get()))
            pictures.push_back(object);
    }
    // The set-up makes the components first, each taking its picture at
    // once, and wants the background (mostly the largest picture) only at
    // its end.
    const PropertyNode* node = dynamic_cast<const PropertyNode*>(description);
    const AbstractProperty* background = node ? node->getProperty("background") : nullptr;
    const AbstractProperty* section = node ? node->getProperty("section") : nullptr;
    if (!background || !section || background->getKind() != AbstractProperty::KIND_VALUE ||
        section->getKind() != AbstractProperty::KIND_VALUE)
        return pictures;
    ResourceSection* pictureSection = resources->getSection(asString(section));
    const ResourceObject* object = pictureSection ? pictureSection->findObject(asString(background)) : nullptr;
    const auto found = std::find_if(pictures.begin(), pictures.end(),
                                    [object](const SmartPtr<ResourceObject>& picture) { return picture.get() == object; });
    if (found != pictures.end())
        std::rotate(found, found + 1, pictures.end());
    return pictures;
}

void Application::loadScenePicturesAhead(const AbstractProperty* description)
{
    // Not before the renderer exists, which pictures need.
    ResourceManager* resources = Renderer::getInstance() ? ResourceManager::getInstance() : nullptr;
    if (!resources || !description)
        return;
    // Two threads, taking them in that order (the caller takes those still
    // waiting when it wants them): the loads mostly write fresh memory,
    // which the threads of a process fault in largely one after another, so
    // more threads would only slow the loads beside them (the preload
    // sections' fonts, the sound's start), while one alone leaves the set-up
    // waiting for the background at its end.
    resources->loadInBackground(scenePictures(description), 2);
}

unsigned Application::preloadHelpers()
{
    const unsigned usable = static_cast<unsigned>(Kb2UsableProcessorCount());
    return usable > 2 ? std::min(usable - 2, PRELOAD_HELPERS) : 0;
}

void Application::commandGameWindow(PropertyNode* command)
{
    int32_t width = asInt(command->getValue("width"));
    int32_t height = asInt(command->getValue("height"));
    bool manifestValue = false;
    const bool* manifestFullscreen = nullptr;
    if (command->hasChild("fullscreen")) {
        manifestValue = asBool(command->getValue("fullscreen"));
        manifestFullscreen = &manifestValue;
    }
    bool settingsValue = false;
    const bool* settingsFullscreen = nullptr;
    if (SettingsManager* settings = SettingsManager::getInstance()) {
        settingsValue = settings->getSettings()->isFullscreen();
        settingsFullscreen = &settingsValue;
    }
    WindowChoice choice = chooseWindowMode(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), width,
                                           height, settingsFullscreen, manifestFullscreen);
    m_fullscreen = choice.fullscreen;
    BasicProperties* texts = BasicProperties::getInstance();
    if (!texts || !texts->hasText("GAME_TITLE")) {
        refuseStart("The text GAME_TITLE, the game window's title, is in none of the data files: no game window "
                    "can be made.");
        return;
    }
    GameWindowWin32* window = GameWindowWin32::createInstance(texts->getText("GAME_TITLE"), width, height,
                                                              choice.screenLarger, m_parentWindow);
    if (!window->getHandle()) {
        debugPrintf("The game window could not be created\n");
        setApplicationRunning(false);
        return;
    }
    // The settings manager, made before the window, joins its handler here.
    if (SettingsManager* settings = SettingsManager::getInstance())
        window->getMessageHandler().addListener(settings);
}

void Application::commandRenderer(PropertyNode* command)
{
    RendererD3D* renderer = new RendererD3D();
    Renderer::setInstance(renderer);
    if (command && command->hasChild("vertices"))
        renderer->setVertexCapacity(asInt(command->getValue("vertices")));
    const int code = renderer->initialize();
    if (code != Renderer::ERROR_NONE) {
        showMessageBox(Renderer::errorText(code) + " [" + std::to_string(code) + "].",
                       "Graphics initialization failed");
        setApplicationRunning(false);
        return;
    }
    if (GameWindow* window = GameWindow::getInstance())
        window->applyFullscreen(m_fullscreen);
}

void Application::commandSoundManager(PropertyNode*)
{
    SoundManager* sound = SoundManager::create();
    if (SettingsManager* settings = SettingsManager::getInstance()) {
        sound->setMusicVolume(settings->getSettings()->getMusicVolume());
        sound->setSoundVolume(settings->getSettings()->getSoundVolume());
    }
}

void Application::commandParticleManager(PropertyNode*)
{
    // Our particle library stands in for "ember.dll" in the layer's module
    // table, where the manager looks it up by name.
    ParticleManager::createInstance();
}

} // namespace Kb2
