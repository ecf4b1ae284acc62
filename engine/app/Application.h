// The engine's top-level object and singleton. It finds the data folder,
// reads the application manifest, builds the engine's components one
// manifest command at a time (in the manifest's order), runs the start
// scripts and the main loop, saves, and tears the components down in a
// fixed order. The game derives its own application class and overrides the
// hooks (runStartScripts, createScenes, createGameSettings, setupCheats,
// acceptCommand).
//
// A failing step clears the application's running flag: the remaining
// commands, the start scripts, the main loop and the save are skipped, and
// the tear-down runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/KbVector.h"
#include "engine/core/MouseCursorCounter.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/iInstance.h"
#include "platform/kernel32/WinTypes.h"

namespace Kb2 {

class AbstractProperty;
class GameSettings;
class PropertyNode;
class ResourceObject;

class Application : public BaseObject, public iInstance<Application> {
    KB2_CLASS_RECORD(Application)

public:
    // The cursor kind of the start-up cursor request.
    static const int32_t START_CURSOR_KIND = 5;
    static const int32_t DEFAULT_MAX_FPS = 60;

    // The manifest path is relative to the data folder. Switches the
    // start-up cursor request on.
    explicit Application(const std::string& manifestPath);
    // Saves and tears down whatever is still alive, releases the
    // single-instance mutex, switches the start-up cursor request off.
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The program's whole life: data folder, commands, then (still running)
    // start scripts, main loop and save; always the tear-down.
    virtual void run();
    // The first candidate folder whose manifest can be read becomes the
    // working folder. When none will do, the run stops with one error, on
    // the debug output and in a message box: the manifest that is there but
    // could not be read (with the XML parser's error and line), else the
    // manifest's name and every folder searched.
    virtual void findWorkingDirectory();
    // False when the manifest could not be loaded.
    virtual bool runCommands();
    virtual void executeCommand(AbstractProperty* command);
    virtual void runStartScripts();
    virtual void mainLoop();
    virtual void createScenes();
    virtual GameSettings* createGameSettings();
    virtual void createDefaultTasks();
    virtual void setupCheats();
    virtual void saveOnExit();
    virtual void destroyComponents();
    // False for entries whose "onlyeditor" is true.
    virtual bool acceptCommand(const PropertyNode* command);

    // Asks the game window to close (its close message clears the running
    // flag); without a window clears the flag directly.
    void quit();
    // Creates the single-instance mutex; true when another copy holds it
    // (that copy's window, when found, is restored and raised).
    bool checkInstance();

    const std::string& getManifestPath() const { return m_manifestPath; }
    const std::string& getWorkingDirectory() const { return m_workingDirectory; }
    HWND getParentWindow() const { return m_parentWindow; }
    bool isFullscreen() const { return m_fullscreen; }
    bool isWidescreenContent() const { return m_widescreenContent; }
    bool isSessionPaused() const { return m_sessionPaused; }
    void setSessionPaused(bool paused) { m_sessionPaused = paused; }
    const MouseCursorCounter& getStartCursor() const { return m_startCursor; }
    // Whether the start succeeded and the main loop was entered.
    bool hasRunMainLoop() const { return m_mainLoopRan; }

    // 1000 / maxFps in whole milliseconds; 0 or less counts as 60.
    static int32_t frameTimeFor(int32_t maxFps);
    // The archive flags of a "filearchive" type: "file" 0, "zip" 2,
    // "encryptfile" 4, "encryptzip" 6; anything else 0.
    static int32_t archiveFlagsFor(const std::string& type);
    // The "gamewindow" decision: full screen unless the screen is larger
    // than the game area in both directions; then the settings' value when
    // there are settings, else the manifest's "fullscreen" when given, else
    // full screen.
    struct WindowChoice {
        bool screenLarger;
        bool fullscreen;
    };
    static WindowChoice chooseWindowMode(int32_t screenWidth, int32_t screenHeight, int32_t width, int32_t height,
                                         const bool* settingsFullscreen, const bool* manifestFullscreen);

    // The folders tried for the data folder, in order.
    static const char* const DATA_FOLDERS[2];
    // The most threads that join the one loading the preload sections while
    // the "resourcemanager" command waits for them.
    static constexpr unsigned PRELOAD_HELPERS = 3;
    // The pictures of the resource manager's sections that a scene
    // description names, in the order its set-up wants them: its
    // components' in tree order, its own background last.
    static std::vector<SmartPtr<ResourceObject>> scenePictures(const AbstractProperty* description);

protected:
    typedef void (Application::*CommandHandler)(PropertyNode* command);
    struct Command {
        const char* name;
        CommandHandler handler;
    };
    // The manifest's command vocabulary, in matching order.
    static const Command COMMANDS[];

    void commandAppStartCursor(PropertyNode* command);
    void commandGameId(PropertyNode* command);
    void commandCheckInstance(PropertyNode* command);
    void commandBasicProperties(PropertyNode* command);
    void commandGameTree(PropertyNode* command);
    void commandAnimTree(PropertyNode* command);
    void commandImageManager(PropertyNode* command);
    void commandRandom(PropertyNode* command);
    void commandInputHandler(PropertyNode* command);
    void commandSceneManager(PropertyNode* command);
    void commandNothing(PropertyNode* command);
    void commandSettingsManager(PropertyNode* command);
    void commandHighScoreManager(PropertyNode* command);
    void commandPlayerManager(PropertyNode* command);
    void commandCheatManager(PropertyNode* command);
    void commandCreateScenes(PropertyNode* command);
    void commandActivateScene(PropertyNode* command);
    void commandTaskManager(PropertyNode* command);
    void commandLua(PropertyNode* command);
    void commandHardwareCheck(PropertyNode* command);
    void commandFileArchive(PropertyNode* command);
    void commandDataManager(PropertyNode* command);
    void commandResourceManager(PropertyNode* command);
    void commandGameWindow(PropertyNode* command);
    void commandRenderer(PropertyNode* command);
    void commandSoundManager(PropertyNode* command);
    void commandParticleManager(PropertyNode* command);

private:
    // The tear-down's order, one step per component.
    void releaseComponents();
    // The key's text of every accepted entry of the command's list, in order.
    KbVector<std::string> acceptedTexts(const PropertyNode* command, const char* list, const char* key);
    // When some data files named by the manifest could not be read as XML
    // (or were damaged in the data archive):
    // one message box names each with what was wrong (with its line), the
    // running flag is cleared, and true is returned.
    bool refuseDataFiles(const std::vector<PropertyStore::UnreadFile>& files);
    // The start fails: the message in one box ("The game cannot start"),
    // and the running flag cleared.
    void refuseStart(const std::string& message);
    // The scenes the start needs that no data file describes: one message
    // naming the data files read that describe no scene (else the
    // manifest), and the start fails.
    void refuseMissingScenes(const std::vector<std::string>& missing);
    // How many threads help load the preload sections.
    static unsigned preloadHelpers();
    // Starts loading every picture a scene description names on helper
    // threads, once the renderer and the resource manager exist.
    void loadScenePicturesAhead(const AbstractProperty* description);

    std::string m_manifestPath;
    MouseCursorCounter m_startCursor;
    std::string m_workingDirectory;
    HWND m_parentWindow;
    bool m_fullscreen;
    bool m_widescreenContent;
    bool m_sessionPaused;
    bool m_mainLoopRan;
    // The manifest's first accepted "resourcemanager" command while the
    // commands run: its files are read ahead from the "datamanager" command on.
    PropertyNode* m_resourceCommand;
    // The description name of the scene the manifest's first accepted
    // "activatescene" command shows, when "createscenes" makes it: its
    // pictures start loading from the "resourcemanager" command on.
    std::string m_firstScene;
};

} // namespace Kb2
