/*
 * Drives CheatManager with key releases and checks which keys it consumes, which cheats run with
 * what extra text, and the mode it ends in. A key-state provider installed in SetUp makes the
 * control key read as held only while a ^-prefixed token is sent, so Control+F11 can switch the
 * mode. Every cheat action is recordRun, which maps the user value given at add time back to the
 * code through g_codes and logs it with the extra text. The globals are reset before each case.
 * Further fixtures check the run target with the success and failure sounds, the manager's place
 * among input listeners, and its creation by the application's command.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/app/CheatManager.h"
#include "engine/core/BasicProperties.h"
#include "engine/core/KeyboardMessageData.h"
#include "engine/core/Message.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/Sound.h"
#include "engine/scene/DataManager.h"
#include "engine/scene/Dialog.h"
#include "engine/scene/InputHandler.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneTransition.h"
#include "platform/user32/user32.h"
#include "tests/engine/scene/FakeSceneTree.h"
#include "tests/engine/media/SoundTestSupport.h"

using Kb2::CheatManager;
using Kb2::SmartPtr;

namespace {

// Whether the control key reads as held (through the key-state provider).
bool g_controlHeld = false;

// Answers the key-state query: a value with the high bit set, which reads as held, for the control
// key only while g_controlHeld is on, and 0 for every other key.
SHORT controlState(int virtualKey, void*)
{
    return virtualKey == VK_CONTROL && g_controlHeld ? static_cast<SHORT>(0xFF80) : 0;
}

// What the cheats did: "<code as added>(<extra text>)" (a cheat without
// extras gets the code as typed), and the target of the last run.
std::vector<std::string> g_runs;
// Dialog passed to the most recent run; null when a cheat ran with no scene, or when nothing has
// run since the reset.
Kb2::Dialog* g_lastTarget = nullptr;
// User value to code as added; the manager hands back only the user value, so this map recovers
// the name that recordRun logs.
std::map<uint32_t, std::string> g_codes;
// The value the actions return.
bool g_actionResult = true;

// Action shared by every cheat: logs "<code>(<extra>)", e.g. "go(x7)" for go with extras x and 7,
// keeps the target and returns g_actionResult, which the manager reads as whether the cheat took
// effect.
bool recordRun(Kb2::Dialog* target, uint32_t userValue, const std::string& extra)
{
    g_runs.push_back(g_codes[userValue] + "(" + extra + ")");
    g_lastTarget = target;
    return g_actionResult;
}

// Joins with single spaces and no leading space: {"bd(bd)", "bd(bd)"} gives "bd(bd) bd(bd)", and
// an empty list gives "".
std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : " ") + item;
    return text;
}

// One key release as the game window sends it: named keys by engine code
// with their table character, letters in upper case and digits as
// themselves. "^F11" is F11 released while the control key is held.
struct Key {
    Kb2::KeyStroke stroke;
    bool control;
};

// Named tokens come from the table; any other token becomes its first character upper-cased with
// extra 0, so "x" and "X" give the same stroke and only the first character of a longer token
// counts.
Key parseKey(const std::string& token)
{
    static const std::map<std::string, Key> kNamed = {
        {"^F11", {Kb2::KeyStroke(0, 63), true}}, {"F11", {Kb2::KeyStroke(0, 63), false}},
        {"RET", {Kb2::KeyStroke(13, 5), false}}, {"ESC", {Kb2::KeyStroke(27, 16), false}},
        {"SHIFT", {Kb2::KeyStroke(0, 6), false}}, {"CTRL", {Kb2::KeyStroke(0, 9), false}},
        {"TAB", {Kb2::KeyStroke(9, 2), false}},   {"BS", {Kb2::KeyStroke(8, 1), false}},
        {"NUM7", {Kb2::KeyStroke('7', 40), false}},
    };
    auto named = kNamed.find(token);
    if (named != kNamed.end())
        return named->second;
    return {Kb2::KeyStroke(static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(token[0]))), 0), false};
}

// The fourth argument repeats the stroke's extra word, which carries the engine key code; each
// caller wraps the new object in a SmartPtr or a Message.
Kb2::KeyboardMessageData* keyData(const Kb2::KeyStroke& stroke)
{
    return new Kb2::KeyboardMessageData(stroke, false, 0, static_cast<int32_t>(stroke.getExtra()));
}

class CheatManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Swaps in controlState and keeps the previous provider so TearDown can put it back.
        previousProvider = Kb2SetKeyStateProvider(&controlState, nullptr);
        fresh();
    }
    void TearDown() override
    {
        // Drops the fixture's reference before the provider is restored.
        manager = nullptr;
        Kb2SetKeyStateProvider(previousProvider, nullptr);
        g_controlHeld = false;
    }

    // A new manager without cheats, nothing recorded.
    void fresh()
    {
        g_controlHeld = false;
        g_runs.clear();
        g_codes.clear();
        g_lastTarget = nullptr;
        g_actionResult = true;
        // A new manager for each call, so cheats and state from one table case never reach the
        // next.
        manager = new CheatManager();
    }

    void add(const std::string& code, int32_t extraCount, Kb2::Dialog* required = nullptr)
    {
        // Values start at 100 and grow with the map, so each added cheat gets its own value;
        // re-adding a code still takes a new one.
        uint32_t value = static_cast<uint32_t>(g_codes.size()) + 100;
        g_codes[value] = code;
        ASSERT_TRUE(manager->addCheat(code, &recordRun, value, extraCount, required));
    }

    // Releases the keys in turn; '+' for each consumed, '-' for each passed.
    std::string type(const std::string& keys)
    {
        std::istringstream tokens(keys);
        std::string token;
        std::string consumed;
        // Each token is one release: control reads as held only around its own release, then is
        // cleared so later tokens read as plain keys.
        while (tokens >> token) {
            Key key = parseKey(token);
            g_controlHeld = key.control;
            SmartPtr<Kb2::KeyboardMessageData> data(keyData(key.stroke));
            consumed += manager->onKeyUp(data.get()) ? '+' : '-';
            g_controlHeld = false;
        }
        return consumed;
    }

    Kb2KeyStateProvider previousProvider = nullptr;
    SmartPtr<CheatManager> manager;
};

TEST_F(CheatManagerTest, KeySequences)
{
    // One row: the keys sent, '+' or '-' per key, the runs logged, the final state number and,
    // when not null, the text still typed. In "^F11 x a b d" the x is dropped because no code
    // starts with it, then "abd" shrinks to "bd", which runs, so all four letters are consumed.
    struct Case {
        const char* keys;
        const char* consumed;
        const char* runs;
        int32_t state;
        const char* typed; // null: not checked
    };
    // abc and bd run at once, go takes two extra characters, say any number
    // ended by Return; Lv was added in mixed case.
    const Case cases[] = {
        // Off: nothing is consumed, not even Return or Escape.
        {"a b c RET ESC", "-----", "", 0, ""},
        // Control+F11 switches on and off and is never consumed.
        {"^F11 a ^F11 a", "-+--", "", 0, ""},
        {"F11 ^F11 a b c", "--+++", "abc(abc)", 1, ""},
        // The typed text is reduced to the longest ending that can still
        // become a code.
        {"^F11 x a b d", "-++++", "bd(bd)", 1, ""},
        {"^F11 a b a b c", "-+++++", "abc(abc)", 1, ""},
        {"^F11 a b x", "-+++", "", 1, ""},
        {"^F11 b d b d a", "-+++++", "bd(bd) bd(bd)", 1, "a"},
        // Extra characters: folded like the code, keys without a character
        // add nothing, and the mode goes off once the cheat ran.
        {"^F11 g o X 7 q", "-++++-", "go(x7)", 0, ""},
        {"^F11 g o SHIFT A TAB BS F11 NUM7", "-++++++++", "go(a7)", 0, ""},
        // Releasing Control after the switch adds nothing to the code.
        {"^F11 CTRL b CTRL d", "-++++", "bd(bd)", 1, ""},
        {"^F11 l v", "-++", "Lv(lv)", 1, ""},
        // Return cancels while typing a code or before all extras are in.
        {"^F11 a b RET c", "-+++-", "", 0, nullptr},
        {"^F11 g o x RET y", "-++++-", "", 0, nullptr},
        {"^F11 g o x ESC y", "-++++-", "", 0, nullptr},
        // Return ends the extras of a cheat that takes any number of them.
        {"^F11 s a y h i RET", "-++++++", "say(hi)", 0, ""},
        {"^F11 s a y RET", "-++++", "say()", 0, ""},
        // Switching off and on drops the pending cheat and the typed text.
        {"^F11 g o x ^F11 ^F11 b d", "-+++--++", "bd(bd)", 1, ""},
    };
    // Every case starts from a fresh manager with the same five cheats; say takes -1 extras, which
    // the table uses for any number ended by Return.
    for (const Case& c : cases) {
        fresh();
        add("abc", 0);
        add("bd", 0);
        add("go", 2);
        add("say", -1);
        add("Lv", 0);
        EXPECT_EQ(type(c.keys), c.consumed) << c.keys;
        EXPECT_EQ(joined(g_runs), c.runs) << c.keys;
        EXPECT_EQ(manager->state(), c.state) << c.keys;
        if (c.typed) {
            EXPECT_EQ(manager->typed(), c.typed) << c.keys;
        }
        // Outside the extras state no cheat may be left pending, e.g. after Return cancels go's
        // extras.
        if (c.state != CheatManager::STATE_EXTRA) {
            EXPECT_EQ(manager->pending(), nullptr) << c.keys;
        }
        // isUsed follows from any run here, since g_actionResult stays true throughout this test.
        EXPECT_EQ(manager->isUsed(), g_runs.size() > 0) << c.keys;
    }
}

TEST_F(CheatManagerTest, PendingCheatWaitsForItsExtras)
{
    // With three extras the cheat stays pending after its code and runs only once the third
    // character arrives, with all three as its extra text.
    add("go", 3);
    type("^F11 g o");
    EXPECT_EQ(manager->state(), CheatManager::STATE_EXTRA);
    ASSERT_NE(manager->pending(), nullptr);
    EXPECT_EQ(manager->pending()->name(), "go");
    type("1 2");
    EXPECT_TRUE(g_runs.empty());
    type("3");
    EXPECT_EQ(joined(g_runs), "go(123)");
}

TEST_F(CheatManagerTest, AddingRefusesEmptyCodesAndMissingActionsAndReplacesByCode)
{
    // An empty code or a null action is refused and adds nothing.
    EXPECT_FALSE(manager->addCheat("", &recordRun, 1, 0, nullptr));
    EXPECT_FALSE(manager->addCheat("abc", nullptr, 1, 0, nullptr));
    EXPECT_TRUE(manager->cheats().empty());
    // Codes are folded to lower case, so ABC and abc share one entry, and the later add, with two
    // extras, replaces the first.
    add("ABC", 0);
    add("abc", 2);
    ASSERT_EQ(manager->cheats().size(), 1u);
    EXPECT_EQ(manager->cheats().at("abc")->extraCount(), 2);
}

TEST_F(CheatManagerTest, ACheatThatDidNothingLeavesTheManagerUnused)
{
    add("abc", 0);
    g_actionResult = false;
    type("^F11 a b c");
    EXPECT_EQ(joined(g_runs), "abc(abc)");
    EXPECT_FALSE(manager->isUsed());
    // After a run that reports no effect the mode stays on, so typing abc again without the toggle
    // runs it, and this time isUsed turns true.
    g_actionResult = true;
    type("a b c");
    EXPECT_TRUE(manager->isUsed());
}

TEST_F(CheatManagerTest, AsAnAddedListenerItIsAskedBeforeOthersAndLetsKeyDownsAndCharactersPass)
{
    // Drops the fixture's manager so only the instance made by createInstance below takes part.
    manager = nullptr;
    Kb2::InputHandler* handler = Kb2::InputHandler::createInstance(nullptr);
    std::vector<std::string> log;
    AppTest::RecordingListener behind("behind", &log);
    handler->addListener(&behind);
    CheatManager* cheats = CheatManager::createInstance();
    // createInstance joins the handler by itself: behind sits at index 0 and the cheat manager at
    // index 1, yet the results below show the manager answers key-ups before behind.
    ASSERT_EQ(handler->getAddedListeners().size(), 2);
    EXPECT_EQ(handler->getAddedListeners()[1], static_cast<Kb2::iInputListener*>(cheats));
    EXPECT_EQ(cheats->getInterface(&Kb2::iInputListener::classInfo()), static_cast<Kb2::iInputListener*>(cheats));
    EXPECT_EQ(cheats->getRefCount(), 2) << "the instance pointer and the input handler";
    g_codes[7] = "abc";
    ASSERT_TRUE(cheats->addCheat("abc", &recordRun, 7, 0, nullptr));

    // Queues one message, lets the handler dispatch it on tick and returns what behind saw; the
    // result is empty when the cheat manager consumed the message.
    auto send = [&](uint32_t type, const Kb2::KeyStroke& stroke, bool control = false) {
        log.clear();
        g_controlHeld = control;
        handler->onMessage(Kb2::Message(type, keyData(stroke)));
        handler->tick(16);
        g_controlHeld = false;
        return joined(log);
    };
    const uint32_t down = 0x102, up = 0x104, character = 0x105;
    // Mode off: a letter release passes through to behind.
    EXPECT_EQ(send(up, Kb2::KeyStroke('A', 0)), "behind:keyup");
    // Control+F11 passes through as well, yet switches the mode on.
    EXPECT_EQ(send(up, Kb2::KeyStroke(0, 63), true), "behind:keyup");
    EXPECT_EQ(cheats->state(), CheatManager::STATE_CODE);
    // While typing, only key releases are consumed; key-downs and character messages still reach
    // behind.
    for (uint32_t letter : {'A', 'B', 'C'}) {
        EXPECT_EQ(send(down, Kb2::KeyStroke(letter, 0)), "behind:keydown");
        EXPECT_EQ(send(character, Kb2::KeyStroke(letter + 0x20, 0)), "behind:char");
        EXPECT_EQ(send(up, Kb2::KeyStroke(letter, 0)), "");
    }
    EXPECT_EQ(joined(g_runs), "abc(abc)");
    // The first Escape is consumed and switches the mode off, so the second one passes.
    EXPECT_EQ(send(up, Kb2::KeyStroke(27, 16)), "");
    EXPECT_EQ(send(up, Kb2::KeyStroke(27, 16)), "behind:keyup");

    // The tear-down takes it out of the handler, which let go of it.
    SmartPtr<CheatManager> watched(cheats);
    // destroyInstance clears the instance, takes the manager out of the handler's list and lets go
    // of both of its references, leaving watched as the only holder.
    CheatManager::destroyInstance();
    EXPECT_EQ(CheatManager::getInstance(), nullptr);
    EXPECT_EQ(handler->getAddedListeners().size(), 1);
    EXPECT_EQ(watched->getRefCount(), 1);
    watched = nullptr;
    // behind lives on the stack, so it must leave the handler before the handler is released.
    handler->removeListener(&behind);
    Kb2::InputHandler::releaseInstance();
}

// The current scene, a transition's destination and dialogs of the scene,
// with the success and failure sounds played on the sound library's
// update-driven output.
class CheatTargetTest : public SoundEngineTest::SoundFixture {
protected:
    void SetUp() override
    {
        SoundEngineTest::SoundFixture::SetUp();
        previousProvider = Kb2SetKeyStateProvider(&controlState, nullptr);
        g_controlHeld = false;
        g_runs.clear();
        g_codes.clear();
        g_lastTarget = nullptr;
        g_actionResult = true;
        // Registering a PANEL node of type Dialog lets openDialog in the tests build dialogs of
        // that name.
        Kb2::BasicProperties::createInstance();
        data = Kb2::DataManager::createInstance(KbVector<std::string>());
        data->dialogs()->setProperty(new Kb2::PropertyNode("PANEL", "Dialog"));
        scenes = Kb2::SceneManager::createInstance(nullptr, nullptr);
        sceneA = new Kb2::Scene();
        sceneA->setName("A");
        sceneB = new Kb2::Scene();
        sceneB->setName("B");
        // sceneA is shown; sceneB exists but is current only when a test shows it.
        show(sceneA.get());

        // Two WAV files with different content, so the channel scan can tell which of the two
        // sounds started.
        writeWav("yes.wav", constant(4000, 6000));
        writeWav("no.wav", constant(4000, 3000));
        success = new Kb2::Sound();
        failure = new Kb2::Sound();
        ASSERT_EQ(success->load("yes.wav", 0), 0);
        ASSERT_EQ(failure->load("no.wav", 0), 0);
        ASSERT_NE(success->sample(), nullptr);

        // Sounds are wired up and enabled here; tests that need silence switch playsound off.
        cheats = new CheatManager();
        cheats->setSuccessSound(success.get());
        cheats->setFailureSound(failure.get());
        cheats->setPlaySound(true);
    }
    void TearDown() override
    {
        // References go first, then the singletons in reverse order of creation, then the
        // key-state provider and the sound fixture.
        cheats = nullptr;
        success = nullptr;
        failure = nullptr;
        sceneA = nullptr;
        sceneB = nullptr;
        Kb2::SceneManager::releaseInstance();
        Kb2::DataManager::releaseInstance();
        Kb2::BasicProperties::releaseInstance();
        Kb2SetKeyStateProvider(previousProvider, nullptr);
        SoundEngineTest::SoundFixture::TearDown();
    }

    // setNextScene takes effect on the next tick; the assertion checks that the scene really
    // became the shown one.
    void show(Kb2::Scene* scene)
    {
        scenes->setNextScene(scene);
        scenes->tick(16);
        ASSERT_EQ(scenes->shownScene(), scene);
    }

    // Types the code after switching the mode on; what ran, on what, and
    // which sounds started ("+" success, "-" failure).
    std::string run(const std::string& code, Kb2::Dialog* required)
    {
        g_runs.clear();
        g_lastTarget = nullptr;
        // A value of its own: a code met inside a longer one would show.
        const uint32_t value = static_cast<uint32_t>(g_codes.size()) + 1;
        g_codes[value] = code;
        cheats->addCheat(code, &recordRun, value, 0, required);
        // Control+F11 switches the mode on before the letters, each of which is sent upper-cased.
        SmartPtr<Kb2::KeyboardMessageData> toggle(keyData(Kb2::KeyStroke(0, 63)));
        g_controlHeld = true;
        cheats->onKeyUp(toggle.get());
        g_controlHeld = false;
        for (char c : code) {
            SmartPtr<Kb2::KeyboardMessageData> key(keyData(Kb2::KeyStroke(static_cast<uint32_t>(std::toupper(c)), 0)));
            cheats->onKeyUp(key.get());
        }
        // Escape switches the mode off again, so the next call's toggle turns it on rather than
        // off.
        cheats->onKeyUp(SmartPtr<Kb2::KeyboardMessageData>(keyData(Kb2::KeyStroke(27, 16))).get());
        std::string result = joined(g_runs);
        // Only a run appends @target; a refused cheat leaves just the sounds, e.g. " -".
        if (!g_runs.empty())
            result += "@" + (g_lastTarget ? g_lastTarget->name() : std::string("none"));
        return result + soundsStarted();
    }

    // Which of the two sounds play, each channel stopped afterwards.
    std::string soundsStarted()
    {
        // Scans every channel; stopping each one keeps a sound from showing up again in the next
        // call.
        std::string started;
        for (int channel = 0; channel < SNDX_GetMaxChannels(); ++channel) {
            if (!SNDX_IsPlaying(channel))
                continue;
            SNDX_SAMPLE* sample = SNDX_GetCurrentSample(channel);
            started += sample == success->sample() ? " +" : sample == failure->sample() ? " -" : " ?";
            SNDX_StopSound(channel);
        }
        return started;
    }

    Kb2KeyStateProvider previousProvider = nullptr;
    Kb2::DataManager* data = nullptr;
    Kb2::SceneManager* scenes = nullptr;
    SmartPtr<Kb2::Scene> sceneA;
    SmartPtr<Kb2::Scene> sceneB;
    SmartPtr<Kb2::Sound> success;
    SmartPtr<Kb2::Sound> failure;
    SmartPtr<CheatManager> cheats;
};

TEST_F(CheatTargetTest, CheatsRunOnTheCurrentSceneOrAVisibleDialogOfItElseTheFailureSoundPlays)
{
    Kb2::Dialog* panel = sceneA->openDialog("PANEL", "PANEL");
    ASSERT_NE(panel, nullptr);
    Kb2::Dialog* elsewhere = sceneB->openDialog("PANEL", "PANEL");
    ASSERT_NE(elsewhere, nullptr);
    SmartPtr<Kb2::Dialog> loose(new Kb2::Dialog());

    panel->setVisible(true);
    elsewhere->setVisible(true);
    // With a panel of sceneA and one of sceneB both visible, a null target or the shown scene runs
    // on A, while sceneB, sceneB's dialog and a dialog in no scene all fail with the failure
    // sound.
    EXPECT_EQ(run("anywhere", nullptr), "anywhere(anywhere)@A +");
    EXPECT_EQ(run("onscene", sceneA.get()), "onscene(onscene)@A +");
    EXPECT_EQ(run("onother", sceneB.get()), " -");
    EXPECT_EQ(run("onpanel", panel), "onpanel(onpanel)@PANEL +");
    EXPECT_EQ(run("elsewhere", elsewhere), " -");
    EXPECT_EQ(run("loose", loose.get()), " -");
    panel->setVisible(false);
    // A hidden dialog no longer counts as a target.
    EXPECT_EQ(run("hidden", panel), " -");

    // A cheat that did nothing plays no sound; without playsound none play.
    g_actionResult = false;
    EXPECT_EQ(run("noeffect", nullptr), "noeffect(noeffect)@A");
    g_actionResult = true;
    cheats->setPlaySound(false);
    EXPECT_EQ(run("quiet", nullptr), "quiet(quiet)@A");
    // With playsound off, a refused cheat leaves nothing at all.
    EXPECT_EQ(run("silentfail", sceneB.get()), "");
}

TEST_F(CheatTargetTest, DuringATransitionTheTargetIsItsDestination)
{
    Kb2::Dialog* panel = sceneB->openDialog("PANEL", "PANEL");
    ASSERT_NE(panel, nullptr);
    panel->setVisible(true);
    SmartPtr<Kb2::SceneTransition> transition(new Kb2::SceneTransition());
    transition->setName("T");
    transition->setScenes(sceneA.get(), sceneB.get());
    show(transition.get());

    // The transition is the shown scene, yet targets resolve to its destination B, so a cheat
    // bound to the source A fails.
    EXPECT_EQ(run("anywhere", nullptr), "anywhere(anywhere)@B +");
    EXPECT_EQ(run("ondestination", sceneB.get()), "ondestination(ondestination)@B +");
    EXPECT_EQ(run("onsource", sceneA.get()), " -");
    EXPECT_EQ(run("onpanel", panel), "onpanel(onpanel)@PANEL +");
}

TEST_F(CheatTargetTest, WithoutASceneOnlyCheatsForAnywhereRun)
{
    // Without a scene manager a null-target cheat runs with no target (@none) and any scene-bound
    // cheat fails; the scenes stay alive through the fixture's pointers.
    Kb2::SceneManager::releaseInstance();
    scenes = nullptr;
    EXPECT_EQ(run("anywhere", nullptr), "anywhere(anywhere)@none +");
    EXPECT_EQ(run("onscene", sceneA.get()), " -");
}

// Application whose setupCheats hook records the manager it finds and adds one cheat, so the test
// can tell that the hook ran after the manager existed.
class CheatApplication : public Kb2::Application {
public:
    CheatApplication() : Kb2::Application("properties/application.xml") {}
    void findWorkingDirectory() override {}
    void setupCheats() override
    {
        managerDuringSetup = CheatManager::getInstance();
        if (managerDuringSetup)
            managerDuringSetup->addCheat("abc", &recordRun, 1, 0, nullptr);
    }
    CheatManager* managerDuringSetup = nullptr;
};

// Wraps a single command element in a root so it parses, then hands executeCommand the node at the
// empty path.
void execute(Kb2::Application& application, const std::string& command)
{
    SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
    ASSERT_TRUE(store->parse("<root>" + command + "</root>"));
    application.executeCommand(store->getNode(""));
}

TEST(CheatManagerCommandTest, TheCommandMakesTheManagerReadsPlaysoundAndCallsTheHookAndTheTearDownEndsIt)
{
    // Without the attribute, and with "false", playsound stays off; only "true" switches it on.
    for (const char* flag : {"", " playsound=\"true\"", " playsound=\"false\""}) {
        SmartPtr<CheatApplication> application(new CheatApplication());
        // The input handler command goes first, and the cheat manager becomes the only listener
        // added to it.
        execute(*application, "<command name=\"inputhandler\"/>");
        execute(*application, std::string("<command name=\"cheatmanager\"") + flag + "/>");
        CheatManager* cheats = CheatManager::getInstance();
        ASSERT_NE(cheats, nullptr) << flag;
        EXPECT_EQ(cheats->isPlaySound(), std::string(flag) == " playsound=\"true\"") << flag;
        EXPECT_EQ(application->managerDuringSetup, cheats) << flag;
        EXPECT_EQ(cheats->cheats().size(), 1u) << flag;
        ASSERT_EQ(Kb2::InputHandler::getInstance()->getAddedListeners().size(), 1) << flag;

        SmartPtr<CheatManager> watched(cheats);
        // destroyComponents ends both the cheat manager and the input handler, leaving watched as
        // the only reference.
        application->destroyComponents();
        EXPECT_EQ(CheatManager::getInstance(), nullptr);
        EXPECT_EQ(Kb2::InputHandler::getInstance(), nullptr);
        EXPECT_EQ(watched->getRefCount(), 1) << "only the test holds it after the tear-down";
    }
}

} // namespace
