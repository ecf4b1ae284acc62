// Set-up for the round tests: the game dialog fixture with a round scene of
// the test's own (the round frame's pure steps recorded), the menu and pause
// dialogs, findable items built from XML or with pictures made in memory,
// and clicks delivered as the input handler does (the items above the
// scene first, topmost first, then the scene).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/MouseMessageData.h"
#include "engine/core/PropertyStore.h"
#include "engine/media/Image.h"
#include "engine/media/ImageFrame.h"
#include "game/round/FindableItem.h"
#include "game/round/SceneGameBase.h"
#include "tests/game/GameDialogSupport.h"
#include "tests/support/MemoryImageData.h"

namespace RoundTest {

// A round whose own steps only count; the frame's members are open to the
// tests.
class TestRound : public SceneGameBase {
public:
    explicit TestRound(const Kb2::PropertyNode* description) : SceneGameBase(description) {}

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description)
    {
        return new TestRound(Kb2::asNode(description));
    }

    // Play on: clicks taken, the clock running.
    void startRound(int32_t mode, int32_t round) override
    {
        m_mode = mode;
        m_round = round;
        m_acceptClicks = true;
        m_clockStopped = false;
    }
    void buildItems() override { ++itemsBuilt; }
    void scheduleIdleTimer(bool shortWait) override
    {
        idleSchedules.push_back(shortWait);
        m_idleCountdown = shortWait ? 13000 : 39000;
    }
    void onIdleTimer(int32_t) override
    {
        ++idleTimers;
        m_idleCountdown = IDLE_NEVER;
    }
    // Leaves the clock running: the frame must not call it again.
    void onTimeUp() override { ++timeUps; }
    void endRound() override {}
    void processClick(Kb2::MouseMessageData* data) override
    {
        processed.push_back(m_clickedItems[0].get());
        SceneGameBase::processClick(data);
    }
    void refreshThermometer(RequestBubble* bubble) override { refreshed.push_back(bubble); }

    using SceneGameBase::m_acceptClicks;
    using SceneGameBase::m_clickedItems;
    using SceneGameBase::m_clockSound;
    using SceneGameBase::m_clockStopped;
    using SceneGameBase::m_countDown;
    using SceneGameBase::m_hintSparkle;
    using SceneGameBase::m_idleCountdown;
    using SceneGameBase::m_lockedOut;
    using SceneGameBase::m_lockoutCursor;
    using SceneGameBase::m_lowTimeSprite;
    using SceneGameBase::m_lowTimeWarning;
    using SceneGameBase::m_menuRequested;
    using SceneGameBase::m_mode;
    using SceneGameBase::m_pauseRequested;
    using SceneGameBase::m_paused;
    using SceneGameBase::m_roundComplete;
    using SceneGameBase::m_time;
    using SceneGameBase::m_timerLabel;
    using SceneGameBase::m_wrongClicks;

    int itemsBuilt = 0;
    int idleTimers = 0;
    int timeUps = 0;
    std::vector<bool> idleSchedules;
    std::vector<FindableItem*> processed;
    std::vector<RequestBubble*> refreshed;
};

const char* const kRoundDialogs = R"(
    <DialogMenu id="DIALOG_MENU">
        <Vector id="components">
            <Button id="a" name="BUTTON_CONTINUE" command="MENUContinue"/>
            <Button id="e" name="BUTTON_BlitzMenu" command="MENUBlitzMenu"/>
            <Button id="f" name="BUTTON_ATTIC" command="MENUAttic"/>
        </Vector>
    </DialogMenu>
    <DialogPause id="DIALOG_PAUSE"/>)";

// A picture of one frame whose alpha, row by row, is the list.
inline Kb2::SmartPtr<Kb2::Image> alphaPicture(int32_t width, int32_t height, const std::vector<uint8_t>& alpha)
{
    Kb2::SmartPtr<MediaTest::MemoryImageData> data(new MediaTest::MemoryImageData(width, height, width, height));
    for (std::size_t i = 0; i < data->pixels.size(); ++i) {
        const uint32_t a = i < alpha.size() ? alpha[i] : 255u;
        data->pixels[i] = (a << 24) | 0x808080u;
    }
    return Kb2::SmartPtr<Kb2::Image>(new Kb2::Image(data.get(), 1, 1));
}

class Fixture : public GameDialogTest::Fixture {
protected:
    void SetUp() override
    {
        GameDialogTest::Fixture::SetUp();
        Kb2::ObjectFactory::get()->registerType("TestRound", &TestRound::create);
        Kb2::ObjectFactory::get()->registerType(FindableItem::TYPE_NAME, &FindableItem::create);
        addDialogs(kRoundDialogs);
        roundXml("ICE", "");
    }
    void TearDown() override
    {
        SceneGameBase::setRoundLauncher(nullptr);
        round = nullptr;
        GameDialogTest::Fixture::TearDown();
    }

    // The round description named code with the XML of its
    // "scenecomponents" entries.
    void roundXml(const std::string& code, const std::string& components)
    {
        data->scenes()->remove(code);
        Kb2::SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
        const std::string xml = "<root><TestRound id=\"" + code + "\"><Vector id=\"scenecomponents\">" + components +
                                "</Vector></TestRound></root>";
        ASSERT_TRUE(store->parse(xml)) << xml;
        for (const Kb2::SmartPtr<Kb2::AbstractProperty>& child : store->getChildren())
            data->scenes()->setProperty(child->clone());
    }

    // Starts the round as the launcher does: made from its description,
    // started, switched to.
    TestRound* start(const std::string& code, int32_t mode, int32_t roundNumber = 1)
    {
        Kb2::SceneManager* manager = Kb2::SceneManager::getInstance();
        Kb2::Scene* made = manager->addScene(code, "");
        EXPECT_NE(nullptr, made);
        round = static_cast<TestRound*>(made);
        round->startRound(mode, roundNumber);
        manager->setNextScene(made);
        manager->tick(16);
        EXPECT_EQ(made, manager->currentScene());
        return round;
    }

    // Every findable item under the node, in tree order.
    static void collectItems(Kb2::GameNode* node, std::vector<FindableItem*>& out)
    {
        for (Kb2::GameNode* child = node->firstChild(); child; child = child->nextSibling()) {
            if (child->isKindOf(FindableItem::classInfo()))
                out.push_back(static_cast<FindableItem*>(child));
            collectItems(child, out);
        }
    }

    // A left click at (x, y): the items, topmost first, then the scene.
    // Returns the scene's answer.
    bool clickAt(float x, float y)
    {
        Kb2::SmartPtr<Kb2::MouseMessageData> data(
            new Kb2::MouseMessageData(Kb2::Point_t<float>(x, y), Kb2::MouseMessageData::BUTTON_LEFT, false));
        std::vector<FindableItem*> items;
        collectItems(round, items);
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            EXPECT_FALSE((*it)->onMouseDown(data.get())) << "items never consume a click";
        return round->onMouseDown(data.get());
    }

    // An item made in code: a type (and group) under the parent (the
    // round's components when null), showing the picture at (x, y).
    FindableItem* addItem(const std::string& name, int32_t type, int32_t group, float x, float y, Kb2::Image* picture,
                          Kb2::GameNode* parent = nullptr)
    {
        Kb2::SmartPtr<Kb2::PropertyNode> node(new Kb2::PropertyNode(name, FindableItem::TYPE_NAME));
        setValue(node.get(), "findableItemType", std::to_string(type));
        if (group >= 0)
            setValue(node.get(), "groupIDnum", std::to_string(group));
        FindableItem* item = new FindableItem(node.get());
        item->setName(name);
        item->setImage(picture);
        item->setPosition(x, y);
        Kb2::GameNode::addChild(item, parent ? parent : round->components());
        return item;
    }

    int played(const std::string& sound) const
    {
        int count = 0;
        for (const std::string& name : sounds.played)
            count += name == "scenegame/" + sound ? 1 : 0;
        return count;
    }

    TestRound* round = nullptr;
};

} // namespace RoundTest
