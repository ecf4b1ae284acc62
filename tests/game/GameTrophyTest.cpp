// The trophy room: which trophies show, the reveal of new ones one after
// another, hover and zoom, and the back button by where the room was opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/PlayerManager.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyVector.h"
#include "engine/media/FontBitmap.h"
#include "engine/scene/Label.h"
#include "engine/scene/SpriteSetUp.h"
#include "game/Vellumore5Player.h"
#include "game/hub/SceneTrophy.h"
#include "game/hub/SpriteTrophy.h"
#include "tests/game/GameDialogSupport.h"
#include "tests/support/PngPictures.h"

namespace {

using Kb2::SmartPtr;

std::string roomXml()
{
    std::string xml = "<SceneTrophy id=\"SCENE_TROPHY\"><Vector id=\"scenecomponents\">";
    for (int n = 0; n < 12; ++n) {
        const std::string i = std::to_string(n);
        xml += "<SpriteTrophy id=\"t" + i + "\" name=\"Trophy_" + i + "\" x=\"" + std::to_string(60 + 60 * n) +
               "\" y=\"200\" width=\"40\" height=\"60\"/>";
        xml += "<Label id=\"l" + i + "\" name=\"Label_Unearned_Rollover_" + i + "\"/>";
    }
    xml += "<Label id=\"d\" name=\"Label_Trophy_Description\"/><Label id=\"ti\" name=\"Label_Title\"/>"
           "<Label id=\"z\" name=\"Label_Zoom_Dismiss\"/><Label id=\"p\" name=\"LABEL_Player_Name\"/>"
           "<Button id=\"a\" name=\"BUTTON_ATTIC\" command=\"TrophyAttic\"/>"
           "<Button id=\"m\" name=\"BUTTON_MAINMENU\" command=\"TrophyMainMenu\"/>"
           "</Vector></SceneTrophy>";
    return xml;
}

class GameTrophyTest : public GameDialogTest::Fixture {
protected:
    void SetUp() override
    {
        GameDialogTest::Fixture::SetUp();
        Kb2::ObjectFactory* factory = Kb2::ObjectFactory::get();
        factory->registerType(SceneTrophy::TYPE_NAME, &SceneTrophy::create);
        factory->registerType(SpriteTrophy::TYPE_NAME, &SpriteTrophy::create);
        SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
        ASSERT_TRUE(store->parse("<root>" + roomXml() + "<Scene id=\"SCENE_SELECTION\"/></root>"));
        for (const SmartPtr<Kb2::AbstractProperty>& child : store->getChildren())
            data->scenes()->setProperty(child->clone());
        Kb2::BasicProperties* properties = Kb2::BasicProperties::getInstance();
        properties->texts()["Trophy_Title_4"] = "Quick Eye";
        properties->texts()["Trophy_Description_4"] = "Found ten items in ten seconds.";
        players = Kb2::PlayerManager::create("1");
        player = new Vellumore5Player(Kb2::UTF8String("Ann <3"));
        players->addPlayer(player);
    }
    void TearDown() override
    {
        Kb2::SceneManager::releaseInstance();
        Kb2::PlayerManager::releaseInstance();
        GameDialogTest::Fixture::TearDown();
    }

    SceneTrophy* enter(bool fromMenu)
    {
        Kb2::SceneManager* manager = Kb2::SceneManager::getInstance();
        SceneTrophy* room = static_cast<SceneTrophy*>(manager->addScene("SCENE_TROPHY", ""));
        room->setOpenedFromMainMenu(fromMenu);
        manager->setNextScene(room);
        manager->tick(16);
        manager->tick(16);
        return room;
    }
    static bool move(SpriteTrophy* trophy, float x, float y)
    {
        Kb2::MouseMessageData data(Kb2::Point_t<float>(x, y), 0, false);
        return trophy->onMouseMove(&data);
    }
    static bool press(SpriteTrophy* trophy)
    {
        Kb2::MouseMessageData data(Kb2::Point_t<float>(trophy->x(), trophy->y()), 1, false);
        return trophy->onMouseDown(&data);
    }
    int trophySounds() const
    {
        int count = 0;
        for (const std::string& name : sounds.played)
            count += name == "scenegame/SFX_get_trophy";
        return count;
    }

    Kb2::PlayerManager* players = nullptr;
    Vellumore5Player* player = nullptr;
};

TEST_F(GameTrophyTest, NewTrophiesAreRevealedOneEvery900Milliseconds)
{
    // 1 was seen before; 3, 7 and 10 are new; 5 is not earned.
    for (int n : {1, 3, 7, 10})
        player->m_TrophyEarned[n] = true;
    player->m_TrophySeen[1] = true;
    SceneTrophy* room = enter(true);
    ASSERT_TRUE(room->isComplete());
    // Marked seen at once.
    for (int n : {3, 7, 10})
        EXPECT_TRUE(player->m_TrophySeen[n]) << n;
    EXPECT_FALSE(player->m_TrophySeen[5]);
    EXPECT_EQ(1.0f, room->trophy(1)->alpha());
    EXPECT_EQ(0.5f, room->trophy(1)->scaleX());

    // The time each new trophy starts to show, in frames of 10 ms. (A
    // modifier that starts when its parent ends gets that frame's time in
    // full, so each later step may come up to one frame early.)
    const int frame = 10;
    std::vector<int> shownAt(12, -1);
    std::vector<int> soundsAt;
    for (int t = frame; t <= 4000; t += frame) {
        tickAnimations(frame);
        for (int n = 0; n < 12; ++n) {
            if (shownAt[n] < 0 && room->trophy(n)->alpha() > 0.0f)
                shownAt[n] = t;
        }
        while (static_cast<int>(soundsAt.size()) < trophySounds())
            soundsAt.push_back(t);
    }
    EXPECT_EQ(frame, shownAt[1]);
    EXPECT_EQ(-1, shownAt[5]);
    const int newOnes[] = {3, 7, 10};
    ASSERT_EQ(3u, soundsAt.size());
    for (int k = 1; k <= 3; ++k) {
        EXPECT_NEAR(900 * k, shownAt[newOnes[k - 1]], frame * (k - 1)) << newOnes[k - 1];
        EXPECT_EQ(shownAt[newOnes[k - 1]], soundsAt[k - 1]);
    }
    EXPECT_EQ(1.0f, room->trophy(10)->alpha());
    EXPECT_FLOAT_EQ(0.5f, room->trophy(10)->scaleX());
    EXPECT_TRUE(room->revealFinished());

    // A second visit reveals nothing more.
    sounds.played.clear();
    room->onCommand("TrophyMainMenu", nullptr);
    Kb2::SceneManager::getInstance()->tick(16);
    Kb2::SceneManager::getInstance()->tick(16);
    EXPECT_EQ(nullptr, Kb2::SceneManager::getInstance()->findScene("SCENE_TROPHY"));
    room = enter(true);
    EXPECT_TRUE(room->revealFinished() || (tickAnimations(16), room->revealFinished()));
    EXPECT_EQ(1.0f, room->trophy(7)->alpha());
    EXPECT_EQ(0, trophySounds());
}

TEST_F(GameTrophyTest, HoverAndZoomFollowTheTrophiesState)
{
    player->m_TrophyEarned[4] = player->m_TrophySeen[4] = true;
    player->m_TrophyEarned[0] = player->m_TrophySeen[0] = true;
    player->m_TrophyEarned[2] = true; // revealed on entry
    SceneTrophy* room = enter(false);
    tickAnimations(16);
    EXPECT_FALSE(room->revealFinished());
    // During the reveal: no zoom.
    EXPECT_FALSE(press(room->trophy(4)) && room->zoomed() != -1);
    EXPECT_EQ(-1, room->zoomed());
    // Half-way through its fade the new trophy cannot be clicked.
    for (int t = 0; t < 1200; t += 100)
        tickAnimations(100);
    EXPECT_GT(room->trophy(2)->alpha(), 0.0f);
    EXPECT_LT(room->trophy(2)->alpha(), 1.0f);
    for (int t = 0; t < 1000; t += 100)
        tickAnimations(100);
    ASSERT_TRUE(room->revealFinished());

    // An unearned trophy's label fades in on hover and out on leaving.
    SpriteTrophy* unearned = room->trophy(6);
    EXPECT_FALSE(move(unearned, unearned->x(), unearned->y()));
    EXPECT_TRUE(unearned->isHovered());
    frames(25);
    EXPECT_FLOAT_EQ(1.0f, room->unearnedLabel(6)->alpha());
    move(unearned, 0.0f, 0.0f);
    frames(25);
    EXPECT_FLOAT_EQ(0.0f, room->unearnedLabel(6)->alpha());

    // Zoom: trophy 4 to scale x 0.94 and skew -0.05, with its texts.
    EXPECT_TRUE(press(room->trophy(4)));
    EXPECT_EQ(4, room->zoomed());
    EXPECT_FALSE(room->backButton()->isEnabled());
    EXPECT_EQ("Quick Eye", room->titleLabel()->text().bytes());
    for (int t = 0; t < 400; t += 16)
        tickAnimations(16);
    frames(25);
    EXPECT_FLOAT_EQ(0.94f, room->trophy(4)->scaleX());
    EXPECT_FLOAT_EQ(1.0f, room->trophy(4)->scaleY());
    EXPECT_FLOAT_EQ(-0.05f, room->trophy(4)->skewX());
    EXPECT_FLOAT_EQ(400.0f, room->trophy(4)->x());
    EXPECT_FLOAT_EQ(285.0f, room->trophy(4)->y());
    EXPECT_EQ(room->veil()->nextSibling(), room->trophy(4));
    EXPECT_FLOAT_EQ(1.0f, room->veil()->alpha());

    // While zoomed, a click on another trophy zooms the zoomed one back.
    EXPECT_TRUE(press(room->trophy(0)));
    EXPECT_EQ(-1, room->zoomed());
    for (int t = 0; t < 700; t += 16)
        tickAnimations(16);
    frames(25);
    EXPECT_FLOAT_EQ(0.5f, room->trophy(4)->scaleX());
    EXPECT_FLOAT_EQ(0.0f, room->trophy(4)->skewX());
    EXPECT_FLOAT_EQ(room->trophy(4)->homeX(), room->trophy(4)->x());
    EXPECT_EQ(room->veil(), room->trophy(4)->nextSibling());
    EXPECT_TRUE(room->backButton()->isEnabled());
    EXPECT_FALSE(room->trophy(4)->isGrown());

    // The zoom table's ends.
    EXPECT_FLOAT_EQ(1.0f, SceneTrophy::zoomScaleX(0));
    EXPECT_FLOAT_EQ(0.0f, SceneTrophy::zoomSkewX(0));
    EXPECT_FLOAT_EQ(1.0f, SceneTrophy::zoomScaleX(12));
}

// Two clicks 80 ms apart through the input handler: on a trophy, it zooms in
// and stays; on the zoomed trophy, it goes back to its shelf and stays
// there. A click while a trophy moves does nothing.
TEST_F(GameTrophyTest, ADoubleClickZoomsATrophyOnce)
{
    player->m_TrophyEarned[4] = player->m_TrophySeen[4] = true;
    SceneTrophy* room = enter(false);
    GameDialogTest::InputPath input(root.get(), [this](int ms) { frames(1, ms); });
    const int zoom = SpriteTrophy::ZOOM_TIME / GameDialogTest::InputPath::FRAME + 2;
    input.frames(2);
    ASSERT_TRUE(room->revealFinished());
    SpriteTrophy* trophy = room->trophy(4);
    const float homeX = trophy->x(), homeY = trophy->y();

    input.doubleClick(homeX, homeY);
    EXPECT_EQ(4, room->zoomed());
    input.frames(zoom);
    EXPECT_TRUE(trophy->isGrown());
    EXPECT_FLOAT_EQ(1.0f, room->veil()->alpha());
    EXPECT_FALSE(room->isZooming());

    input.doubleClick(trophy->x(), trophy->y());
    EXPECT_EQ(-1, room->zoomed());
    input.frames(zoom);
    EXPECT_FALSE(trophy->isGrown());
    EXPECT_FLOAT_EQ(homeX, trophy->x());
    EXPECT_FLOAT_EQ(homeY, trophy->y());
    EXPECT_FLOAT_EQ(0.0f, room->veil()->alpha());

    // Settled, a click zooms it again.
    input.click(homeX, homeY);
    EXPECT_EQ(4, room->zoomed());
}

TEST_F(GameTrophyTest, TheBackButtonLeadsWhereTheRoomWasOpenedFrom)
{
    const struct {
        bool fromMenu;
        const char* shown;
        const char* hidden;
    } cases[] = {{true, "BUTTON_MAINMENU", "BUTTON_ATTIC"}, {false, "BUTTON_ATTIC", "BUTTON_MAINMENU"}};
    for (const auto& c : cases) {
        SceneTrophy* room = enter(c.fromMenu);
        EXPECT_TRUE(room->findChild(c.shown, true)->isVisible()) << c.shown;
        EXPECT_FALSE(room->findChild(c.hidden, true)->isVisible()) << c.hidden;
        EXPECT_EQ(room->findChild(c.shown, true), room->backButton());
        // The player's name is shown as typed.
        EXPECT_EQ("Ann <3", static_cast<Kb2::Label*>(room->findChild("LABEL_Player_Name", true))->text().bytes());
        Kb2::SceneManager::getInstance()->removeScene(room);
    }

    // A description without its trophies makes an empty room, not a crash.
    data->scenes()->setProperty(new Kb2::PropertyNode("SCENE_TROPHY", "SceneTrophy"));
    SceneTrophy* room = enter(true);
    EXPECT_FALSE(room->isComplete());
    SceneTrophy::toggleZoom(room, 3);
    SceneTrophy::rollover(room, 3, true);
    EXPECT_EQ(-1, room->zoomed());
}

// The room as its data draws it (data/scenes/trophy.xml over
// data/trophy/trophy_backdrop.png), each text laid out in its font as its
// description places it: the player's name stands on a plain plaque, no line
// of the picture across it; the text about a trophy not yet earned stands
// centred on the trophy's place and ends clear of the shelf under it; the
// close-up's hint keeps off the back buttons, its title off the plaque.
TEST(TrophyRoomDataTest, TheTextsStandOnThePlaqueOverTheirTrophiesAndOffTheButtons)
{
    const std::string data = KB2_SOURCE_DIR "/data/";
    SmartPtr<Kb2::PropertyStore> room(new Kb2::PropertyStore(data + "scenes/trophy.xml"));
    ASSERT_TRUE(room->load());
    const Kb2::PropertyNode* scene = room->getNode("scenes")->getNode("SCENE_TROPHY");
    ASSERT_NE(nullptr, scene);
    const auto component = [scene](const std::string& name) -> const Kb2::PropertyNode* {
        const Kb2::PropertyVector* components = scene->getVector("scenecomponents");
        for (int i = 0; components && i < components->size(); ++i) {
            const Kb2::PropertyNode* node = Kb2::asNode(components->at(i).get());
            if (node && Kb2::asString(node->getProperty("name")) == name)
                return node;
        }
        return nullptr;
    };
    const auto number = [](const Kb2::PropertyNode* node, const char* key) {
        return Kb2::asInt(node->getProperty(key));
    };
    std::vector<uint32_t> backdrop;
    int width = 0, height = 0;
    ASSERT_TRUE(PngTest::readPng(data + "trophy/trophy_backdrop.png", backdrop, width, height));
    const auto rgb = [&](int x, int y) { return backdrop[static_cast<size_t>(y) * width + x] & 0xFFFFFF; };
    const auto fontOf = [&data](const std::string& file) {
        SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore(data + "fonts/" + file));
        EXPECT_TRUE(store->load()) << file;
        return SmartPtr<Kb2::FontBitmap>(new Kb2::FontBitmap(store->getNode("font")));
    };
    // FontText (the "label_text" set-up) and FONT_TROPHY_TEXT.
    SmartPtr<Kb2::FontBitmap> textFont = fontOf("text17.xml");
    SmartPtr<Kb2::FontBitmap> trophyFont = fontOf("table16.xml");
    SmartPtr<Kb2::PropertyStore> texts(new Kb2::PropertyStore(data + "properties/trophy_texts.xml"));
    ASSERT_TRUE(texts->load());
    // Where the text stands on screen: left, top, right, bottom.
    struct Box {
        float left, top, right, bottom;
    };
    // A label draws its lines from its position plus its text offset, less
    // its anchor (resolved against the laid-out text), each line centred on
    // the widest.
    const auto layOut = [&number](const Kb2::PropertyNode* node, Kb2::Font* font, const std::string& text) {
        const std::string wrap = Kb2::asString(node->getProperty("wrapstyle"));
        SmartPtr<Kb2::Label> label(new Kb2::Label(
            font, static_cast<float>(number(node, "x")), static_cast<float>(number(node, "y")),
            static_cast<float>(number(node, "width")), static_cast<float>(number(node, "height")),
            wrap == "wordwrap"   ? Kb2::Label::WRAP_WORDWRAP
            : wrap == "truncate" ? Kb2::Label::WRAP_TRUNCATE
                                 : Kb2::Label::WRAP_AUTOWIDTH));
        EXPECT_EQ("center", Kb2::asString(node->getProperty("alignh")));
        const std::string anchor = Kb2::asString(node->getProperty("anchorpoint"));
        for (int kind = 0; !anchor.empty() && kind < Kb2::AnchorPoint::KIND_FREE; ++kind) {
            if (anchor == Kb2::SpriteSetUp::ANCHOR_KINDS[kind])
                label->setAnchorPointKind(kind);
        }
        label->setAlignment(Kb2::Label::ALIGN_CENTER);
        label->setText(Kb2::UTF8String(text));
        label->updateLayout();
        const float left = label->positionX() - label->anchorPoint().x;
        const float top = label->positionY() - label->anchorPoint().y;
        return Box{left, top, left + label->textRect().width, top + label->textRect().height};
    };

    // The name's line (its font's glyphs run from 2 to 19 below its top)
    // over one colour, across the whole width the name may take.
    // It is held by its top centre, so it may take half its width each side.
    const Kb2::PropertyNode* name = component("LABEL_Player_Name");
    ASSERT_NE(nullptr, name);
    EXPECT_EQ("truncate", Kb2::asString(name->getProperty("wrapstyle"))) << "a long name stays on its plaque";
    EXPECT_EQ("top", Kb2::asString(name->getProperty("anchorpoint")));
    const int middle = number(name, "x"), top = number(name, "y"), half = number(name, "width") / 2;
    const uint32_t plaque = rgb(middle, top + 10);
    int crossed = 0;
    for (int y = top + 2; y <= top + 19; ++y)
        for (int x = middle - half; x < middle + half; ++x)
            crossed += rgb(x, y) != plaque ? 1 : 0;
    EXPECT_EQ(0, crossed) << "pixels of something else behind the name";
    // The plaque's fill ends above its rim, four pixels deep.
    int plaqueBottom = top + 10;
    while (plaqueBottom < height && rgb(middle, plaqueBottom) == plaque)
        ++plaqueBottom;
    plaqueBottom += 4;

    for (int n = 0; n < 12; ++n) {
        const std::string index = std::to_string(n);
        SCOPED_TRACE("trophy " + index);
        const Kb2::PropertyNode* label = component("Label_Unearned_Rollover_" + index);
        const Kb2::PropertyNode* trophy = component("Trophy_" + index);
        ASSERT_NE(nullptr, label);
        ASSERT_NE(nullptr, trophy);
        ASSERT_EQ("center", Kb2::asString(trophy->getProperty("anchorpoint")));
        const Box text = layOut(label, textFont.get(), Kb2::asString(texts->getProperty("Trophy_Unearned_" + index)));
        EXPECT_LE(text.bottom - text.top, number(label, "height")) << "the text fits its box";
        EXPECT_LE(text.right - text.left, number(label, "width")) << "the text fits its box";
        EXPECT_NEAR(static_cast<float>(number(trophy, "x")), (text.left + text.right) / 2.0f, 1.0f)
            << "the text's middle over its trophy; x "
            << number(label, "x") + number(trophy, "x") - (text.left + text.right) / 2.0f << " puts it there";
        // The shelf: the first dark row under the label's top, under the trophy.
        const int x = number(trophy, "x");
        int shelf = number(label, "y");
        for (; shelf < height; ++shelf) {
            const uint32_t c = rgb(x, shelf);
            if ((c >> 16) + (c >> 8 & 0xFF) + (c & 0xFF) < 250)
                break;
        }
        EXPECT_LE(text.bottom + 12.0f, shelf) << "clear of the shelf at " << shelf;
    }

    // The hint under the close-up and the back buttons (a frame of the
    // four of button_small each), which stand dimmed behind the veil.
    std::vector<uint32_t> button;
    int buttonWidth = 0, buttonHeight = 0;
    ASSERT_TRUE(PngTest::readPng(data + "images/button_small.png", button, buttonWidth, buttonHeight));
    const Kb2::PropertyNode* dismiss = component("Label_Zoom_Dismiss");
    ASSERT_NE(nullptr, dismiss);
    const Box hint = layOut(dismiss, trophyFont.get(), Kb2::asString(texts->getProperty("TROPHY_ZOOM_DISMISS")));
    EXPECT_NEAR(400.0f, (hint.left + hint.right) / 2.0f, 1.0f) << "the hint centred on the room";
    for (const char* back : {"BUTTON_MAINMENU", "BUTTON_ATTIC"}) {
        const Kb2::PropertyNode* node = component(back);
        ASSERT_NE(nullptr, node) << back;
        const float bx = static_cast<float>(number(node, "x")), by = static_cast<float>(number(node, "y"));
        const bool apart = hint.bottom <= by || hint.top >= by + buttonHeight || hint.right <= bx ||
                           hint.left >= bx + buttonWidth / 4;
        EXPECT_TRUE(apart) << back << ": hint " << hint.left << "," << hint.top << " to " << hint.right << ","
                           << hint.bottom << ", button at " << bx << "," << by;
    }

    // The close-up's title, in the headings' font, stands centred under the
    // name's plaque and over the zoomed trophy (a picture of 160 x 160 held
    // by its centre at 400, 285), whichever trophy's title it shows; its
    // description under the trophy.
    SmartPtr<Kb2::FontBitmap> titleFont = fontOf("title30.xml");
    SmartPtr<Kb2::PropertyStore> titles(new Kb2::PropertyStore(data + "properties/round_texts.xml"));
    ASSERT_TRUE(titles->load());
    const Kb2::PropertyNode* title = component("Label_Title");
    const Kb2::PropertyNode* description = component("Label_Trophy_Description");
    ASSERT_NE(nullptr, title);
    ASSERT_NE(nullptr, description);
    for (int n = 0; n < 12; ++n) {
        SCOPED_TRACE("trophy " + std::to_string(n));
        const Box heading =
            layOut(title, titleFont.get(), Kb2::asString(titles->getProperty("Trophy_Title_" + std::to_string(n))));
        EXPECT_NEAR(400.0f, (heading.left + heading.right) / 2.0f, 1.0f);
        EXPECT_GE(heading.top, plaqueBottom) << "clear of the plaque";
        EXPECT_LE(heading.bottom, 285.0f - 80.0f) << "clear of the trophy";
        const Box told = layOut(description, trophyFont.get(),
                                Kb2::asString(titles->getProperty("Trophy_Description_" + std::to_string(n))));
        EXPECT_NEAR(400.0f, (told.left + told.right) / 2.0f, 1.0f);
        EXPECT_GE(told.top, 285.0f + 80.0f) << "under the trophy";
        EXPECT_LE(told.bottom, hint.top) << "over the hint";
    }
}

} // namespace
