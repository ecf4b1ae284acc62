// The game's start: the class table and its factory names, the "onlydev"
// filter, the start scripts, the quit question, the splash's sequence and
// the loading bar.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/scene/Lua.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyValue.h"
#include "engine/media/ResourceManagerWin32.h"
#include "engine/scene/SceneTransition.h"
#include "game/GameTypeRegistrations.h"
#include "game/SceneVellumore5.h"
#include "game/Vellumore5GameSettings.h"
#include "game/Vellumore5Main.h"
#include "game/Vellumore5ScoreEntry.h"
#include "game/hub/Keepsake.h"
#include "game/hub/KeepsakeContainer.h"
#include "game/hub/SceneLoad.h"
#include "game/hub/SceneSelection.h"
#include "game/hub/SceneSplash.h"
#include "game/hub/SplashPicture.h"
#include "game/hub/SpriteTrophy.h"
#include "game/round/FindableItem.h"
#include "tests/engine/media/MediaTestSupport.h"
#include "tests/engine/media/RendererTestSupport.h"
#include "tests/support/PngPictures.h"
#include "tests/game/GameDialogSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WorkingFolder.h"
#include "platform/user32/user32.h"

using Kb2::SmartPtr;

namespace {

const char* const YES_NO = R"(
    <DialogYesNo id="DIALOG_YESNO">
        <Vector id="components">
            <Label id="h" name="HEADER"/>
            <Label id="m" name="MESSAGE"/>
            <Button id="y" name="BUTTON_YES"/>
            <Button id="n" name="BUTTON_NO"/>
        </Vector>
    </DialogYesNo>)";

void writeFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A transition that waits for the test to hand its target on.
class HeldTransition : public Kb2::SceneTransition {
public:
    using Kb2::SceneTransition::SceneTransition;
    static Kb2::BaseObject* create(Kb2::AbstractProperty* description)
    {
        return new HeldTransition(static_cast<const Kb2::PropertyNode*>(description));
    }
};

} // namespace

TEST(GameStartTest, TheClassTableRegistersTheFactoryNamesAndNoOthers)
{
    Kb2::ObjectFactory* factory = Kb2::ObjectFactory::get();
    registerGameTypes(*factory);
    for (const GameClassEntry& entry : gameClasses()) {
        EXPECT_EQ(entry.record().name, entry.className);
        if (entry.factoryName) {
            EXPECT_TRUE(factory->isRegistered(entry.factoryName)) << entry.factoryName;
        }
    }
    for (const char* name : {"SceneVellumore5", "SceneSplash", "SceneLoad", "SceneSelection", "Vellumore5Player",
                             "DialogYesNo", "DialogSettings", "Keepsake"})
        EXPECT_TRUE(factory->isRegistered(name)) << name;
    // Created by another name, or never by name.
    for (const char* name : {"Vellumore5ScoreEntry", "SceneGameBase", "RequestBubble", "ItemGroup", "BonusItemPair",
                             "Vellumore5Main", "Vellumore5GameSettings"})
        EXPECT_FALSE(factory->isRegistered(name)) << name;

    SmartPtr<Kb2::PropertyNode> score(new Kb2::PropertyNode("entry", "Vellumore5Score"));
    SmartPtr<Kb2::BaseObject> made(factory->create("Vellumore5Score", score.get()));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isKindOf(Vellumore5ScoreEntry::classInfo()));

    // The splash is a plain scene: no quit question there.
    EXPECT_TRUE(SceneLoad::classInfo().isKindOf(&SceneVellumore5::classInfo()));
    EXPECT_TRUE(SceneSelection::classInfo().isKindOf(&Kb2::Scene::classInfo()));
    EXPECT_FALSE(SceneSplash::classInfo().isKindOf(&SceneVellumore5::classInfo()));
    EXPECT_TRUE(Vellumore5Main::classInfo().isKindOf(&Kb2::Application::classInfo()));
}

TEST(GameStartTest, EveryGameClassHasItsRecordWithItsBasesInTheTablesOrder)
{
    const std::vector<std::string> order = {
        "DialogHelp", "DialogVellumore5", "DialogMedium", "DialogMenu", "DialogNameInput", "DialogPause",
        "DialogPlayerSelect", "Vellumore5GameSettings", "DialogSettings", "DialogYesNo", "Vellumore5Main",
        "Vellumore5ScoreEntry", "Vellumore5Player", "DialogScrapbook", "FindableItem", "Keepsake",
        "KeepsakeContainer", "RequestBubble", "SceneAttic", "SceneBlitzMenu", "SceneBlitzTimes", "SceneGame",
        "ItemGroup", "SceneGameBase", "SceneGameBonus", "BonusItemPair", "SceneVellumore5", "SceneLoad",
        "SceneSelection", "SceneSplash", "SceneTransitionTitle", "SceneTrophy", "SpriteTrophy", "SceneVignette"};
    std::vector<std::string> table;
    for (const GameClassEntry& entry : gameClasses())
        table.push_back(entry.className);
    EXPECT_EQ(order, table);

    // The settings record stands under the engine's; the sprites that take
    // pointer events are input listeners by their records too.
    std::unique_ptr<Vellumore5GameSettings> settings(new Vellumore5GameSettings());
    EXPECT_EQ(&Vellumore5GameSettings::classInfo(), settings->getClassInfo());
    EXPECT_TRUE(Vellumore5GameSettings::classInfo().isKindOf(&Kb2::GameSettings::classInfo()));
    for (const Kb2::ClassInfo* record : {&SpriteTrophy::classInfo(), &Keepsake::classInfo(),
                                         &KeepsakeContainer::classInfo(), &FindableItem::classInfo()}) {
        EXPECT_TRUE(record->isKindOf(&Kb2::iInputListener::classInfo())) << record->name;
        EXPECT_TRUE(record->isKindOf(&Kb2::Sprite::classInfo())) << record->name;
    }
}

TEST(GameStartTest, OnlyDevCommandsAreSkippedLikeOnlyEditorOnes)
{
    struct Case {
        const char* key;
        const char* value;
        bool accepted;
    };
    const Case cases[] = {
        {nullptr, nullptr, true}, {"onlydev", "true", false},   {"onlydev", "yes", false},
        {"onlydev", "false", true}, {"onlydev", "", true},      {"onlyeditor", "true", false},
        {"onlyeditor", "false", true},
    };
    SmartPtr<Vellumore5Main> application(new Vellumore5Main());
    for (const Case& c : cases) {
        SmartPtr<Kb2::PropertyNode> command(new Kb2::PropertyNode("command", "command"));
        command->setProperty(new Kb2::PropertyValue("name", "String", "cheatmanager"));
        if (c.key)
            command->setProperty(new Kb2::PropertyValue(c.key, "String", c.value));
        EXPECT_EQ(application->acceptCommand(command.get()), c.accepted)
            << (c.key ? c.key : "(none)") << "=" << (c.value ? c.value : "");
    }
    // An "onlydev" that is not text counts as empty: the command runs.
    SmartPtr<Kb2::PropertyNode> command(new Kb2::PropertyNode("command", "command"));
    command->setProperty(new Kb2::PropertyNode("onlydev", "Node"));
    EXPECT_TRUE(application->acceptCommand(command.get()));
}

TEST(GameStartTest, TheStartScriptsRunInOrderAndAFailingOneDoesNotStopTheNext)
{
    TestSupport::TempFolder folder("kb2-start-");
    writeFile(folder / "script/Vellumore.lua", "order = 'main;'\nerror('broken on purpose')\n");
    writeFile(folder / "script/VellumoreGame.lua", "order = (order or '') .. 'game;'\n");
    writeFile(folder / "script/VellumoreAmbients.lua",
              "order = (order or '') .. 'ambients;'\nfunction readOrder() return order end\n");
    TestSupport::WorkingFolder cwd(folder.path());
    Kb2::Lua::createInstance();
    SmartPtr<Vellumore5Main> application(new Vellumore5Main());
    application->runStartScripts();
    EXPECT_EQ(Kb2::Lua::getInstance()->call0("readOrder").text.bytes(), "main;game;ambients;");
    Kb2::Lua::releaseInstance();
}

class GameQuitTest : public GameDialogTest::Fixture {
protected:
    void SetUp() override
    {
        GameDialogTest::Fixture::SetUp();
        addDialogs(YES_NO);
    }
    std::vector<std::string> dialogsOf(Kb2::Scene* of) const
    {
        std::vector<std::string> names;
        for (const SmartPtr<Kb2::Dialog>& dialog : of->dialogs())
            names.push_back(dialog->name());
        return names;
    }
};

TEST_F(GameQuitTest, AskedTwiceTheQuestionOpensOnce)
{
    Vellumore5Main::askQuit(scene);
    ASSERT_EQ(dialogsOf(scene), std::vector<std::string>{"QUIT_HEADER"});
    Kb2::Dialog* first = scene->findDialog("QUIT_HEADER");
    Vellumore5Main::askQuit(scene);
    EXPECT_EQ(dialogsOf(scene), std::vector<std::string>{"QUIT_HEADER"});
    EXPECT_EQ(scene->findDialog("QUIT_HEADER"), first) << "the open question is kept, not replaced";
    EXPECT_FALSE(first->isObsolete());
    EXPECT_EQ(first->parent(), scene);
}

TEST_F(GameQuitTest, DuringATransitionTheQuestionOpensOnTheSceneItLeadsTo)
{
    Kb2::ObjectFactory::get()->registerType("HeldTransition", &HeldTransition::create);
    describe(data->scenes(), "HeldTransition", "TRANSITION_HELD");
    describe(data->scenes(), "Scene", "SCENE_NEXT");
    Kb2::SceneManager* manager = Kb2::SceneManager::getInstance();
    Kb2::Scene* next = manager->addScene("SCENE_NEXT", "");
    SmartPtr<Kb2::Scene> transition(manager->setTransition("TRANSITION_HELD"));
    manager->setNextScene(next);
    manager->tick(16);
    ASSERT_EQ(manager->shownScene(), transition.get());

    // A quit button of the scene being left asks.
    SceneVellumore5::askQuit(scene, nullptr);
    EXPECT_EQ(dialogsOf(next), std::vector<std::string>{"QUIT_HEADER"});
    EXPECT_TRUE(dialogsOf(scene).empty());
    EXPECT_TRUE(transition->dialogs().empty());
}

TEST(GameSplashTest, PicturesAreCentredForTheScreen)
{
    const int cases[][4] = {{800, 600, 0, 0}, {400, 300, 200, 150}, {801, 601, -1, -1}, {0, 0, 400, 300}};
    for (const auto& c : cases) {
        EXPECT_EQ(SceneSplash::centredX(c[0]), c[2]) << c[0];
        EXPECT_EQ(SceneSplash::centredY(c[1]), c[3]) << c[1];
    }
}

TEST(GameSplashTest, PicturesAreNumberedFromOneJpegFirstAndAGapEndsThem)
{
    TestSupport::TempFolder folder("kb2-splash-");
    writeFile(folder / "splash/splash1.png", "png");
    writeFile(folder / "splash/splash2.jpg", "jpg");
    writeFile(folder / "splash/splash2.png", "png");
    writeFile(folder / "splash/splash4.png", "png");
    TestSupport::WorkingFolder cwd(folder.path());
    EXPECT_EQ(SceneSplash::pictureFile(1), "splash/splash1.png");
    EXPECT_EQ(SceneSplash::pictureFile(2), "splash/splash2.jpg");
    EXPECT_EQ(SceneSplash::pictureFile(3), "");
}

class GameSplashSequenceTest : public DialogTest::SceneFixture {
protected:
    void SetUp() override
    {
        DialogTest::SceneFixture::SetUp();
        Kb2::ObjectFactory::get()->registerType(SceneSplash::TYPE_NAME, &SceneSplash::create);
        describe(data->scenes(), "SceneSplash", "SCENE_SPLASH");
        manager = makeManager();
    }
    // Shows the splash in the folder; the sequence starts.
    SceneSplash* show()
    {
        SceneSplash* splash = static_cast<SceneSplash*>(manager->addScene("SCENE_SPLASH", ""));
        manager->setNextScene(splash);
        manager->tick(16);
        return splash;
    }
    void run(int ms)
    {
        for (int t = 0; t < ms; t += 10)
            tickAnimations(10);
    }
    Kb2::SceneManager* manager = nullptr;
};

TEST_F(GameSplashSequenceTest, WithoutBrandingOrPicturesTheSequenceEndsAtOnce)
{
    TestSupport::TempFolder folder("kb2-splash-");
    writeFile(folder / "splash/branding.xml",
              "<root><String id=\"SHOW_BRACKWATER_ANIMATION\">false</String>"
              "<String id=\"SPLASH_DISPLAY_TIME\">900</String></root>");
    TestSupport::WorkingFolder cwd(folder.path());
    SceneSplash* splash = show();
    EXPECT_TRUE(splash->isSequenceFinished());
    EXPECT_EQ(splash->displayTime(), 900);
    EXPECT_EQ(splash->fadeTime(), SceneSplash::DEFAULT_FADE_TIME);
    EXPECT_EQ(splash->picturesShown(), 0);
}

// The first picture is loaded ahead on a thread of its own, as the game
// does; one that does not load ends the sequence as a missing one does, and
// one that does is shown.
TEST_F(GameSplashSequenceTest, APictureThatDoesNotDecodeEndsTheSequenceAsAMissingOneDoes)
{
    Kb2::TaskManager::setInstance(new Kb2::TaskManager());
    Kb2::ImageManager::createInstance();
    RenderTest::WindowlessRenderer* renderer = new RenderTest::WindowlessRenderer(800, 600);
    Kb2::Renderer::setInstance(renderer);
    ASSERT_EQ(renderer->initialize(), 0);

    const std::string picture = PngTest::rgbaPng(40, 30, [](int x, int y) {
        return 0xFF000000u | static_cast<uint32_t>(x * 5) << 16 | static_cast<uint32_t>(y * 7) << 8;
    });
    // The header stays whole; the data after it is spoilt.
    std::string damaged = picture;
    for (std::size_t i = 40; i < damaged.size() - 16; ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    const std::string branding = "<root><String id=\"SHOW_BRACKWATER_ANIMATION\">false</String></root>";
    struct Case {
        const char* name;
        const std::string& bytes;
        bool finished;
        int32_t shown;
    };
    const Case cases[] = {{"damaged", damaged, true, 0}, {"whole", picture, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempFolder folder("kb2-splash-");
        writeFile(folder / "splash/branding.xml", branding);
        writeFile(folder / "splash/splash1.png", c.bytes);
        TestSupport::WorkingFolder cwd(folder.path());
        SplashPicture::decodeAhead(SceneSplash::pictureFile(1));
        SceneSplash* splash = show();
        EXPECT_EQ(splash->isSequenceFinished(), c.finished);
        EXPECT_EQ(splash->picturesShown(), c.shown);
        Kb2::SceneManager::releaseInstance();
        manager = makeManager();
    }

    SplashPicture::dropDecodedAhead();
    renderer->releaseBuffers();
    Kb2::Renderer::releaseInstance();
    Kb2::ImageManager::releaseInstance();
    Kb2::TaskManager::releaseInstance();
}

TEST_F(GameSplashSequenceTest, TheBrandingStepWaitsItsTimeWhenThereAreNoPictures)
{
    TestSupport::TempFolder folder("kb2-splash-");
    TestSupport::WorkingFolder cwd(folder.path());
    SceneSplash* splash = show();
    // No branding file: the defaults.
    EXPECT_EQ(splash->displayTime(), SceneSplash::DEFAULT_DISPLAY_TIME);
    EXPECT_FALSE(splash->showsBranding()) << "cleared after its step";
    EXPECT_FALSE(splash->isSequenceFinished());
    EXPECT_EQ(splash->cover()->alpha(), 0.0f) << "the branding shows through";
    run(SceneSplash::DEFAULT_DISPLAY_TIME + SceneSplash::BRANDING_EXTRA_TIME - 50);
    EXPECT_FALSE(splash->isSequenceFinished());
    run(100);
    EXPECT_TRUE(splash->isSequenceFinished());
    // Without a resource manager nothing is left to wait for: on to the
    // loading scene (not described here, so none is set).
    splash->update(16);
    EXPECT_TRUE(splash->hasSwitched());
}

// Once its sequence is over, the splash asks for the section "preloading"
// frame by frame: while the loader still reads it, a frame goes by and the
// splash stays. Under the fixed frame clock (KB2_FRAME_MS) the frame waits
// for the section instead, and the splash moves on in that same frame, so
// the scenes after it start at the same frame on any machine.
//
// The test sets the order of events, not the threads' speed: nothing has
// asked for the section before the frame, so the loader starts on it only
// once the splash has asked in that frame, and each object comes in only
// when the test lets it through, while the frame is still under way. (Were
// the section queued before the frame, the loader could read all of it
// before the frame's thread got going, and a splash that does not wait
// would move on in that frame all the same.)
TEST_F(GameSplashSequenceTest, UnderTheFixedFrameClockTheSplashWaitsForItsSectionInTheFrame)
{
    MediaTest::TestResource::registerKind();
    TestSupport::TempFolder folder("kb2-splash-");
    writeFile(folder / "splash/branding.xml",
              "<root><String id=\"SHOW_BRACKWATER_ANIMATION\">false</String></root>");
    writeFile(folder / "sections.xml", R"(<root><Vector id="Sections"><Section name="preloading">
        <TestResource id="a"/><TestResource id="b"/></Section></Vector></root>)");
    TestSupport::WorkingFolder cwd(folder.path());
    // A new manager, its loads held, whose section nobody has asked for,
    // and a new splash whose sequence is over.
    Kb2::ResourceManager* resources = nullptr;
    auto start = [this, &resources] {
        MediaTest::gate().reset();
        MediaTest::gate().close();
        resources = Kb2::ResourceManagerWin32::createInstance();
        resources->addSectionFile("sections.xml");
        resources->loadSectionFiles();
        resources->setActive(true);
        Kb2::SceneManager::releaseInstance();
        manager = makeManager();
        return show();
    };

    SceneSplash* splash = start();
    ASSERT_TRUE(splash->isSequenceFinished());
    splash->update(16);
    EXPECT_FALSE(splash->hasSwitched()) << "the real clock: on while the section loads";
    MediaTest::gate().open();
    MediaTest::waitUntil([&resources] { return resources->getSection("preloading")->isLoaded(); });
    splash->update(16);
    EXPECT_TRUE(splash->hasSwitched()) << "the real clock: on at the first frame that finds it loaded";

    splash = start();
    ASSERT_TRUE(splash->isSequenceFinished());
    ASSERT_FALSE(resources->getSection("preloading")->hasStarted()) << "asked for before the frame";
    struct FixedClock {
        FixedClock() { Kb2SetFrameMilliseconds(40); }
        ~FixedClock() { Kb2SetFrameMilliseconds(0); }
    } clock;
    std::atomic<bool> returned{false};
    std::thread frame([splash, &returned] {
        splash->update(40);
        returned = true;
    });
    for (int loaded = 0; loaded < 2; ++loaded) {
        // The loader holds the next object at the gate, the ones before it
        // loaded: the splash has asked, and the section is not in yet.
        MediaTest::waitUntil([loaded] {
            return MediaTest::gate().loads.load() == loaded && MediaTest::gate().waitingLoads() == 1;
        });
        EXPECT_FALSE(returned.load()) << "the frame ended with " << loaded << " of 2 objects loaded";
        MediaTest::gate().allowOne();
    }
    frame.join();
    EXPECT_TRUE(resources->getSection("preloading")->isLoaded());
    EXPECT_TRUE(splash->hasSwitched()) << "on in the frame that waited";
    MediaTest::gate().open();
    Kb2::ResourceManagerWin32::destroyInstance();
}

TEST(GameLoadTest, TheBarMeasuresWhatWasLeftAtTheStart)
{
    struct Case {
        float start;
        float progress;
        float fraction;
    };
    const Case cases[] = {
        {0.5f, 0.75f, 0.5f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 1.0f}, {0.2f, 0.6f, 0.5f},
        // Nothing was left: full, never a division by zero.
        {1.0f, 1.0f, 1.0f}, {1.0f, 0.5f, 1.0f},
        // Progress that went back (counters reset) stays at the left edge.
        {0.5f, 0.25f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(SceneLoad::barFraction(c.start, c.progress), c.fraction) << c.start << " " << c.progress;
}
