// Set-up for the round scene tests: the game dialog fixture with the round's
// classes registered, a player manager holding one current player (in a
// private save folder), the round's dialogs, a location picture made in
// memory from a list of item groups, and a round started as the hub's
// launcher starts one (scene made by the container code, startRound, then
// switched to). The scene class is a test subclass that opens the round's
// counters to the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/HighScoreManager.h"
#include "engine/app/PlayerManager.h"
#include "engine/app/Random.h"
#include "engine/core/MouseMessageData.h"
#include "engine/media/Image.h"
#include "game/Vellumore5Player.h"
#include "game/round/FindableItem.h"
#include "game/round/RequestBubble.h"
#include "game/round/SceneGame.h"
#include "tests/engine/app/ServicesTestSupport.h"
#include "tests/game/GameDialogSupport.h"

namespace SceneGameTest {

// The round scene with its counters open to the tests.
class TestSceneGame : public SceneGame {
public:
    using SceneGame::SceneGame;
    static Kb2::BaseObject* create(Kb2::AbstractProperty* description)
    {
        return new TestSceneGame(Kb2::asNode(description));
    }
    using SceneGame::m_acceptClicks;
    using SceneGame::m_clockStopped;
    using SceneGame::m_Customers;
    using SceneGame::m_found;
    using SceneGame::m_HintedFinds;
    using SceneGame::m_paused;
    using SceneGame::m_required;
    using SceneGame::m_roundComplete;
    using SceneGame::m_time;
    using SceneGame::m_hudSprites;
    using SceneGame::m_hintSparkle;
};

// One group of the picture: how many items carry it and their quota class.
struct Group {
    int id;
    int items;
    int quotaClass;
};

const char* const kRoundDialogs = R"(
    <DialogMedium id="DIALOG_MEDIUM">
        <Vector id="components">
            <Label id="h" name="HEADER"/>
            <Label id="m" name="MESSAGE"/>
            <GameNode id="hc" name="BUTTONHOLDER_CENTER"><Vector id="children"><Button id="c" name="BUTTON_CENTER"><Vector id="children"><Label id="t" name="caption"/></Vector></Button></Vector></GameNode>
            <GameNode id="hl" name="BUTTONHOLDER_LEFT"><Vector id="children"><Button id="l" name="BUTTON_LEFT"><Vector id="children"><Label id="t" name="caption"/></Vector></Button></Vector></GameNode>
            <GameNode id="hr" name="BUTTONHOLDER_RIGHT"><Vector id="children"><Button id="r" name="BUTTON_RIGHT"><Vector id="children"><Label id="t" name="caption"/></Vector></Button></Vector></GameNode>
        </Vector>
    </DialogMedium>
    <DialogMedium id="DIALOG_MEDIUM_HINTS"><Vector id="components"><Label id="h" name="HEADER" text="Hints"/><Button id="c" name="BUTTON_CENTER"/></Vector></DialogMedium>
    <DialogMedium id="DIALOG_MEDIUM_THERM"><Vector id="components"><Label id="h" name="HEADER" text="Therm"/><Button id="c" name="BUTTON_CENTER"/></Vector></DialogMedium>
    <DialogMedium id="DIALOG_MEDIUM_CAMERA"><Vector id="components"><Label id="h" name="HEADER" text="Camera"/><Button id="c" name="BUTTON_CENTER"/></Vector></DialogMedium>
    <DialogMedium id="DIALOG_MEDIUM_CANSPHOTOS"><Vector id="components"><Label id="h" name="HEADER" text="Cans"/><Button id="c" name="BUTTON_CENTER"/></Vector></DialogMedium>
)";

class Fixture : public GameDialogTest::Fixture {
protected:
    void SetUp() override
    {
        GameDialogTest::Fixture::SetUp();
        Kb2::ObjectFactory* factory = Kb2::ObjectFactory::get();
        factory->registerType(SceneGame::TYPE_NAME, &TestSceneGame::create);
        factory->registerType(FindableItem::TYPE_NAME, &FindableItem::create);
        addDialogs(kRoundDialogs);
        Kb2::Random::createInstance(1234, 5678);
        std::srand(42);
        players = Kb2::PlayerManager::create("1");
        player = new Vellumore5Player(Kb2::UTF8String("Tess"));
        // Tutorials seen, so play begins at once unless a test says otherwise.
        for (int k = 0; k < Vellumore5Player::TUTORIALS; ++k)
            player->setSeenTutorial(k, true);
        players->addPlayer(player);
        Kb2::BasicProperties* properties = Kb2::BasicProperties::getInstance();
        for (const char* key : {"ROUND_WIN_GOLD", "ROUND_WIN_SILVER", "ROUND_WIN_BRONZE", "ROUND_LOSE",
                                "ROUND_WIN_BLITZ_BEST", "ROUND_WIN_BLITZ"}) {
            properties->texts()[std::string(key) + "_HEADER"] = key;
            properties->texts()[std::string(key) + "_BODY"] = std::string(key) + " with % served";
        }
        properties->texts()["New_Trophy_Header"] = "New trophy";
        for (int t = 0; t < 12; ++t)
            properties->texts()["Trophy_Title_" + std::to_string(t)] = "Trophy " + std::to_string(t);
    }
    void TearDown() override
    {
        scene = nullptr;
        Kb2::HighScoreManager::releaseInstance();
        Kb2::PlayerManager::releaseInstance();
        Kb2::Random::releaseInstance();
        GameDialogTest::Fixture::TearDown();
    }

    // The location picture of the location code: the top bar, the hint
    // button and counter, the items of the groups in order ("item_0"...,
    // each with the text "Thing<g>!Things<g>@<class>"), then the extras.
    // Returns the picture's list, for a test to add to.
    Kb2::PropertyVector* describeLocation(const std::string& code, const std::vector<Group>& groups,
                          const std::vector<std::string>& extras = {})
    {
        const int location = SceneGameBase::locationOf(code);
        Kb2::PropertyNode* description = describe(data->scenes(), "SceneGame", code);
        Kb2::PropertyVector* parts = addList(description, "scenecomponents");
        setValue(addEntry(parts, "Sprite", "UIBAR"), "name", "UIBAR");
        Kb2::PropertyNode* hint = addEntry(parts, "Button", "BUTTON_HINT");
        setValue(hint, "name", "BUTTON_HINT");
        Kb2::PropertyNode* more = addEntry(parts, "Button", "BUTTON_MOREHINTS");
        setValue(more, "name", "BUTTON_MOREHINTS");
        setValue(addEntry(parts, "Label", "LABEL_NUM_HINTS"), "name", "LABEL_NUM_HINTS");
        int n = 0;
        Kb2::BasicProperties* texts = Kb2::BasicProperties::getInstance();
        for (const Group& group : groups) {
            const std::string g = std::to_string(group.id);
            texts->texts()["ITEMNAME_" + std::to_string(location) + "_" + g] =
                "Thing" + g + "!Things" + g + "@" + std::to_string(group.quotaClass);
            for (int i = 0; i < group.items; ++i, ++n) {
                const std::string name = "item_" + std::to_string(n);
                Kb2::PropertyNode* item = addEntry(parts, "FindableItem", name);
                setValue(item, "name", name);
                setValue(item, "findableItemType", "2");
                setValue(item, "groupIDnum", g);
                setValue(item, "x", std::to_string(40 + 30 * (n % 20)));
                setValue(item, "y", std::to_string(60 + 40 * (n / 20)));
            }
        }
        for (const std::string& extra : extras) {
            int type = 0;
            if (extra.rfind("hint_", 0) == 0)
                type = 3;
            else if (extra.rfind("thermometer_", 0) == 0)
                type = 4;
            else if (extra.rfind("camera_", 0) == 0)
                type = 6;
            else if (extra.rfind("explodable_", 0) == 0)
                type = 7;
            else if (extra == "collectable")
                type = 8;
            Kb2::PropertyNode* item = addEntry(parts, "FindableItem", extra);
            setValue(item, "name", extra);
            setValue(item, "findableItemType", std::to_string(type));
            setValue(item, "x", "400");
            setValue(item, "y", "300");
        }
        return parts;
    }

    // Starts the round as the launcher does; every group's items get a
    // picture of their own (requests match items by picture) before the
    // customers come in.
    TestSceneGame* startRound(const std::string& code, int mode, int round)
    {
        Kb2::SceneManager* manager = Kb2::SceneManager::getInstance();
        scene = dynamic_cast<TestSceneGame*>(manager->addScene(code, ""));
        EXPECT_NE(nullptr, scene);
        if (!scene)
            return nullptr;
        scene->startRound(mode, round);
        scene->setUp();
        pictures.clear();
        for (int n = 0;; ++n) {
            FindableItem* item = item_(n);
            if (!item)
                break;
            Kb2::SmartPtr<Kb2::Image>& picture = pictures[item->m_groupId];
            if (!picture)
                picture = new Kb2::Image(nullptr, 1, 0);
            item->setImage(picture.get());
        }
        manager->setNextScene(scene);
        manager->tick(16);
        EXPECT_EQ(scene, manager->currentScene());
        return scene;
    }

    FindableItem* item_(int n) const
    {
        return dynamic_cast<FindableItem*>(scene->findChild("item_" + std::to_string(n), true));
    }
    FindableItem* named(const std::string& name) const
    {
        return dynamic_cast<FindableItem*>(scene->findChild(name, true));
    }

    // A click in the play area that hit the items in this order.
    void click(std::initializer_list<FindableItem*> items, float y = 300.0f)
    {
        for (FindableItem* item : items)
            scene->addClickedItem(item);
        Kb2::MouseMessageData data(Kb2::Point_t<float>(100.0f, y), 1, false);
        scene->onMouseDown(&data);
    }

    // Serves customer slot s: clicks its wanted items not yet found.
    void serve(int s)
    {
        RequestBubble* bubble = scene->customer(s);
        ASSERT_NE(nullptr, bubble);
        Kb2::SmartPtr<RequestBubble> keep(bubble);
        std::vector<FindableItem*> wanted;
        for (const Kb2::SmartPtr<FindableItem>& item : bubble->m_items)
            if (!item->m_taken)
                wanted.push_back(item.get());
        for (FindableItem* item : wanted)
            if (bubble->m_toFind > 0)
                click({item});
    }

    int count(const std::string& sound) const
    {
        int n = 0;
        for (const std::string& played : sounds.played)
            if (played == "scenegame/" + sound)
                ++n;
        return n;
    }

    Kb2::PlayerManager* players = nullptr;
    Vellumore5Player* player = nullptr;
    TestSceneGame* scene = nullptr;
    std::map<int, Kb2::SmartPtr<Kb2::Image>> pictures;
    ServicesTest::UserWorld world{"Vellumore5"};
};

// Groups 1..n with `items` items each, all of quota class 1.
inline std::vector<Group> plainGroups(int n, int items = 1, int quotaClass = 1)
{
    std::vector<Group> groups;
    for (int g = 1; g <= n; ++g)
        groups.push_back(Group{g, items, quotaClass});
    return groups;
}

} // namespace SceneGameTest
