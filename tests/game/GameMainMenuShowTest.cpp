// What the main menu shows before any button is pressed: the greeting of
// the current player, and the more-games button only when it can open
// something.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/PlayerManager.h"
#include "engine/scene/ButtonURL.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyVector.h"
#include "engine/media/FontBitmap.h"
#include "engine/scene/Label.h"
#include "game/Vellumore5Player.h"
#include "game/hub/SceneSelection.h"
#include "tests/game/GameDialogSupport.h"

namespace {

using Kb2::SmartPtr;

// Fixture on top of the shared dialog fixture that adds a registered SceneSelection type and a
// player manager; TearDown releases both singletons, so each test starts with a fresh scene
// manager and no players.
class GameMainMenuShowTest : public GameDialogTest::Fixture {
protected:
    void SetUp() override
    {
        GameDialogTest::Fixture::SetUp();
        // The type is registered before any test calls enter, which has the scene manager build a
        // SceneSelection from the parsed description by its type name.
        Kb2::ObjectFactory::get()->registerType(SceneSelection::TYPE_NAME, &SceneSelection::create);
        players = Kb2::PlayerManager::create("1");
    }
    void TearDown() override
    {
        // The scene manager goes first, while the player manager the menu reads from still exists;
        // the base fixture's teardown comes last because the others were set up on top of it.
        Kb2::SceneManager::releaseInstance();
        Kb2::PlayerManager::releaseInstance();
        GameDialogTest::Fixture::TearDown();
    }

    // Enters a menu whose more-games button has the address given (none
    // when empty).
    SceneSelection* enter(const std::string& address)
    {
        // An empty address leaves the url attribute out altogether, rather than giving the button
        // an empty one; "a" becomes ` url="a"` inside the ButtonURL element.
        const std::string url = address.empty() ? "" : " url=\"" + address + "\"";
        SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
        // A minimal selection scene: the welcome label, the change-name button at x 40 and the
        // more-games button, each found later by its name.
        EXPECT_TRUE(store->parse("<root><SceneSelection id=\"SCENE_SELECTION\"><Vector id=\"scenecomponents\">"
                                 "<Label id=\"w\" name=\"LABEL_WELCOME\"/>"
                                 "<Button id=\"c\" name=\"BUTTON_CHANGENAME\" x=\"40\"/>"
                                 "<ButtonURL id=\"m\" name=\"BUTTON_MOREGAMES\"" +
                                 url + "/></Vector></SceneSelection></root>"));
        // Each parsed top-level child is cloned into the fixture's scene data, where addScene
        // looks up "SCENE_SELECTION"; the local store can then go out of scope.
        for (const SmartPtr<Kb2::AbstractProperty>& child : store->getChildren())
            data->scenes()->setProperty(child->clone());
        Kb2::SceneManager* manager = Kb2::SceneManager::getInstance();
        // The static_cast relies on the registration in SetUp having made the SceneSelection type
        // for this description.
        SceneSelection* menu = static_cast<SceneSelection*>(manager->addScene("SCENE_SELECTION", ""));
        manager->setNextScene(menu);
        // Two ticks of 16 ms are given before anything is checked, so that the switch to the next
        // scene has run and the menu has had its update.
        manager->tick(16);
        manager->tick(16);
        return menu;
    }
    static std::string welcome(SceneSelection* menu)
    {
        // The name is searched recursively; a missing or non-Label child yields "<no label>", so a
        // wrong description fails as a readable mismatch instead of a null dereference.
        Kb2::Label* label = dynamic_cast<Kb2::Label*>(menu->findChild("LABEL_WELCOME", true));
        return label ? label->text().bytes() : "<no label>";
    }
    static bool moreGamesShown(SceneSelection* menu)
    {
        Kb2::GameNode* button = menu->findChild("BUTTON_MOREGAMES", true);
        // A missing button counts as not shown.
        return button && button->isVisible();
    }

    // Owned by the PlayerManager singleton; valid from SetUp until TearDown releases it.
    Kb2::PlayerManager* players = nullptr;
};

TEST_F(GameMainMenuShowTest, TheGreetingWaitsForAPlayerAndThenNamesThem)
{
    SceneSelection* menu = enter("");
    ASSERT_NE(nullptr, menu);
    // With no player added there is no name to greet, and the label stays empty.
    EXPECT_EQ("", welcome(menu)) << "no greeting without a name";
    // The name holds a '<', so the greeting must put the name in as plain text.
    players->addPlayer(new Vellumore5Player(Kb2::UTF8String("Ann <3")));
    // The label does not follow the player list by itself: updateWelcome has to be called after
    // the player is added.
    SceneSelection::updateWelcome();
    EXPECT_EQ("Welcome, Ann <3", welcome(menu));
}

TEST_F(GameMainMenuShowTest, MoreGamesShowsOnlyWithAnAddressToOpen)
{
    const struct {
        const char* address;
        bool shown;
    } cases[] = {{"", false}, {"https://games.example/more", true}};
    for (const auto& c : cases) {
        // Every case enters a new menu within the same test; the scene manager is only released at
        // TearDown.
        SceneSelection* menu = enter(c.address);
        ASSERT_NE(nullptr, menu);
        EXPECT_EQ(c.shown, moreGamesShown(menu)) << "address \"" << c.address << "\"";
    }
}

// The greeting as the data lays it out. Every name the new player's name
// field takes fits left of the projector screen's gilded frame (x 320 in the
// menu's backdrop), and a name of ordinary length shows whole after
// "Welcome,"; only a very long one is cut short with an ellipsis.
class MainMenuDataTest : public ::testing::Test {
protected:
    using Node = Kb2::PropertyNode;

    static SmartPtr<Kb2::PropertyStore> load(const std::string& file)
    {
        // Paths are resolved under the source tree's data folder; a failed load is reported with
        // the file name, but the store is still returned, so the caller's own checks fail next.
        SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore(std::string(KB2_SOURCE_DIR "/data/") + file));
        EXPECT_TRUE(store->load()) << file;
        return store;
    }
    // The child of `list` whose "name" (or, failing that, id) is `name`,
    // searched through child vectors too.
    static const Node* find(const Kb2::PropertyVector* list, const std::string& name)
    {
        // A null list ends the search at once. The search is depth first: each node is matched
        // before the vectors under it are searched, and only then does it move on to the next
        // sibling.
        for (int i = 0; list && i < list->size(); ++i) {
            const Node* node = Kb2::asNode(list->at(i).get());
            if (!node)
                continue;
            // The "name" property decides; the node's id is compared only when the node has no
            // name, or an empty one.
            const std::string own = node->getProperty("name") ? Kb2::asString(node->getProperty("name")) : "";
            if (own == name || (own.empty() && node->getName() == name))
                return node;
            for (const SmartPtr<Kb2::AbstractProperty>& child : node->getChildren())
                if (const Node* found = find(dynamic_cast<const Kb2::PropertyVector*>(child.get()), name))
                    return found;
        }
        return nullptr;
    }
    // The bitmap font a label draws with: its own "font" or its setup's
    // (looked up in `setups`), loaded from the file its section names.
    SmartPtr<Kb2::FontBitmap> fontOf(const Node* label, const Node* setups)
    {
        // The label's own font and section take precedence; a setup named by the label's "setup"
        // property fills in only the values the label leaves empty.
        std::string font = Kb2::asString(label->getProperty("font"));
        std::string section = Kb2::asString(label->getProperty("section"));
        if (const Node* setup = setups->getNode(Kb2::asString(label->getProperty("setup")))) {
            font = font.empty() ? Kb2::asString(setup->getProperty("font")) : font;
            section = section.empty() ? Kb2::asString(setup->getProperty("section")) : section;
        }
        // The section entry whose "name" matches is taken; the font's node in it gives the file
        // that holds the bitmap font's description.
        const Kb2::PropertyVector* sections = resources->getVector("Sections");
        for (int i = 0; sections && i < sections->size(); ++i) {
            const Node* entries = Kb2::asNode(sections->at(i).get());
            if (!entries || Kb2::asString(entries->getProperty("name")) != section)
                continue;
            const Node* entry = entries->getNode(font);
            // The section is found but has no such font: the loop ends and the failure below
            // reports both names.
            if (!entry)
                break;
            // The loaded store is kept in the fixture's fonts vector, which lives as long as the
            // test, so the node the FontBitmap is built from stays held.
            fonts.push_back(load(Kb2::asString(entry->getProperty("file"))));
            return SmartPtr<Kb2::FontBitmap>(new Kb2::FontBitmap(fonts.back()->getNode("font")));
        }
        ADD_FAILURE() << "no font \"" << font << "\" in section \"" << section << "\"";
        // Callers assert on the returned pointer, so a missing font stops the test there.
        return SmartPtr<Kb2::FontBitmap>();
    }
    // `text` laid out in a label of `font`, `width` wide, in the wrap style
    // named (truncate, wordwrap or autowidth).
    static SmartPtr<Kb2::Label> layOut(Kb2::FontBitmap* font, float width, const std::string& wrap,
                                       const std::string& text)
    {
        // Any name other than truncate or wordwrap falls through to autowidth.
        const int32_t style = wrap == "truncate"   ? Kb2::Label::WRAP_TRUNCATE
                              : wrap == "wordwrap" ? Kb2::Label::WRAP_WORDWRAP
                                                   : Kb2::Label::WRAP_AUTOWIDTH;
        SmartPtr<Kb2::Label> label(new Kb2::Label(font, 0.0f, 0.0f, width, 100.0f, style));
        label->setText(Kb2::UTF8String(text));
        // The lines and textRect read by the tests are only valid after the layout has run.
        label->updateLayout();
        return label;
    }

    // Every test of this fixture starts with the resources file, which fontOf needs to find font
    // files.
    SmartPtr<Kb2::PropertyStore> resources = load("properties/resources.xml");
    std::vector<SmartPtr<Kb2::PropertyStore>> fonts;
};

TEST_F(MainMenuDataTest, TheGreetingShowsOrdinaryNamesWholeLeftOfTheScreen)
{
    SmartPtr<Kb2::PropertyStore> menus = load("scenes/menus.xml");
    SmartPtr<Kb2::PropertyStore> texts = load("properties/texts.xml");
    SmartPtr<Kb2::PropertyStore> dialogs = load("dialogs/gamedialogs.xml");
    const Node* scene = menus->getNode("scenes")->getNode("SCENE_SELECTION");
    ASSERT_NE(nullptr, scene);
    const Node* welcome = find(scene->getVector("scenecomponents"), "LABEL_WELCOME");
    const Node* button = find(scene->getVector("scenecomponents"), "BUTTON_CHANGENAME");
    ASSERT_TRUE(welcome && button);
    SmartPtr<Kb2::FontBitmap> font = fontOf(welcome, texts->getNode("setups"));
    ASSERT_TRUE(font);
    // The text and the space after it are checked exactly, since every case below compares its
    // shown line against this prefix.
    const std::string greeting = Kb2::asString(texts->getProperty("CTEXT_WELCOME")) + " ";
    ASSERT_EQ("Welcome, ", greeting);

    // The longest name the name field takes: as many of its widest letter
    // as it allows, and no wider than it allows.
    const Node* dialog = dialogs->getNode("dialogs")->getNode("DIALOG_NEWPLAYER");
    ASSERT_NE(nullptr, dialog);
    const Node* input = find(dialog->getVector("components"), "INPUT_NAME");
    ASSERT_NE(nullptr, input);
    const Node* field = input->getNode("label");
    ASSERT_NE(nullptr, field);
    SmartPtr<Kb2::FontBitmap> fieldFont = fontOf(field, dialogs->getNode("setups"));
    ASSERT_TRUE(fieldFont);
    // The worst case is maxlength copies of a wide letter: 16 'W' characters, as the next line
    // asserts.
    const std::string longest(static_cast<size_t>(Kb2::asInt(input->getProperty("maxlength"))), 'W');
    ASSERT_EQ(16u, longest.size());
    // Laid out with autowidth and width 0, so textRect gives the text's natural width, which must
    // not exceed the field's maxwidth; the name field can therefore never take a longer name.
    ASSERT_LE(layOut(fieldFont.get(), 0.0f, "autowidth", longest)->textRect().width,
              static_cast<float>(Kb2::asInt(input->getProperty("maxwidth"))))
        << "the name field takes " << longest;

    // The greeting's left edge is taken from the change-name button's x, which the test treats as
    // the greeting's starting point.
    const float left = static_cast<float>(Kb2::asInt(button->getProperty("x")));
    const struct {
        std::string name;
        bool whole;
    } cases[] = {
        {"Ann", true},        {"Tester", true},      {"Mohammed", true},     {"Alexandra", true},
        {"Anna-Lena", true},  {"Maximilian", true},  {"Wilhelmina", true},   {"Christopher", true},
        {"Jean-Pierre", true}, {"Maximilian Wolf", false}, {"Mmmmmmmmmmmmmmmm", false}, {longest, false},
    };
    for (const auto& c : cases) {
        SmartPtr<Kb2::Label> label =
            layOut(font.get(), static_cast<float>(Kb2::asInt(welcome->getProperty("width"))),
                   Kb2::asString(welcome->getProperty("wrapstyle")), greeting + c.name);
        // The greeting must stay on one line; a second line would mean the label wrapped instead
        // of cutting the text short.
        ASSERT_EQ(1, label->lines().size()) << c.name;
        const std::string shown = label->lines()[0].text.bytes();
        // The drawn right edge (left + text width + font padding) has to stay at least 4 short of
        // the frame at 320, i.e. at or below 316.
        EXPECT_LE(left + label->textRect().width + font->getPadding(), 320.0f - 4.0f) << c.name;
        if (c.whole) {
            EXPECT_EQ(greeting + c.name, shown) << "the whole name shows";
        } else {
            // For a cut name, the greeting must start the shown line at offset 0 and the line must
            // end with the ellipsis's last three bytes.
            EXPECT_EQ(0u, shown.find(greeting)) << "the greeting itself shows: " << shown;
            EXPECT_EQ(std::string("\xE2\x80\xA6"), shown.substr(shown.size() - 3)) << "cut with an ellipsis: " << shown;
        }
    }
}

} // namespace
