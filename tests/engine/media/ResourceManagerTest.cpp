#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/FileArchive.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyValue.h"
#include "engine/media/ResourceManagerWin32.h"
#include "engine/media/ResourceSection.h"
#include "platform/user32/user32.h"
#include "tests/engine/media/MediaTestSupport.h"

using CoreTest::TempFolder;
using CoreTest::WorkingFolder;
using MediaTest::TestResource;
using MediaTest::gate;
using MediaTest::waitUntil;

namespace {

// A section file: "four" (4 objects), "two" (2 objects, one failing with
// status 4), "auto" (auto-loaded, 1 object), and "dup" twice (the later has
// object "second").
const char* const SECTIONS = R"(<?xml version="1.0" encoding="utf-8"?>
<root>
  <Vector id="Sections">
    <Section name="four">
      <TestResource id="a" file="a.bin"/>
      <TestResource id="b" file="b.bin"/>
      <TestResource id="c" file="c.bin"/>
      <TestResource id="d" file="d.bin"/>
    </Section>
    <Section name="two">
      <TestResource id="good" file="good.bin"/>
      <TestResource id="bad" file="bad.bin" fail="4"/>
    </Section>
    <Section name="auto" auto="true">
      <TestResource id="x" file="x.bin"/>
    </Section>
    <Section name="dup"><TestResource id="first"/></Section>
    <Section name="dup"><TestResource id="second"/></Section>
  </Vector>
</root>
)";

class ResourceManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gate().reset();
        TestResource::registerKind();
        CoreTest::writeBytes(folder / "sections.xml", SECTIONS);
        Kb2::FileArchive::setDefaultFlags(0);
    }
    void TearDown() override
    {
        gate().open();
        Kb2::ResourceManagerWin32::destroyInstance();
    }

    // Makes the manager as the "resourcemanager" command does, with the auto
    // section held at the gate when asked.
    Kb2::ResourceManager* start()
    {
        Kb2::ResourceManager* manager = Kb2::ResourceManagerWin32::createInstance();
        manager->addSectionFile(folder / "sections.xml");
        manager->loadSectionFiles();
        manager->setActive(true);
        return manager;
    }

    // The manager with the gate closed, once the auto section (which takes
    // its object to the gate first) has been let through and is loaded.
    Kb2::ResourceManager* startPastTheAutoSection()
    {
        gate().close();
        Kb2::ResourceManager* manager = start();
        waitUntil([] { return gate().waitingLoads() == 1; });
        gate().allowOne();
        waitUntil([manager] { return manager->getSection("auto")->isLoaded(); });
        return manager;
    }

    TestResource* object(const char* name, const char* section)
    {
        Kb2::ResourceSection* found = Kb2::ResourceManager::getInstance()->getSection(section);
        return found ? static_cast<TestResource*>(found->findObject(name)) : nullptr;
    }

    TempFolder folder;
};

TEST_F(ResourceManagerTest, SectionsAreBuiltFromTheFilesAndUnknownNamesGiveNothing)
{
    gate().close();
    Kb2::ResourceManager* manager = start();
    ASSERT_NE(manager->getSection("four"), nullptr);
    EXPECT_EQ(manager->getSection("four")->objectCount(), 4);
    EXPECT_EQ(manager->getSection("nosuch"), nullptr);
    EXPECT_EQ(manager->getSection("nosuch"), nullptr) << "an unknown name is not entered";
    EXPECT_EQ(manager->getResource("a", "nosuch"), nullptr);
    EXPECT_EQ(manager->getResource("nosuch", "four"), nullptr);
    EXPECT_FALSE(manager->loadSection("nosuch"));
    // Two sections of one name: the later replaces the earlier.
    EXPECT_EQ(object("first", "dup"), nullptr);
    EXPECT_NE(object("second", "dup"), nullptr);
    // Names are case-sensitive.
    EXPECT_EQ(manager->getSection("Four"), nullptr);

    std::string text = manager->getSection("four")->describe();
    EXPECT_EQ(text.rfind("Name: four; Auto Load: N; Has Started: N;\n  Objects:\n\t", 0), 0u) << text;
    EXPECT_NE(text.find("\"a.bin\""), std::string::npos);
}

TEST_F(ResourceManagerTest, AnObjectOfAnUnqueuedSectionLoadsAtOnceOnTheCallersThread)
{
    Kb2::ResourceManager* manager = start();
    Kb2::ResourceObject* found = manager->getResource("b", "four");
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->isLoaded());
    EXPECT_EQ(static_cast<TestResource*>(found)->loadThread, std::this_thread::get_id());
    EXPECT_EQ(manager->loadObjectNow("b", "four"), found) << "a test resource is its own payload";
    EXPECT_FALSE(manager->getSection("four")->hasStarted());
}

TEST_F(ResourceManagerTest, AFailedObjectIsNotHandedOutUntilItIsUnloaded)
{
    Kb2::ResourceManager* manager = start();
    TestResource* bad = object("bad", "two");
    // The call that loads it hands it out once (its status is not looked at
    // again); from then on it is refused.
    EXPECT_EQ(manager->getResource("bad", "two"), bad);
    EXPECT_TRUE(bad->isLoaded());
    EXPECT_EQ(bad->getStatus(), 4);
    EXPECT_EQ(manager->getResource("bad", "two"), nullptr);
    EXPECT_EQ(manager->getResource("bad", "two"), nullptr);
    EXPECT_EQ(bad->ownLoads.load(), 1) << "a failed object is not retried";

    manager->unloadSection("two");
    EXPECT_FALSE(bad->isLoaded());
    EXPECT_EQ(bad->getStatus(), -1);
    manager->getResource("bad", "two");
    EXPECT_EQ(manager->getResource("bad", "two"), nullptr) << "the reload fails again";
    EXPECT_EQ(bad->ownLoads.load(), 2);
}

TEST_F(ResourceManagerTest, ProgressRisesObjectByObjectAsTheLoaderWorks)
{
    // Only "four" is left to load.
    Kb2::ResourceManager* manager = startPastTheAutoSection();

    manager->resetProgress();
    EXPECT_FLOAT_EQ(manager->loadProgress(), 1.0f) << "nothing queued";
    EXPECT_TRUE(manager->loadSection("four"));
    EXPECT_TRUE(manager->loadSection("four")) << "queued already";
    EXPECT_EQ(manager->getTotalObjects(), 4) << "not counted twice";
    EXPECT_TRUE(manager->getSection("four")->hasStarted());

    for (int done = 0; done < 4; ++done) {
        waitUntil([] { return gate().waitingLoads() == 1; });
        EXPECT_FLOAT_EQ(manager->loadProgress(), done / 4.0f);
        EXPECT_FALSE(manager->sectionsLoaded());
        gate().allowOne();
        waitUntil([manager, done] { return manager->getSection("four")->loadedObjectCount() == done + 1; });
    }
    EXPECT_FLOAT_EQ(manager->loadProgress(), 1.0f);
    EXPECT_TRUE(manager->sectionsLoaded());
    EXPECT_EQ(manager->getLoadedObjects(), 4);
    EXPECT_FLOAT_EQ(manager->loadProgress(), 1.0f) << "after the section has left the list";
    EXPECT_FALSE(manager->loadSection("four")) << "a loaded section is not queued";
    EXPECT_EQ(manager->getTotalObjects(), 4);
    EXPECT_EQ(gate().mostAtOnce.load(), 1);
}

// With the game's clock counting a fixed step a frame, a scene that asks
// frame by frame whether its sections are in gets its answer only once they
// are: the question waits for the loads (here held at the gate) instead of
// saying "not yet".
TEST_F(ResourceManagerTest, UnderAFixedFrameClockTheQuestionWaitsForTheSections)
{
    Kb2::ResourceManager* manager = startPastTheAutoSection();
    struct FixedClock {
        FixedClock() { Kb2SetFrameMilliseconds(100); }
        ~FixedClock() { Kb2SetFrameMilliseconds(0); }
    } clock;
    ASSERT_TRUE(Kb2FrameClockFixed());
    ASSERT_TRUE(manager->loadSection("four"));
    std::atomic<int> answer{-1};
    std::thread asker([manager, &answer] { answer = manager->sectionsLoaded() ? 1 : 0; });
    for (int done = 0; done < 4; ++done) {
        waitUntil([] { return gate().waitingLoads() == 1; });
        EXPECT_EQ(answer.load(), -1) << "answered with " << done << " of 4 objects loaded";
        gate().allowOne();
    }
    asker.join();
    EXPECT_EQ(answer.load(), 1);
    EXPECT_EQ(manager->getSection("four")->loadedObjectCount(), 4);
}

TEST_F(ResourceManagerTest, AutoSectionsLoadBehindRequestedOnesWithoutMovingProgress)
{
    gate().close();
    Kb2::ResourceManager* manager = start();
    EXPECT_TRUE(manager->getSection("auto")->hasStarted());
    // The loader is already at the auto object; queue "two" meanwhile.
    waitUntil([] { return gate().waitingLoads() == 1; });
    manager->resetProgress();
    EXPECT_TRUE(manager->loadSection("two"));
    gate().allowOne();
    waitUntil([manager] { return manager->getSection("auto")->isLoaded(); });
    EXPECT_EQ(manager->getSection("two")->loadedObjectCount(), 0)
        << "the object already under way finishes first";
    EXPECT_FLOAT_EQ(manager->loadProgress(), 0.0f) << "the auto object does not count";

    gate().open();
    manager->waitForSections(1);
    EXPECT_TRUE(manager->getSection("two")->isLoaded());
    EXPECT_FLOAT_EQ(manager->loadProgress(), 1.0f);
}

TEST_F(ResourceManagerTest, OneObjectIsNeverLoadedOnTwoThreadsAtOnce)
{
    gate().close();
    Kb2::ResourceManager* manager = start();
    waitUntil([] { return gate().waitingLoads() == 1; }); // the auto object
    gate().allowOne();
    waitUntil([manager] { return manager->getSection("auto")->isLoaded(); });

    // Every object of "four" is asked for by the main thread while the loader
    // works through the same section.
    EXPECT_TRUE(manager->loadSection("four"));
    std::thread asker([manager] {
        for (const char* name : {"a", "b", "c", "d"})
            EXPECT_NE(manager->getResource(name, "four"), nullptr);
    });
    // Two different objects may be under way at once (one per thread).
    for (int i = 0; i < 4; ++i) {
        waitUntil([] { return gate().waitingLoads() >= 1; });
        gate().allowOne();
        waitUntil([i] { return gate().loads.load() >= i + 2; });
    }
    asker.join();
    manager->waitForSections(1);
    EXPECT_EQ(gate().loads.load(), 5) << "each of the four once, and the auto object";
    for (const char* name : {"a", "b", "c", "d"}) {
        EXPECT_EQ(object(name, "four")->ownLoads.load(), 1) << name;
        EXPECT_EQ(object(name, "four")->ownMost.load(), 1) << name;
    }
}

TEST_F(ResourceManagerTest, AWaitedForSectionLoadsOnSeveralThreadsEachObjectOnce)
{
    gate().close();
    Kb2::ResourceManager* manager = start();
    waitUntil([] { return gate().waitingLoads() == 1; }); // the auto object
    gate().allowOne();
    waitUntil([manager] { return manager->getSection("auto")->isLoaded(); });

    EXPECT_TRUE(manager->loadSection("four"));
    EXPECT_TRUE(manager->loadSection("two"));
    // The waiting thread and three helpers take the six objects from the
    // back while the loader takes them from the front: five at the gate.
    std::thread waiter([manager] { manager->helpLoadRequested(3); });
    waitUntil([] { return gate().waitingLoads() == 5; });
    gate().open();
    waiter.join();
    manager->waitForSections(1);
    EXPECT_EQ(gate().mostAtOnce.load(), 5);
    EXPECT_EQ(gate().loads.load(), 7) << "each of the six once, and the auto object";
    for (const char* name : {"a", "b", "c", "d"})
        EXPECT_EQ(object(name, "four")->ownLoads.load(), 1) << name;
    EXPECT_EQ(object("good", "two")->ownLoads.load(), 1);
    EXPECT_EQ(object("bad", "two")->ownLoads.load(), 1);
    EXPECT_EQ(object("bad", "two")->getStatus(), 4);
    EXPECT_TRUE(manager->sectionsLoaded());

    // Nothing requested: nothing to help with, and no thread waits.
    manager->resetProgress();
    manager->helpLoadRequested(3);
    EXPECT_EQ(gate().loads.load(), 7);
}

TEST_F(ResourceManagerTest, HelpersStartedInTheBackgroundLoadWhileTheCallerGoesOnAndStopWithTheManager)
{
    gate().close();
    Kb2::ResourceManager* manager = start();
    waitUntil([] { return gate().waitingLoads() == 1; }); // the auto object
    gate().allowOne();
    waitUntil([manager] { return manager->getSection("auto")->isLoaded(); });

    // Three helpers and the loader hold objects at the gate while this
    // thread goes on; it then takes what is left itself.
    EXPECT_TRUE(manager->loadSection("four"));
    EXPECT_TRUE(manager->loadSection("two"));
    manager->startHelpers(3);
    // The loader may take an object a helper is loading and wait for it on
    // its lock: then three, not four, reach the gate.
    waitUntil([] { return gate().waitingLoads() >= 3; });
    gate().open();
    manager->helpLoadRequested(0);
    manager->stopHelpers();
    manager->waitForSections(1);
    EXPECT_EQ(gate().loads.load(), 7) << "each of the six once, and the auto object";
    for (const char* name : {"a", "b", "c", "d", "good", "bad"}) {
        const char* section = std::string(name).size() == 1 ? "four" : "two";
        EXPECT_EQ(object(name, section)->ownLoads.load(), 1) << name;
    }

    // Helpers held at the gate when the manager goes: it waits for them.
    gate().close();
    manager->unloadSection("four");
    EXPECT_TRUE(manager->loadSection("four"));
    manager->startHelpers(3);
    waitUntil([] { return gate().waitingLoads() >= 3; });
    std::thread release([] { gate().open(); });
    Kb2::ResourceManagerWin32::destroyInstance();
    release.join();
    EXPECT_EQ(Kb2::ResourceManager::getInstance(), nullptr);
}

TEST_F(ResourceManagerTest, AnObjectLoadedInTheBackgroundIsLoadedOnceWhoeverAsksMeanwhile)
{
    gate().close();
    Kb2::ResourceManager* manager = start();
    waitUntil([] { return gate().waitingLoads() == 1; }); // the auto object
    gate().allowOne();
    waitUntil([manager] { return manager->getSection("auto")->isLoaded(); });

    // Unknown names and loaded objects start nothing.
    EXPECT_FALSE(manager->loadInBackground("nosuch", "four"));
    EXPECT_FALSE(manager->loadInBackground("a", "nosuch"));
    EXPECT_FALSE(manager->loadInBackground("x", "auto"));

    // Ahead of what the helpers have still to take, and on a thread of its
    // own while every helper is held at the gate.
    EXPECT_TRUE(manager->loadSection("two"));
    manager->startHelpers(1);
    waitUntil([] { return gate().waitingLoads() == 2; }); // the loader and the helper
    EXPECT_TRUE(manager->loadInBackground("c", "four"));
    waitUntil([] { return gate().waitingLoads() == 3; });
    EXPECT_FALSE(manager->getSection("four")->hasStarted()) << "only the one object, not its section";

    // A caller asking for it meanwhile waits for that load and gets the
    // object; it is loaded once, not on the caller's thread.
    Kb2::ResourceObject* asked = nullptr;
    std::thread asker([manager, &asked] { asked = manager->getResource("c", "four"); });
    const std::thread::id askerId = asker.get_id();
    gate().open();
    asker.join();
    EXPECT_EQ(asked, object("c", "four"));
    EXPECT_TRUE(asked->isLoaded());
    EXPECT_EQ(object("c", "four")->ownLoads.load(), 1);
    EXPECT_NE(object("c", "four")->loadThread, std::this_thread::get_id());
    EXPECT_NE(object("c", "four")->loadThread, askerId);
    manager->stopHelpers();
    manager->waitForSections(1);
    EXPECT_EQ(gate().loads.load(), 4) << "the auto object, the two of \"two\" and \"c\", each once";
    for (const char* name : {"a", "b", "d"})
        EXPECT_FALSE(object(name, "four")->isLoaded()) << name;

    // A background load held at the gate when the manager goes: it waits
    // for that load and ends.
    gate().close();
    EXPECT_TRUE(manager->loadInBackground("d", "four"));
    waitUntil([] { return gate().waitingLoads() == 1; });
    std::thread release([] { gate().open(); });
    Kb2::ResourceManagerWin32::destroyInstance();
    release.join();
    EXPECT_EQ(Kb2::ResourceManager::getInstance(), nullptr);
}

TEST_F(ResourceManagerTest, SeveralObjectsLoadInTheBackgroundInTheirOrderEachOnce)
{
    gate().close();
    Kb2::ResourceManager* manager = start();
    waitUntil([] { return gate().waitingLoads() == 1; }); // the auto object
    gate().allowOne();
    waitUntil([manager] { return manager->getSection("auto")->isLoaded(); });
    TestResource* a = object("a", "four");
    TestResource* b = object("b", "four");
    TestResource* c = object("c", "four");
    TestResource* d = object("d", "four");

    // Loaded objects and empty places start nothing.
    EXPECT_EQ(manager->loadInBackground({}, 2), 0u);
    EXPECT_EQ(manager->loadInBackground({object("x", "auto"), nullptr}, 2), 0u);

    // Two threads take the first two in the list's order; the third waits
    // for one of them. A name listed twice is queued once.
    EXPECT_EQ(manager->loadInBackground({c, d, a, c}, 2), 3u);
    waitUntil([] { return gate().waitingLoads() == 2; });
    EXPECT_EQ(c->ownRunning.load(), 1);
    EXPECT_EQ(d->ownRunning.load(), 1);
    EXPECT_EQ(a->ownRunning.load(), 0);

    // An object waiting already keeps its place and one under way is not
    // queued again; a new one goes ahead on a thread of its own while the
    // others are held.
    EXPECT_EQ(manager->loadInBackground({a, c, b}, 1), 1u);
    waitUntil([] { return gate().waitingLoads() == 3; });
    EXPECT_EQ(b->ownRunning.load(), 1);
    EXPECT_EQ(a->ownRunning.load(), 0);

    // A caller asking for one under way waits for that load; everything
    // queued loads once, on none of the callers' threads.
    Kb2::ResourceObject* asked = nullptr;
    std::thread asker([manager, &asked] { asked = manager->getResource("d", "four"); });
    const std::thread::id askerId = asker.get_id();
    gate().open();
    asker.join();
    EXPECT_EQ(asked, d);
    waitUntil([a, b, c, d] { return a->isLoaded() && b->isLoaded() && c->isLoaded() && d->isLoaded(); });
    for (TestResource* loaded : {a, b, c, d}) {
        EXPECT_EQ(loaded->ownLoads.load(), 1) << loaded->getFile();
        EXPECT_NE(loaded->loadThread, std::this_thread::get_id()) << loaded->getFile();
        EXPECT_NE(loaded->loadThread, askerId) << loaded->getFile();
    }
    EXPECT_EQ(gate().loads.load(), 5) << "the auto object and the four, each once";
}

TEST_F(ResourceManagerTest, TheObjectsADescriptionNamesComeInTreeOrderEachOnce)
{
    // Each node's "section" says where its texts are looked up: the scene's
    // own background, pictures of parts nested in vectors and nodes, a
    // second section; unknown objects and sections, a node without a
    // section and texts that name nothing give nothing.
    Kb2::SmartPtr<Kb2::PropertyStore> description(new Kb2::PropertyStore());
    ASSERT_TRUE(description->parse(R"(<root>
  <Scene id="scene">
    <String id="background">c</String>
    <String id="section">four</String>
    <Vector id="parts">
      <Sprite id="first"><String id="name">a</String><String id="image">a</String><String id="section">four</String></Sprite>
      <Sprite id="other"><String id="image">good</String><String id="section">two</String></Sprite>
      <Sprite id="missing"><String id="image">nosuch</String><String id="section">four</String></Sprite>
      <Sprite id="elsewhere"><String id="image">b</String><String id="section">nosuch</String></Sprite>
      <Sprite id="nowhere"><String id="image">b</String></Sprite>
      <Node id="deeper"><Vector id="list">
        <Label id="text"><String id="font">d</String><Integer id="x">3</Integer><String id="section">four</String></Label>
        <Sprite id="again"><String id="image">c</String><String id="section">four</String></Sprite>
      </Vector></Node>
    </Vector>
  </Scene>
</root>)"));
    Kb2::ResourceManager* manager = start();
    waitUntil([manager] { return manager->getSection("auto")->isLoaded(); });
    std::vector<std::string> names;
    for (const Kb2::SmartPtr<Kb2::ResourceObject>& named : manager->objectsNamedBy(description->getNode("scene")))
        names.push_back(named->getFile());
    EXPECT_EQ(names, (std::vector<std::string>{"c.bin", "a.bin", "good.bin", "d.bin"}));
    EXPECT_TRUE(manager->objectsNamedBy(nullptr).empty());
    EXPECT_EQ(gate().loads.load(), 1) << "looking loads nothing (the auto object loads by itself)";
}

TEST_F(ResourceManagerTest, SectionFilesReadAheadAreTakenOnlyForTheSameList)
{
    // The same list: the sections are those read at once.
    KbVector<std::string> files;
    files.pushBack(folder / "sections.xml");
    Kb2::ResourceManager::readSectionFilesAhead(files);
    Kb2::ResourceManager* manager = start();
    ASSERT_NE(manager->getSection("four"), nullptr);
    EXPECT_EQ(manager->getSection("four")->objectCount(), 4);
    EXPECT_NE(object("second", "dup"), nullptr);
    Kb2::ResourceManagerWin32::destroyInstance();

    // Another list read ahead is not taken, and not kept for later.
    CoreTest::writeBytes(folder / "other.xml",
                         "<root><Vector id=\"Sections\"><Section name=\"other\"><TestResource id=\"o\"/></Section>"
                         "</Vector></root>");
    KbVector<std::string> other;
    other.pushBack(folder / "other.xml");
    Kb2::ResourceManager::readSectionFilesAhead(other);
    manager = start();
    EXPECT_EQ(manager->getSection("other"), nullptr);
    EXPECT_NE(manager->getSection("four"), nullptr);
    Kb2::ResourceManagerWin32::destroyInstance();

    // Read ahead and never taken: dropping it waits for the reading.
    Kb2::ResourceManager::readSectionFilesAhead(other);
    Kb2::ResourceManager::dropReadAhead();
    manager = start();
    EXPECT_EQ(manager->getSection("other"), nullptr);
}

TEST_F(ResourceManagerTest, RemovingASectionUnloadsItOnlyWhenAsked)
{
    Kb2::ResourceManager* manager = start();
    TestResource* a = static_cast<TestResource*>(manager->getResource("a", "four"));
    ASSERT_NE(a, nullptr);
    Kb2::SmartPtr<Kb2::ResourceObject> keepA(a);
    manager->removeSection("four", false);
    EXPECT_EQ(manager->getSection("four"), nullptr);
    EXPECT_EQ(manager->getResource("a", "four"), nullptr);
    EXPECT_TRUE(a->isLoaded()) << "kept loaded but unreachable";

    Kb2::SmartPtr<Kb2::ResourceObject> good(manager->getResource("good", "two"));
    ASSERT_TRUE(good);
    manager->removeSection("two", true);
    EXPECT_FALSE(good->isLoaded());
    EXPECT_EQ(gate().unloads.load(), 1);
}

TEST_F(ResourceManagerTest, AWakeUpIsNeverMissed)
{
    // Each round queues a fresh section just as the loader goes idle; a lost
    // wake-up would leave the round waiting for ever (and ctest's time-out
    // would end the test).
    Kb2::ResourceManager* manager = start();
    manager->waitForSections(0);
    for (int round = 0; round < 200; ++round) {
        Kb2::PropertyNode node("", "Section");
        std::string name = "round" + std::to_string(round);
        node.setProperty(new Kb2::PropertyValue("name", name));
        Kb2::PropertyNode* child = new Kb2::PropertyNode("o", "TestResource");
        node.setProperty(child);
        manager->addSection(new Kb2::ResourceSection(&node));
        ASSERT_TRUE(manager->loadSection(name));
        while (!manager->getSection(name)->isLoaded())
            std::this_thread::yield();
    }
}

TEST_F(ResourceManagerTest, TearDownWaitsForTheObjectUnderWay)
{
    gate().close();
    Kb2::ResourceManager* manager = start();
    waitUntil([] { return gate().waitingLoads() == 1; });
    std::thread releaser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate().open();
    });
    Kb2::ResourceManagerWin32::destroyInstance();
    EXPECT_EQ(gate().loads.load(), 1) << "the load finished before the manager went";
    EXPECT_EQ(Kb2::ResourceManager::getInstance(), nullptr);
    (void)manager;
    releaser.join();
}

} // namespace

TEST_F(ResourceManagerTest, ReportsNameTheResourceAndTheFileOfItsDescription)
{
    const std::string file = folder / "sections.xml";
    CoreTest::writeBytes(file, R"(<root><Vector id="Sections"><Section name="art">
        <Image id="LOGO" framecount="2"/>
        <Picture id="TYPO" file="typo.png"/>
        <Image id="GONE" file="gone.png"/>
    </Section></Vector></root>)");
    CoreTest::CapturedOutput output;
    Kb2::ResourceManager* manager = start();
    // A kind nobody knows: its type and the file.
    ASSERT_EQ(output.boxes.size(), 1u);
    EXPECT_EQ(output.boxes[0], "|Type not found: Picture in TYPO (Check: Picture)\nin the file " + file + "\n");
    // No file to load: the resource by its name and description.
    EXPECT_EQ(manager->getResource("LOGO", "art")->getStatus(), Kb2::ResourceObject::STATUS_FILENAME_EMPTY);
    EXPECT_NE(output.debug.find("Resource \"LOGO\" of " + file + " could not be loaded: Filename is empty. [3]\n"),
              std::string::npos)
        << output.debug;
    // A file that is not there: the file, then the resource.
    EXPECT_EQ(manager->getResource("GONE", "art")->getStatus(), Kb2::ResourceObject::STATUS_FILE_NOT_FOUND);
    EXPECT_NE(output.debug.find("Resource \"gone.png\" could not be loaded: File not found. [2] (resource \"GONE\" of " +
                                file + ")\n"),
              std::string::npos)
        << output.debug;
}
