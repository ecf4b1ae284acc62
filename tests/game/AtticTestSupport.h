// Set-up for the attic tests: the game dialog fixture with a current player,
// the attic's keepsake codes in the texts, resource sections for the sixteen
// locations that log what is queued and unloaded, a script host that records
// every script function the hub calls, and stand-in round scenes.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "engine/app/PlayerManager.h"
#include "engine/core/BasicProperties.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyTyping.h"
#include "engine/media/ResourceManager.h"
#include "engine/media/ResourceObject.h"
#include "engine/media/ResourceSection.h"
#include "engine/scene/SceneManager.h"
#include "game/SceneVellumore5.h"
#include "game/Vellumore5Player.h"
#include "game/hub/ContainerCodes.h"
#include "game/hub/Keepsake.h"
#include "game/hub/KeepsakeContainer.h"
#include "game/hub/SceneAttic.h"
#include "game/hub/SceneTransitionTitle.h"
#include "game/hub/SceneVignette.h"
#include "game/hub/StoryStage.h"
#include "tests/engine/app/ServicesTestSupport.h"
#include "tests/engine/scene/LuaTestSupport.h"
#include "tests/game/GameDialogSupport.h"

namespace AtticTest {

// A resource whose unloads are written to the log under its section's name.
class LoggedResource : public Kb2::ResourceObject {
public:
    LoggedResource(const std::string& section, std::vector<std::string>* log)
        : Kb2::ResourceObject(std::string("logged")), m_section(section), m_log(log)
    {
    }
    void load() override { markLoaded(); }
    Kb2::BaseObject* payload() override { return nullptr; }
    void unload() override
    {
        m_log->push_back(m_section);
        Kb2::ResourceObject::unload();
    }

private:
    std::string m_section;
    std::vector<std::string>* m_log;
};

// A resource manager without a loader: every location section (and the
// shared ones) holds one loaded and one unloaded logged object, so it can be
// queued and its unload is seen.
class Resources : public Kb2::ResourceManager {
public:
    Resources()
    {
        std::vector<std::string> names = {"scenegame", "dialogscrapbook", "sceneattic", "sceneselection",
                                          "scenevignette", "blitz", "LEM_ani"};
        for (int i = 0; i < CONTAINER_CODE_COUNT; ++i)
            names.push_back(locationSectionName(i));
        for (const std::string& name : names)
            addLogged(name);
    }
    void stopLoader() override {}
    void suspendLoader() override {}
    void resumeLoader() override {}

    void addLogged(const std::string& name)
    {
        Kb2::SmartPtr<Kb2::PropertyNode> description(new Kb2::PropertyNode("section", ""));
        description->setProperty(new Kb2::PropertyValue("name", "String", name));
        Kb2::SmartPtr<Kb2::ResourceSection> section(new Kb2::ResourceSection(description.get()));
        LoggedResource* loaded = new LoggedResource(name, &unloaded);
        loaded->markLoaded();
        section->addObject("loaded", loaded);
        section->addObject("pending", new LoggedResource(name, &unloaded));
        addSection(section.get());
    }
    std::vector<std::string> queued() const
    {
        std::vector<std::string> list;
        for (const std::string& name : requestedSections)
            list.push_back(name);
        return list;
    }
    void clearLogs()
    {
        requestedSections.clear();
        unloaded.clear();
    }

    std::vector<std::string> unloaded;
};

// The scrapbook's description with the parts the book looks for: its close
// button, the tabs and page icons of the thirteen pages, the count labels,
// the page separators and edges.
inline std::string scrapbookDescription()
{
    std::string xml = "<DialogScrapbook id=\"DIALOG_SCRAPBOOK\"><Vector id=\"components\">"
                      "<Button id=\"close\" name=\"BUTTON_CLOSE_SCRAPBOOK\"/>";
    for (int n = 1; n <= 13; ++n) {
        const std::string i = std::to_string(n);
        const std::string suffix = n == 13 ? "SHORT_13" : i;
        for (const char* side : {"RIGHT", "LEFT"})
            xml += std::string("<Button id=\"") + side + i + "\" name=\"BUTTON_TAB_" + side + "_" + suffix +
                   "\" command=\"tab_" + i + "\"/>";
        xml += "<Button id=\"i" + i + "\" name=\"ICON_" + i + "\" command=\"tab_" + i + "\"/>";
    }
    for (const char* name : {"PICTUREFRAME", "EXPLODINGCANS", "HINT", "CAMERA", "THERMOMETER"})
        for (const char* k : {"1", "2"})
            xml += std::string("<Label id=\"") + name + k + "\" name=\"" + name + "_OF_" + k + "\"/>";
    for (int i = 0; i < 7; ++i)
        xml += "<Sprite id=\"s" + std::to_string(i) + "\" name=\"PAGE_SEPARATOR_" + std::to_string(i) + "\"/>";
    xml += "<Sprite id=\"el\" name=\"PAGE_EDGE_LEFT\"/><Sprite id=\"er\" name=\"PAGE_EDGE_RIGHT\"/>"
           "</Vector></DialogScrapbook>";
    return xml;
}

// The round scenes' stand-in: remembers how it was started.
class RoundScene : public SceneVellumore5 {
public:
    explicit RoundScene(const Kb2::PropertyNode* description) : SceneVellumore5(description) {}
    static Kb2::BaseObject* create(Kb2::AbstractProperty* description)
    {
        return new RoundScene(Kb2::asNode(description));
    }
    static void start(Kb2::Scene* scene, int32_t playMode, int32_t round)
    {
        starts().push_back(scene->name() + ":" + std::to_string(playMode) + ":" + std::to_string(round));
    }
    static std::vector<std::string>& starts()
    {
        static std::vector<std::string> list;
        return list;
    }
};

class Fixture : public GameDialogTest::Fixture {
protected:
    void SetUp() override
    {
        GameDialogTest::Fixture::SetUp();
        resources = new Resources();
        Kb2::ResourceManager::setInstance(resources);
        Kb2::ObjectFactory* factory = Kb2::ObjectFactory::get();
        factory->registerType(SceneAttic::TYPE_NAME, &SceneAttic::create);
        factory->registerType(SceneTransitionTitle::TYPE_NAME, &SceneTransitionTitle::create);
        factory->registerType(SceneVignette::TYPE_NAME, &SceneVignette::create);
        factory->registerType("TestRound", &RoundScene::create);
        // The attic's console buttons, as the game's description gives them.
        Kb2::PropertyVector* components =
            addList(describe(data->scenes(), SceneAttic::TYPE_NAME, "SCENE_ATTIC"), "scenecomponents");
        for (const char* name :
             {"BUTTON_SCRAPBOOK", "BUTTON_PLAYGAME", "BUTTON_REPLAY", "BUTTON_PLAYBONUSGAME", "BUTTON_MM"})
            setValue(addEntry(components, "Button", name), "name", name);
        describe(data->scenes(), SceneVignette::TYPE_NAME, "SCENE_VIGNETTE");
        describe(data->scenes(), "Scene", "SCENE_SELECTION");
        describe(data->scenes(), SceneTransitionTitle::TYPE_NAME, "TRANSITION_TITLE");
        describe(data->scenes(), "SceneTransitionAlpha", "TRANSITION_DEFAULT");
        for (int i = 0; i < CONTAINER_CODE_COUNT; ++i)
            describe(data->scenes(), "TestRound", ContainerCodes[i]);
        SceneAttic::setRoundStarter(&RoundScene::start);
        RoundScene::starts().clear();

        Kb2::BasicProperties* properties = Kb2::BasicProperties::getInstance();
        // Container r holds the round ((r-1)*4+k-1)/12+1 of the locations in
        // table order; its bonus game is COR_1, TOO_2 or JUN_3 in turn.
        for (int r = 1; r <= 15; ++r) {
            for (int k = 1; k <= 4; ++k) {
                const int n = (r - 1) * 4 + (k - 1);
                properties->texts()[std::to_string(r) + "_" + std::to_string(k)] =
                    std::string(ContainerCodes[n % 12]) + "_" + std::to_string(n / 12 + 1);
            }
            const char* bonus[] = {"COR", "TOO", "JUN"};
            properties->texts()[std::to_string(r) + "_5"] =
                std::string(bonus[(r - 1) % 3]) + "_" + std::to_string((r - 1) % 3 + 1);
            properties->texts()["CONTAINERNAME_" + std::to_string(r)] = "BOX" + std::to_string(r);
        }
        for (int n = 1; n <= 12; ++n)
            properties->texts()[std::to_string(n) + "_LOCATION_NAME"] = "Place " + std::to_string(n);
        properties->texts()["1_3_TRAILER"] = "Third round";
        properties->texts()["1_1_TRAILER"] = "First round";
        properties->texts()["TITLE_SEPARATOR"] = " ~ ";
        properties->texts()["Bonus_Round"] = "Bonus!";
        properties->texts()["Bonus_Transition"] = "Build pairs";
        properties->texts()["Blitz_Mode"] = "Blitz";
        properties->texts()["Blitz_Transition"] = "Be quick";
        properties->texts()["LEM_3_Story"] = "Lemons again";
        properties->texts()["HOW_TO_PLAY_HEADER"] = "How to Play";

        addDialogs(R"(
    <DialogMedium id="DIALOG_MEDIUM">
        <Vector id="components">
            <Label id="h" name="HEADER"/>
            <Label id="m" name="MESSAGE" y="200"/>
            <GameNode id="hc" name="BUTTONHOLDER_CENTER"><Vector id="children"><Button id="c" name="BUTTON_CENTER"/></Vector></GameNode>
            <GameNode id="hl" name="BUTTONHOLDER_LEFT"><Vector id="children"><Button id="l" name="BUTTON_LEFT">
                <Vector id="children"><Label id="lc" name="caption" x="90" y="13"/></Vector></Button></Vector></GameNode>
            <GameNode id="hr" name="BUTTONHOLDER_RIGHT"><Vector id="children"><Button id="r" name="BUTTON_RIGHT">
                <Vector id="children"><Label id="rc" name="caption" x="90" y="13"/></Vector></Button></Vector></GameNode>
        </Vector>
    </DialogMedium>)");
        players = Kb2::PlayerManager::create("1");
        player = new Vellumore5Player(Kb2::UTF8String("Tamsin"));
        players->addPlayer(player);
        g_VignetteStage = VIGNETTE_NONE;
        g_CurrentContainerCode = Kb2::UTF8String();
        g_RoundToPlay = 0;
        g_AtticRefresh = false;
        g_ClosingForPlay = false;
    }
    void TearDown() override
    {
        SceneAttic::setRoundStarter(nullptr);
        Kb2::PlayerManager::releaseInstance();
        Kb2::ResourceManager::releaseInstance();
        GameDialogTest::Fixture::TearDown();
    }

    // A new attic made current the way the game enters it.
    SceneAttic* enterAttic()
    {
        Kb2::SceneManager* manager = Kb2::SceneManager::getInstance();
        Kb2::Scene* scene = manager->addScene("SCENE_ATTIC", "");
        manager->setNextScene(scene);
        manager->tick(16);
        manager->tick(16);
        return scene && scene->isKindOf(SceneAttic::classInfo()) ? static_cast<SceneAttic*>(scene) : nullptr;
    }
    // An attic made by hand with its codes loaded, not entered.
    Kb2::SmartPtr<SceneAttic> looseAttic()
    {
        Kb2::SmartPtr<SceneAttic> attic(new SceneAttic(nullptr));
        attic->loadKeepsakeCodes();
        return attic;
    }
    // Scores the rounds of container c's slots (scores in slot order).
    void scoreContainer(int c, const std::vector<int>& scores)
    {
        for (int k = 0; k < 4 && k < static_cast<int>(scores.size()); ++k) {
            const int n = (c - 1) * 4 + k;
            player->m_RoundScore[n % 12][n / 12] = scores[k];
        }
    }

    // Box 1 finished: its rounds scored, a star shown for each, the box
    // open and its bonus game won.
    void finishFirstBox()
    {
        scoreContainer(1, {15, 13, 12, 10});
        for (int location = 0; location < 4; ++location)
            player->m_StarShown[location][0] = true;
        player->m_OpenedContainer[0] = true;
        player->setBonusRoundCompleted(1, true);
    }

    ServicesTest::UserWorld world{"Vellumore5"};
    Resources* resources = nullptr;
    Kb2::PlayerManager* players = nullptr;
    Vellumore5Player* player = nullptr;
};

// A script host whose every missing global function records its call:
// calls() lists "name(n1,n2,...)" with the numbers among the arguments and
// "o" for each object.
class RecordingScripts {
public:
    RecordingScripts()
    {
        host.run("calls = {}\n"
                 "setmetatable(_G, { __index = function(t, name)\n"
                 "  if name == 'scene' or name == 'tyx' or name == 'vellumore' then return nil end\n"
                 "  return function(...)\n"
                 "    local parts = {}\n"
                 "    for i = 1, select('#', ...) do\n"
                 "      local v = select(i, ...)\n"
                 "      if type(v) == 'number' then parts[#parts + 1] = tostring(v)\n"
                 "      elseif v == nil then parts[#parts + 1] = 'nil' else parts[#parts + 1] = 'o' end\n"
                 "    end\n"
                 "    calls[#calls + 1] = name .. '(' .. table.concat(parts, ',') .. ')'\n"
                 "  end\n"
                 "end })\n");
    }
    std::vector<std::string> calls() const
    {
        std::vector<std::string> list;
        lua_State* L = host.state();
        int top = lua_gettop(L);
        lua_getglobal(L, "calls");
        for (int i = 1; lua_istable(L, -1); ++i) {
            lua_rawgeti(L, -1, i);
            if (!lua_isstring(L, -1))
                break;
            list.push_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_settop(L, top);
        return list;
    }
    // The recorded calls of that function name.
    std::vector<std::string> callsOf(const std::string& name) const
    {
        std::vector<std::string> list;
        for (const std::string& call : calls()) {
            if (call.compare(0, name.size() + 1, name + "(") == 0)
                list.push_back(call);
        }
        return list;
    }
    void clear() { host.run("calls = {}"); }

    AppTest::ScriptHost host;
};

} // namespace AtticTest
