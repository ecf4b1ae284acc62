/*
 * Tests Application's static helpers (frame time, archive flags, window choice) and its walk over
 * the manifest's commands. The walk tests cover command order, skipping, stopping on failure, task
 * creation, picture preloading and errors for malformed data, plus the single-instance lock and
 * the working-directory search. Each walk test first builds a ManifestFolder, which writes the
 * manifest and texts into a temporary folder and makes it current. Only then does it create a
 * RecordingApplication, because the manifest path is relative. The fixture resets the global
 * running flag and application name around every test, and tests call destroyComponents so the
 * singletons made by commands are gone before the next test.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/app/Random.h"
#include "engine/app/TaskPurge.h"
#include "engine/app/TaskRender.h"
#include "engine/app/TaskTickUpdate.h"
#include "engine/core/AbstractProperty.h"
#include "engine/core/ApplicationGlobals.h"
#include "engine/core/BasicProperties.h"
#include "engine/core/FileArchive.h"
#include "engine/core/GameWindow.h"
#include "engine/core/MouseCursorCounter.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/TaskManager.h"
#include "engine/media/Renderer.h"
#include "engine/media/ResourceManager.h"
#include "engine/media/ResourceObject.h"
#include "engine/media/ResourceSection.h"
#include "engine/scene/DataManager.h"
#include "engine/scene/GameTree.h"
#include "engine/scene/InputHandler.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Tooltip.h"
#include "platform/d3d9/d3d9.h"
#include "platform/kernel32/kernel32.h"
#include "tests/engine/core/CoreTestSupport.h"
#include "tests/support/TempFolder.h"

using Kb2::Application;
using Kb2::SmartPtr;

namespace {

// A fresh folder made current for the test, with a manifest in it.
class ManifestFolder {
public:
    // The ofstreams are temporaries, so each file is closed and flushed at the end of its
    // statement, before any application reads it. The commands text is placed inside the Vector
    // with id "commands". texts.xml gives GAME_TITLE the value "Manifest Test", which a window
    // uses only if a datamanager command loads that file.
    explicit ManifestFolder(const std::string& commands)
    {
        std::filesystem::create_directories(m_folder / "properties");
        std::ofstream(m_folder / "properties/application.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<root><Vector id=\"commands\">" << commands
            << "</Vector></root>\n";
        std::ofstream(m_folder / "properties/texts.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<root><String id=\"GAME_TITLE\">Manifest Test</String>"
               "<String id=\"OTHER\">x</String></root>\n";
        // The old directory is saved before the switch so the destructor can return to it.
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.path());
    }
    // The body runs before the members are destroyed, so the process leaves the temporary folder
    // before m_folder goes away.
    ~ManifestFolder()
    {
        // This uses the error_code overload, so a failure to change back is ignored instead of
        // throwing from a destructor.
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
    }

private:
    // This is declared before m_previous, so it is built first and its folder exists when the
    // constructor body writes into it.
    TestSupport::TempFolder m_folder;
    std::filesystem::path m_previous;
};

// Records the commands it is handed, then runs them.
class RecordingApplication : public Application {
public:
    // The manifest path is resolved against the current directory, so a ManifestFolder must
    // already be current when this is constructed.
    RecordingApplication() : Application("properties/application.xml") {}

    // The name is recorded before the base class runs the command, so a command that fails is
    // still the last entry in executed. A command that is not a node is read through
    // Kb2::DUMMY_NODE instead of being cast.
    void executeCommand(Kb2::AbstractProperty* command) override
    {
        Kb2::PropertyNode* node = command->getKind() == Kb2::AbstractProperty::KIND_NODE
                                      ? static_cast<Kb2::PropertyNode*>(command)
                                      : Kb2::DUMMY_NODE;
        executed.push_back(Kb2::asString(node->getValue("name")));
        Application::executeCommand(command);
    }
    // The folder is already chosen by the test.
    void findWorkingDirectory() override {}

    // Command names in the order executeCommand received them. Commands skipped before this
    // override is reached never appear.
    std::vector<std::string> executed;
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failing command clears the running flag, so each test starts with it set again.
        Kb2::setApplicationRunning(true);
        // The process id makes the name differ between test processes, for example pid 4242 gives
        // "AppTest4242". The single-instance test creates its mutex under this name.
        Kb2::setApplicationName("AppTest" + std::to_string(::getpid()));
    }
    void TearDown() override
    {
        // Restores the defaults so no test sees another test's name.
        Kb2::setApplicationRunning(true);
        Kb2::setApplicationName("<untitled>");
    }
};

} // namespace

// Frame times match integer division of 1000 by fps: 30 gives 33 and 60 gives 16. Zero and
// negative rates fall back to 16. Archive flags add 2 for zip and 4 for encryption, so
// "encryptzip" gives 6. Matching is case-sensitive, so "ZIP" and the empty string both give 0.
TEST_F(ApplicationTest, FrameTimeAndArchiveFlags)
{
    struct {
        int fps, frameTime;
    } frames[] = {{30, 33}, {60, 16}, {1000, 1}, {0, 16}, {-5, 16}};
    for (const auto& c : frames)
        EXPECT_EQ(Application::frameTimeFor(c.fps), c.frameTime) << c.fps;
    struct {
        const char* type;
        int flags;
    } archives[] = {{"file", 0}, {"zip", 2}, {"encryptfile", 4}, {"encryptzip", 6}, {"ZIP", 0}, {"", 0}};
    for (const auto& c : archives)
        EXPECT_EQ(Application::archiveFlagsFor(c.type), c.flags) << c.type;
}

// The game is 1024x768. A screen of 1920x768 is still not larger, so it must exceed the game in
// both width and height. A null pointer means the value was not given. With neither value given, a
// larger screen still gets full screen.
TEST_F(ApplicationTest, WindowModeDecision)
{
    bool on = true;
    bool off = false;
    struct {
        int screenWidth, screenHeight;
        const bool* settings;
        const bool* manifest;
        bool larger, fullscreen;
    } cases[] = {
        {1024, 768, &off, &off, false, true}, // no larger than the game: full screen regardless
        {1920, 768, &off, &off, false, true},
        {1920, 1080, &off, &on, true, false}, // the settings win
        {1920, 1080, nullptr, &off, true, false},
        {1920, 1080, nullptr, &on, true, true},
        {1920, 1080, nullptr, nullptr, true, true},
    };
    for (const auto& c : cases) {
        Application::WindowChoice choice =
            Application::chooseWindowMode(c.screenWidth, c.screenHeight, 1024, 768, c.settings, c.manifest);
        EXPECT_EQ(choice.screenLarger, c.larger) << c.screenWidth << "x" << c.screenHeight;
        EXPECT_EQ(choice.fullscreen, c.fullscreen) << c.screenWidth << "x" << c.screenHeight;
    }
}

TEST_F(ApplicationTest, CommandsRunInOrderAndEditorOnlyOnesAreSkipped)
{
    // The two onlyeditor="true" and "false" lines show the skip: only the "true" one is dropped,
    // and an empty value runs. The unknown command and the filearchive command naming a missing
    // file are both recorded and do not end the walk, since runCommands still returns true.
    ManifestFolder folder("<command name=\"gameid\" gameid=\"Ordered\" widescreencontent=\"true\" />"
                          "<command name=\"log\" onlyeditor=\"true\" />"
                          "<command name=\"basicproperties\" onlyeditor=\"false\" />"
                          "<command name=\"nosuchcommand\" />"
                          "<command name=\"random\" onlyeditor=\"\" />"
                          "<command name=\"filearchive\" type=\"encryptfile\" file=\"missing.dat\" />"
                          "<command name=\"appstartcursor\" />");
    SmartPtr<RecordingApplication> application(new RecordingApplication());
    // The start cursor is active from construction until the "appstartcursor" command turns it
    // off.
    EXPECT_TRUE(application->getStartCursor().isActive());
    ASSERT_TRUE(application->runCommands());
    EXPECT_EQ(application->executed,
              (std::vector<std::string>{"gameid", "basicproperties", "nosuchcommand", "random", "filearchive",
                                        "appstartcursor"}));
    // "gameid" replaces the name the fixture set.
    EXPECT_EQ(Kb2::getApplicationName(), "Ordered");
    EXPECT_TRUE(application->isWidescreenContent());
    EXPECT_NE(Kb2::BasicProperties::getInstance(), nullptr);
    EXPECT_NE(Kb2::Random::getInstance(), nullptr);
    EXPECT_NE(Kb2::FileArchive::getInstance(), nullptr);
    EXPECT_FALSE(application->getStartCursor().isActive());
    EXPECT_TRUE(Kb2::isApplicationRunning());

    // Tearing down clears every singleton the commands created.
    application->destroyComponents();
    EXPECT_EQ(Kb2::BasicProperties::getInstance(), nullptr);
    EXPECT_EQ(Kb2::Random::getInstance(), nullptr);
    EXPECT_EQ(Kb2::FileArchive::getInstance(), nullptr);
}

TEST_F(ApplicationTest, FailingCommandStopsTheWalk)
{
    // No GAME_TITLE: the window cannot be made and nothing after it runs.
    ManifestFolder folder("<command name=\"basicproperties\" />"
                          "<command name=\"gamewindow\" width=\"320\" height=\"200\" />"
                          "<command name=\"random\" />");
    // texts.xml exists, but no datamanager command loads it, so the window has no title.
    SmartPtr<RecordingApplication> application(new RecordingApplication());
    // The result is not checked here. The failure shows in the cleared running flag and in
    // "random" never being recorded.
    application->runCommands();
    EXPECT_EQ(application->executed, (std::vector<std::string>{"basicproperties", "gamewindow"}));
    EXPECT_FALSE(Kb2::isApplicationRunning());
    EXPECT_EQ(Kb2::GameWindow::getInstance(), nullptr);
    EXPECT_EQ(Kb2::Random::getInstance(), nullptr);
    application->destroyComponents();
}

TEST_F(ApplicationTest, UnreadableManifestLeavesOnlyTheTearDown)
{
    // The extra closing tag makes the manifest mismatched once it is wrapped: the Vector is closed
    // twice before root.
    ManifestFolder folder("<command name=\"random\" /></Vector>");
    SmartPtr<RecordingApplication> application(new RecordingApplication());
    // run() reads no commands from the broken manifest, clears the running flag and never enters
    // the main loop.
    application->run();
    EXPECT_FALSE(Kb2::isApplicationRunning());
    EXPECT_TRUE(application->executed.empty());
    EXPECT_FALSE(application->hasRunMainLoop());
}

TEST_F(ApplicationTest, TaskManagerCommandMakesTheDefaultTasksInOrder)
{
    ManifestFolder folder("<command name=\"inputhandler\" />"
                          "<command name=\"taskmanager\" max_fps=\"30\" />");
    SmartPtr<RecordingApplication> application(new RecordingApplication());
    application->runCommands();
    Kb2::TaskManager* tasks = Kb2::TaskManager::getInstance();
    ASSERT_NE(tasks, nullptr);
    // max_fps 30 gives 33, the same value frameTimeFor(30) returns.
    EXPECT_EQ(tasks->frameTime, 33);
    const KbVector<SmartPtr<Kb2::iTask>>& list = tasks->getTasks();
    // The input handler made by the earlier command comes first, followed by the three tasks the
    // command adds itself.
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].get(), static_cast<Kb2::iTask*>(Kb2::InputHandler::getInstance()));
    EXPECT_TRUE(list[1]->isKindOf(Kb2::TaskTickUpdate::classInfo()));
    EXPECT_TRUE(list[2]->isKindOf(Kb2::TaskPurge::classInfo()));
    EXPECT_TRUE(list[3]->isKindOf(Kb2::TaskRender::classInfo()));
    for (const SmartPtr<Kb2::iTask>& task : list)
        EXPECT_TRUE(task->isRegistered());
    application->destroyComponents();
    EXPECT_EQ(Kb2::TaskManager::getInstance(), nullptr);
    EXPECT_EQ(Kb2::InputHandler::getInstance(), nullptr);
}

// A tooltip described in a data file is made by the data manager before the
// task manager and the input handler exist; the "taskmanager" command lets
// it join both, and its task then shows the text of a sprite under the mouse.
TEST_F(ApplicationTest, TaskManagerCommandLetsATooltipFromTheDataJoin)
{
    ManifestFolder folder("<command name=\"gametree\" />"
                          "<command name=\"datamanager\"><Vector id=\"files\">"
                          "<entry file=\"properties/tips.xml\" /></Vector></command>"
                          "<command name=\"inputhandler\" />"
                          "<command name=\"taskmanager\" />");
    // This is written after the folder became current but before the datamanager command reads it.
    // A showdelay of 0 lets the tooltip appear without waiting.
    std::ofstream("properties/tips.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<root><Node id=\"setups\">"
                                            "<Tooltip id=\"tips\"><Integer id=\"showdelay\">0</Integer>"
                                            "<ToolTipLabel id=\"renderer\"><Integer id=\"padding\">2</Integer>"
                                            "</ToolTipLabel></Tooltip></Node></root>\n";
    SmartPtr<RecordingApplication> application(new RecordingApplication());
    ASSERT_TRUE(application->runCommands());
    Kb2::Tooltip* tooltip = Kb2::Tooltip::getInstance();
    ASSERT_NE(tooltip, nullptr);
    Kb2::TaskManager* tasks = Kb2::TaskManager::getInstance();
    ASSERT_NE(tasks, nullptr);
    bool listed = false;
    for (const SmartPtr<Kb2::iTask>& task : tasks->getTasks())
        listed = listed || task.get() == tooltip;
    EXPECT_TRUE(listed);
    EXPECT_TRUE(tooltip->isRegistered());
    const KbVector<Kb2::iInputListener*>& listeners = Kb2::InputHandler::getInstance()->getAddedListeners();
    EXPECT_EQ(listeners.size(), 1);

    Kb2::Sprite* box = new Kb2::Sprite(10.0f, 10.0f, 100.0f, 50.0f);
    box->setTooltip(Kb2::UTF8String("Hello"));
    Kb2::GameNode::addChild(box, Kb2::GameTree::getInstance());
    SmartPtr<Kb2::MouseMessageData> move(new Kb2::MouseMessageData(Kb2::Point_t<float>(40.0f, 30.0f), 0, false));
    tooltip->onMouseMove(move.get());
    // Time is set by hand so each tick sees 16 ms pass: 0 to 16, 16 to 32, then 32 to 48.
    for (int frame = 1; frame <= 3; ++frame) {
        tasks->previousTime = (frame - 1) * 16;
        tasks->currentTime = frame * 16;
        // The qualified name calls TaskManager's own tick directly, without virtual dispatch.
        tasks->Kb2::TaskManager::tick();
    }
    ASSERT_NE(tooltip->renderer(), nullptr);
    EXPECT_TRUE(tooltip->renderer()->isVisible());
    // The tooltip's renderer is attached under the game tree, not under the sprite.
    EXPECT_EQ(tooltip->renderer()->parent(), Kb2::GameTree::getInstance());
    application->destroyComponents();
    EXPECT_EQ(Kb2::Tooltip::getInstance(), nullptr);
}

TEST_F(ApplicationTest, ADataFolderOnlyMadeOfTextsGivesAWindowAndQuitEndsTheLoop)
{
    ManifestFolder folder("<command name=\"basicproperties\" />"
                          "<command name=\"datamanager\"><Vector id=\"files\">"
                          "<entry file=\"properties/texts.xml\" /></Vector></command>"
                          "<command name=\"gamewindow\" width=\"320\" height=\"200\" fullscreen=\"false\" />"
                          "<command name=\"renderer\" />"
                          "<command name=\"taskmanager\" />");
    SmartPtr<RecordingApplication> application(new RecordingApplication());
    ASSERT_TRUE(application->runCommands());
    Kb2::GameWindow* window = Kb2::GameWindow::getInstance();
    ASSERT_NE(window, nullptr);
    // The title comes from GAME_TITLE in texts.xml, which the datamanager command loaded this
    // time.
    EXPECT_EQ(window->getTitle(), "Manifest Test");
    EXPECT_EQ(window->getWidth(), 320);
    // The renderer starts without drawing anything of its own: the data
    // folder needs no picture, and nothing is presented before a scene draws.
    EXPECT_NE(Kb2::Renderer::getInstance(), nullptr);
    int presentedWidth = 0, presentedHeight = 0;
    // Nothing has been presented yet, so there is no last frame to copy.
    EXPECT_FALSE(d3d9CopyLastPresentedFrame(nullptr, 0, &presentedWidth, &presentedHeight));
    // The quit request goes through the window: the loop ends at once.
    application->quit();
    EXPECT_FALSE(Kb2::isApplicationRunning());
    application->mainLoop();
    application->destroyComponents();
    // destroyComponents also removes the window.
    EXPECT_EQ(Kb2::GameWindow::getInstance(), nullptr);
}

TEST_F(ApplicationTest, TheFirstScenesPicturesLoadOnThreadsFromTheResourceManagerOn)
{
    // The scene shown first is made under another name; its background and
    // its sprite's picture load without anyone asking, from the
    // "resourcemanager" command on, a picture no scene names and the second
    // scene's do not.
    ManifestFolder folder("<command name=\"basicproperties\" /><command name=\"gametree\" />"
                          "<command name=\"animtree\" />"
                          "<command name=\"datamanager\"><Vector id=\"files\">"
                          "<entry file=\"properties/texts.xml\" /><entry file=\"properties/scenes.xml\" />"
                          "</Vector></command>"
                          "<command name=\"gamewindow\" width=\"320\" height=\"200\" fullscreen=\"false\" />"
                          "<command name=\"renderer\" />"
                          "<command name=\"resourcemanager\"><Vector id=\"files\">"
                          "<entry file=\"properties/pictures.xml\" /></Vector></command>"
                          "<command name=\"scenemanager\" />"
                          "<command name=\"createscenes\"><Vector id=\"scenes\">"
                          "<entry scene=\"SCENE_OTHER\" /><entry scene=\"SCENE_A\" name=\"first\" />"
                          "</Vector></command>"
                          "<command name=\"activatescene\" scene=\"first\" />");
    // SCENE_A names "back" and "gem", and SCENE_OTHER names "night". pictures.xml also declares
    // "spare", which no scene uses.
    std::ofstream("properties/scenes.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<root><Node id=\"scenes\">"
           "<Scene id=\"SCENE_A\"><String id=\"background\">back</String><String id=\"section\">pics</String>"
           "<Vector id=\"scenecomponents\"><Sprite id=\"s\"><String id=\"image\">gem</String>"
           "<String id=\"section\">pics</String></Sprite></Vector></Scene>"
           "<Scene id=\"SCENE_OTHER\"><String id=\"background\">night</String>"
           "<String id=\"section\">pics</String></Scene></Node></root>\n";
    std::ofstream("properties/pictures.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<root><Vector id=\"Sections\"><Section name=\"pics\">"
           "<Image id=\"back\" file=\"images/back.png\" /><Image id=\"gem\" file=\"images/gem.png\" />"
           "<Image id=\"night\" file=\"images/night.png\" /><Image id=\"spare\" file=\"images/spare.png\" />"
           "</Section></Vector></root>\n";
    // All four picture files are copies of one image from the source tree.
    std::filesystem::create_directories("images");
    const std::filesystem::path pictures = std::filesystem::path(KB2_SOURCE_DIR) / "examples/showcase/data/images";
    for (const char* name : {"back", "gem", "night", "spare"})
        std::filesystem::copy_file(pictures / "showcase_gem.png", std::string("images/") + name + ".png");

    // Checks right after the resourcemanager command, before any scene command runs. The loads
    // must therefore have started with that command.
    class WatchingApplication : public RecordingApplication {
    public:
        void executeCommand(Kb2::AbstractProperty* command) override
        {
            RecordingApplication::executeCommand(command);
            // After the base call, executed is never empty.
            if (executed.back() != "resourcemanager")
                return;
            // Whatever the helpers were given is loaded once they end.
            Kb2::ResourceManager::getInstance()->finishBackgroundLoads();
            Kb2::ResourceSection* section = Kb2::ResourceManager::getInstance()->getSection("pics");
            for (const char* name : {"back", "gem"})
                loadedAhead = loadedAhead && section->findObject(name)->isLoaded();
        }
        bool loadedAhead = true;
    };
    SmartPtr<WatchingApplication> application(new WatchingApplication());
    ASSERT_TRUE(application->runCommands());
    // This confirms the walk reached the last command rather than stopping early.
    ASSERT_EQ(application->executed.back(), "activatescene");
    EXPECT_TRUE(application->loadedAhead);
    Kb2::ResourceSection* section = Kb2::ResourceManager::getInstance()->getSection("pics");
    for (const char* name : {"back", "gem"}) {
        // Once loaded, the pictures have no load pending, and the images can be fetched by name
        // and section.
        EXPECT_EQ(section->findObject(name)->getStatus(), Kb2::ResourceObject::STATUS_NONE) << name;
        EXPECT_NE(Kb2::ResourceManager::getInstance()->getImage(name, "pics"), nullptr) << name;
    }
    // The second scene's picture and the unused one were never started.
    for (const char* name : {"night", "spare"})
        EXPECT_FALSE(section->findObject(name)->isLoaded()) << name;
    // Taken in the order the scene's set-up wants them: the components'
    // pictures first, the scene's own background (named first) last.
    const std::vector<SmartPtr<Kb2::ResourceObject>> order =
        Kb2::Application::scenePictures(Kb2::DataManager::getInstance()->scene("SCENE_A"));
    // Only two pictures are listed: the sprite's "gem" and the background "back".
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0].get(), section->findObject("gem"));
    EXPECT_EQ(order[1].get(), section->findObject("back"));
    application->destroyComponents();
}

TEST_F(ApplicationTest, TheResourceCommandWaitsForThePreloadSectionsThenAsksForTheLoadSections)
{
    ManifestFolder folder("<command name=\"basicproperties\" />"
                          "<command name=\"datamanager\"><Vector id=\"files\">"
                          "<entry file=\"properties/texts.xml\" /></Vector></command>"
                          "<command name=\"gamewindow\" width=\"320\" height=\"200\" fullscreen=\"false\" />"
                          "<command name=\"renderer\" />"
                          "<command name=\"resourcemanager\"><Vector id=\"files\">"
                          "<entry file=\"properties/pictures.xml\" /></Vector>"
                          "<Vector id=\"preloadsections\"><entry section=\"first\" /></Vector>"
                          "<Vector id=\"loadsections\"><entry section=\"later\" /></Vector></command>"
                          "<command name=\"random\" />");
    // The file gets three sections: "first" with images p0 to p4, "later" with p0 and p1, and
    // "unasked" with p0. Every image points to the same gem.png.
    std::string sections = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<root><Vector id=\"Sections\">";
    const std::vector<std::pair<std::string, int>> counts = {{"first", 5}, {"later", 2}, {"unasked", 1}};
    for (const auto& section : counts) {
        sections += "<Section name=\"" + section.first + "\">";
        for (int i = 0; i < section.second; ++i)
            sections += "<Image id=\"p" + std::to_string(i) + "\" file=\"images/gem.png\" />";
        sections += "</Section>";
    }
    std::ofstream("properties/pictures.xml") << sections << "</Vector></root>\n";
    std::filesystem::create_directories("images");
    std::filesystem::copy_file(std::filesystem::path(KB2_SOURCE_DIR) / "examples/showcase/data/images/showcase_gem.png",
                               "images/gem.png");

    // What the command left behind, seen as the next command begins.
    class WatchingApplication : public RecordingApplication {
    public:
        // Runs at the start of the command after resourcemanager, before that command executes, so
        // it sees exactly what resourcemanager left behind.
        void executeCommand(Kb2::AbstractProperty* command) override
        {
            if (!executed.empty() && executed.back() == "resourcemanager") {
                Kb2::ResourceManager* manager = Kb2::ResourceManager::getInstance();
                firstLoaded = manager->getSection("first")->isLoaded();
                counted = manager->getTotalObjects();
                unaskedStarted = manager->getSection("unasked")->hasStarted();
            }
            RecordingApplication::executeCommand(command);
        }
        bool firstLoaded = false;
        int counted = -1;
        // Each field starts at the opposite of the expected result, so the expectations fail if
        // this check never ran.
        bool unaskedStarted = true;
    };
    SmartPtr<WatchingApplication> application(new WatchingApplication());
    ASSERT_TRUE(application->runCommands());
    ASSERT_EQ(application->executed.back(), "random");
    // The preload section was loaded before the command ended; the count
    // then started again with the load section alone.
    EXPECT_TRUE(application->firstLoaded);
    // The count is 2, the size of "later" alone, not 5 + 2.
    EXPECT_EQ(application->counted, 2);
    EXPECT_FALSE(application->unaskedStarted);
    Kb2::ResourceSection* first = Kb2::ResourceManager::getInstance()->getSection("first");
    // Every object in the preload section has no load still pending.
    for (const auto& entry : first->getObjects())
        EXPECT_EQ(entry.second->getStatus(), Kb2::ResourceObject::STATUS_NONE) << entry.first;
    application->destroyComponents();
}

TEST_F(ApplicationTest, ADataFileThatIsNotWellFormedEndsTheStartNamingTheFileAndTheLine)
{
    // The description files and the resource manager's section files: cut
    // in half, an attribute left open, end tags that do not match.
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<root>\n";
    struct Case {
        const char* command;
        const char* file;
        std::string text;
        const char* line;
    } cases[] = {
        {"datamanager", "properties/broken.xml",
         head + "<Node id=\"scenes\">\n<Scene id=\"SCENE_A\">\n<Integer id=\"tag\">1</Int", "line 5"},
        {"datamanager", "properties/broken.xml",
         head + "<Node id=\"scenes\">\n<Scene id=\"SCENE_A\" width=\"80>\n</Scene>\n</Node>\n</root>\n", "line 4"},
        {"datamanager", "properties/broken.xml",
         head + "<Node id=\"scenes\">\n<Scene id=\"SCENE_A\"></Dialog>\n</Node>\n</root>\n", "line 4"},
        {"resourcemanager", "properties/broken.xml",
         head + "<Vector id=\"Sections\">\n<Section name=\"default\">\n<Image id=\"a\" file=\"a.png\" />\n",
         "line 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The previous case cleared the flag, so it is set again for each case.
        Kb2::setApplicationRunning(true);
        // The broken file is listed after texts.xml. The "random" command after it must never run.
        ManifestFolder folder(std::string("<command name=\"basicproperties\" /><command name=\"") + c.command +
                              "\"><Vector id=\"files\"><entry file=\"properties/texts.xml\" /><entry file=\"" +
                              c.file + "\" /></Vector></command><command name=\"random\" />");
        std::ofstream(c.file) << c.text;
        // output.boxes is checked below for exactly one entry.
        CoreTest::CapturedOutput output;
        SmartPtr<RecordingApplication> application(new RecordingApplication());
        application->runCommands();
        // Nothing after the command runs, and the program does not go on.
        EXPECT_FALSE(Kb2::isApplicationRunning());
        EXPECT_EQ(application->executed.back(), c.command);
        // One box names the file, the line and what is wrong.
        ASSERT_EQ(output.boxes.size(), 1u);
        EXPECT_NE(output.boxes[0].find(c.file), std::string::npos) << output.boxes[0];
        EXPECT_NE(output.boxes[0].find(c.line), std::string::npos) << output.boxes[0];
        EXPECT_NE(output.boxes[0].find("Error"), std::string::npos) << output.boxes[0];
        application->destroyComponents();
        EXPECT_FALSE(application->hasRunMainLoop());
    }
    Kb2::setApplicationRunning(true);
}

TEST_F(ApplicationTest, SecondCopyIsTurnedAwayWhileTheFirstHoldsItsLock)
{
    SmartPtr<Application> first(new Application("properties/application.xml"));
    // false means this copy was not turned away and now holds the name.
    ASSERT_FALSE(first->checkInstance());
    // Another process asking for the same name is told the first runs.
    pid_t child = ::fork();
    if (child == 0) {
        // The child keeps a reference and leaves through _exit, so this object is never released.
        Application* second = new Application("properties/application.xml");
        second->addRef();
        bool turnedAway = second->checkInstance();
        // _exit does not flush stdio buffers, so pending output is flushed here first.
        std::fflush(nullptr);
        ::_exit(turnedAway ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit code 0 means the child's checkInstance returned true.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // So is a second creation inside this process.
    HANDLE again = CreateMutexA(nullptr, TRUE, Kb2::getApplicationName().c_str());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(again);

    // Once the first copy is gone the name is free again.
    first = nullptr;
    SmartPtr<Application> next(new Application("properties/application.xml"));
    // With the first application released, a new one gets the name.
    EXPECT_FALSE(next->checkInstance());
}

namespace {

// Debug-output hook: appends each text to the std::string passed as context.
void collect(const char* text, void* context)
{
    *static_cast<std::string*>(context) += text;
}

} // namespace

TEST_F(ApplicationTest, DataFolderIsFoundBesideOrAboveTheProgram)
{
    std::string source = std::filesystem::canonical(KB2_SOURCE_DIR).string();
    std::string binary = std::filesystem::canonical(KB2_BINARY_DIR).string();
    // The prefix test passes only when the build folder sits directly inside the source folder.
    // For example, source /src/kb with build /src/kb/build passes, but /src/kb/out/build fails
    // because there is a second slash after the prefix.
    if (binary.rfind(source + "/", 0) != 0 || binary.find('/', source.size() + 1) != std::string::npos)
        GTEST_SKIP() << "the build folder is not directly inside the repository";
    std::filesystem::path previous = std::filesystem::current_path();
    std::string output;
    // The previous hook is kept so it can be restored once the search is done.
    Kb2DebugOutputHook old = Kb2SetDebugOutputHook(&collect, &output);
    // This is a plain Application, so the real search runs with no ManifestFolder in place.
    SmartPtr<Application> application(new Application("properties/application.xml"));
    application->findWorkingDirectory();
    Kb2SetDebugOutputHook(old, nullptr);
    // From build/bin: not there, not in build/data, but in ../../data.
    EXPECT_EQ(application->getWorkingDirectory(), "../../data");
    EXPECT_EQ(output, "Selected working directory: ../../data\n");
    // The search also changes the current directory to the data folder it picked.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(source) / "data");
    EXPECT_TRUE(Kb2::isApplicationRunning());
    // No ManifestFolder restores the directory in this test, so it is put back by hand.
    std::filesystem::current_path(previous);
}
