// The scrapbook: what a page shows for a location's progress, the appendix
// counts and collectables, turning pages, the keepsakes' select-and-replay,
// and closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/app/PlayerManager.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/UTF8Iterator.h"
#include "engine/media/FontBitmap.h"
#include "engine/scene/Label.h"
#include "engine/scene/Lua.h"
#include "engine/scene/OneFrameButton.h"
#include "game/Vellumore5Player.h"
#include "game/hub/DialogScrapbook.h"
#include "game/hub/HubSupport.h"
#include "game/hub/Keepsake.h"
#include "game/hub/StoryStage.h"
#include "tests/engine/scene/ButtonTestSupport.h"
#include "tests/engine/scene/LabelTestSupport.h"
#include "tests/game/GameDialogSupport.h"
#include "tests/support/PngPictures.h"

namespace {

using Kb2::SmartPtr;

std::string bookXml()
{
    std::string xml = "<DialogScrapbook id=\"DIALOG_SCRAPBOOK\"><Vector id=\"components\">"
                      "<Button id=\"close\" name=\"BUTTON_CLOSE_SCRAPBOOK\"/>";
    for (int n = 1; n <= 13; ++n) {
        const std::string i = std::to_string(n);
        const std::string suffix = n == 13 ? "SHORT_13" : i;
        xml += "<Button id=\"r" + i + "\" name=\"BUTTON_TAB_RIGHT_" + suffix + "\" command=\"tab_" + i + "\"/>";
        xml += "<Button id=\"l" + i + "\" name=\"BUTTON_TAB_LEFT_" + suffix + "\" command=\"tab_" + i + "\"/>";
        xml += "<Button id=\"i" + i + "\" name=\"ICON_" + i + "\" command=\"tab_" + i + "\"/>";
    }
    for (const char* name : {"PICTUREFRAME", "EXPLODINGCANS", "HINT", "CAMERA", "THERMOMETER"}) {
        xml += std::string("<Label id=\"") + name + "1\" name=\"" + name + "_OF_1\"/>";
        xml += std::string("<Label id=\"") + name + "2\" name=\"" + name + "_OF_2\"/>";
    }
    for (int i = 0; i < 7; ++i)
        xml += "<Sprite id=\"s" + std::to_string(i) + "\" name=\"PAGE_SEPARATOR_" + std::to_string(i) + "\"/>";
    xml += "<Sprite id=\"el\" name=\"PAGE_EDGE_LEFT\"/><Sprite id=\"er\" name=\"PAGE_EDGE_RIGHT\"/>"
           "<Sprite id=\"c1\" name=\"COLLECTABLES_1\"/><Sprite id=\"c2\" name=\"COLLECTABLES_2\"/>"
           "</Vector></DialogScrapbook>";
    return xml;
}

class GameScrapbookTest : public GameDialogTest::Fixture {
protected:
    void SetUp() override
    {
        GameDialogTest::Fixture::SetUp();
        Kb2::ObjectFactory::get()->registerType(DialogScrapbook::TYPE_NAME, &DialogScrapbook::create);
        addDialogs(bookXml());
        Kb2::BasicProperties* properties = Kb2::BasicProperties::getInstance();
        properties->texts()["2_LOCATION_NAME"] = "Bicycle Shop";
        properties->texts()["APPENDIX"] = "Appendix";
        properties->texts()["APPENDIX_BONUS_ROUNDS"] = "Bonus Rounds";
        for (int p = 1; p <= 12; ++p) {
            for (int s = 1; s <= 5; ++s) {
                const std::string tail = std::to_string(p) + "_" + std::to_string(s);
                properties->integers()["KEEPSAKE_LOCATION_" + tail + "_X"] = 100 + 60 * s + p;
                properties->integers()["KEEPSAKE_LOCATION_" + tail + "_Y"] = 300;
                properties->integers()["STAR_LOCATION_" + tail + "_X"] = 110 + 60 * s;
                properties->integers()["STAR_LOCATION_" + tail + "_Y"] = 360;
            }
        }
        properties->integers()["APPENDIX_TITLE_COLLECTIBLES_X"] = 400;
        properties->integers()["APPENDIX_TITLE_COLLECTIBLE_Y"] = 60;
        players = Kb2::PlayerManager::create("1");
        player = new Vellumore5Player(Kb2::UTF8String("Ann"));
        players->addPlayer(player);
        describe(data->scenes(), "Scene", "BIK");
        g_VignetteStage = VIGNETTE_NONE;
        g_ClosingForPlay = false;
        g_ScrapbookPage = g_ScrapbookPreviousPage = g_ScrapbookFlipLow = g_ScrapbookFlipHigh = 1;
    }
    void TearDown() override
    {
        g_VignetteStage = VIGNETTE_NONE;
        book = nullptr;
        Kb2::PlayerManager::releaseInstance();
        GameDialogTest::Fixture::TearDown();
    }

    // Opens the book as the attic does, on the page given.
    DialogScrapbook* open(int page)
    {
        g_ScrapbookPage = page;
        book = static_cast<DialogScrapbook*>(scene->openDialog("DIALOG_SCRAPBOOK", "DIALOG_SCRAPBOOK"));
        if (!book)
            return nullptr;
        Kb2::GameNode::addChild(book.get(), scene);
        book->loadResources();
        book->setPosition(DialogScrapbook::DIALOG_X, DialogScrapbook::DIALOG_Y);
        return book.get();
    }
    void turnTo(int page)
    {
        click(book->rightTab(page) && book->rightTab(page)->isVisible() ? static_cast<Kb2::GameNode*>(book->rightTab(page))
                                                                         : book->leftTab(page));
    }
    std::string counts() const
    {
        std::string text;
        for (int c : {DialogScrapbook::HINTS, DialogScrapbook::THERMOMETERS, DialogScrapbook::CAMERAS,
                      DialogScrapbook::CANS, DialogScrapbook::FRAMES})
            text += book->foundLabel(c)->text().bytes() + "/" + book->totalLabel(c)->text().bytes() + " ";
        return text;
    }
    static bool pressAt(DialogScrapbook* book, float x, float y)
    {
        Kb2::MouseMessageData data(Kb2::Point_t<float>(x, y), 1, false);
        return book->onMouseDown(&data);
    }

    Kb2::PlayerManager* players = nullptr;
    Vellumore5Player* player = nullptr;
    SmartPtr<DialogScrapbook> book;
};

TEST_F(GameScrapbookTest, ALocationPageShowsItsProgress)
{
    // Bicycle Shop (2): rounds 1 and 3 earned, round 2 scored 9; two hints, a
    // camera and the picture frame found. Drive-in (7): all gold, all found.
    const int32_t bike[5] = {10, 9, 13, 0, 0};
    for (int r = 0; r < 5; ++r) {
        player->m_RoundScore[1][r] = bike[r];
        player->m_RoundScore[6][r] = 15 + r;
    }
    player->m_HintFound[1][0] = player->m_HintFound[1][3] = true;
    player->m_CameraFound[1][1] = true;
    player->m_CollectableFound[1] = true;
    for (int i = 0; i < 4; ++i)
        player->m_HintFound[6][i] = true;
    for (int i = 0; i < 3; ++i)
        player->m_ExplodableFound[6][i] = true;
    player->m_CameraFound[6][0] = player->m_CameraFound[6][1] = true;
    player->m_ThermometerFound[6][0] = player->m_ThermometerFound[6][1] = true;
    player->m_CollectableFound[6] = true;

    const struct {
        int page;
        const char* counts;
        bool earned[5];
        int starFrames[5];
        bool tabEnabled;
    } cases[] = {
        {4, "0/4 0/2 0/2 0/3 0/1 ", {false, false, false, false, false}, {-1, -1, -1, -1, -1}, false},
        {2, "2/4 0/2 1/2 0/3 1/1 ", {true, false, true, false, false}, {0, -1, 1, -1, -1}, true},
        {7, "4/4 2/2 2/2 3/3 1/1 ", {true, true, true, true, true}, {2, 2, 2, 2, 2}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page));
        ASSERT_NE(nullptr, open(c.page));
        ASSERT_TRUE(book->isComplete());
        EXPECT_EQ(c.counts, counts());
        for (int s = 0; s < 5; ++s) {
            EXPECT_EQ(c.earned[s], book->pageKeepsake(s)->isVisible()) << "slot " << s;
            EXPECT_EQ(!c.earned[s], book->silhouette(s)->isVisible()) << "slot " << s;
            EXPECT_FLOAT_EQ(DialogScrapbook::SILHOUETTE_ALPHA, book->silhouette(s)->alpha());
            EXPECT_EQ(c.starFrames[s] >= 0, book->completionStar(s)->isVisible()) << "slot " << s;
            if (c.starFrames[s] >= 0) {
                EXPECT_EQ(c.starFrames[s], book->completionStar(s)->currentFrame()) << "slot " << s;
            }
            const std::string code = HubSupport::containerCode(c.page);
            EXPECT_EQ(code, book->pageKeepsake(s)->container().bytes());
            EXPECT_EQ("KEEPSAKE_" + code + "_" + std::to_string(s + 1), book->pageKeepsake(s)->name());
            EXPECT_FLOAT_EQ(100.0f + 60.0f * (s + 1) + c.page - 68.0f, book->pageKeepsake(s)->x());
            EXPECT_FLOAT_EQ(298.0f, book->pageKeepsake(s)->y());
        }
        // The page's own tab is on the left, disabled; the tabs of other
        // locations are enabled when a round there earned a medal.
        EXPECT_FALSE(book->leftTab(c.page)->isEnabled());
        EXPECT_TRUE(book->leftTab(c.page)->isVisible());
        EXPECT_FALSE(book->rightTab(c.page)->isVisible());
        EXPECT_EQ(c.tabEnabled ? 1.0f : DialogScrapbook::DIMMED_ICON_ALPHA, book->pageIcon(c.page)->alpha());
        EXPECT_TRUE(book->rightTab(13)->isEnabled());
        EXPECT_EQ(2 > c.page, book->rightTab(2)->isVisible());
        // The collectables' frame and its tape hold the right-hand page.
        for (const char* name : {"COLLECTABLES_1", "COLLECTABLES_2"})
            EXPECT_TRUE(book->findChild(name, true)->isVisible()) << name;
        scene->removeDialog(book.get());
        frames(1);
    }
    // Page 12, slot 5 from its constants less the book's place.
    EXPECT_FLOAT_EQ(100.0f + 300.0f + 12.0f - 68.0f, book->keepsakeSlot(12, 5).x);
    EXPECT_FLOAT_EQ(298.0f, book->keepsakeSlot(12, 5).y);
    EXPECT_EQ("Bicycle Shop", std::string(open(2)->pageTitle()->text().bytes()));
}

TEST_F(GameScrapbookTest, ThePageTitleAndItsIconStandTogetherOverTheLeftPage)
{
    // Title and icon start at 170 less half of the title's width and 43;
    // the icon stands 2 further on, the title right after the icon (the icon
    // pictures carry the gap between them). The test font measures 10 a
    // character less 2; the test data gives the icon no picture.
    ASSERT_NE(nullptr, open(2));
    SmartPtr<Kb2::FontBitmap> font = LabelTest::monoFont();
    book->pageTitle()->setFont(font.get());
    book->onCommand("DelayUpdateScrapbookTitleAndIcon", nullptr);
    ASSERT_EQ("Bicycle Shop", std::string(book->pageTitle()->text().bytes()));
    ASSERT_NE(nullptr, book->titleIcon());
    EXPECT_FLOAT_EQ(118.0f, book->pageTitle()->width());
    EXPECT_FLOAT_EQ(0.0f, book->titleIcon()->width());
    EXPECT_FLOAT_EQ(170.0f - (118.0f + 43.0f) / 2.0f + 2.0f, book->titleIcon()->x());
    EXPECT_FLOAT_EQ(10.0f, book->titleIcon()->y());
    EXPECT_FLOAT_EQ(170.0f - (118.0f + 43.0f) / 2.0f + 0.0f + 2.0f, book->pageTitle()->x());
    EXPECT_FLOAT_EQ(9.0f, book->pageTitle()->y());
}

// The title, in the game's own font, stands on the page: its letters start
// a few pixels under the top of the pages (the first parchment row of the
// book's picture over the left page), clear of the cover's border above.
TEST_F(GameScrapbookTest, TheTitleStandsOnThePageClearOfTheCover)
{
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(PngTest::readPng(KB2_SOURCE_DIR "/data/scrapbook/scrapbook_book.png", pixels, width, height));
    int pageTop = -1;
    for (int y = 0; y < height / 2 && pageTop < 0; ++y) {
        const uint32_t p = pixels[static_cast<size_t>(y) * width + 170];
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (r > 200 && g > 180 && b > 140)
            pageTop = y;
    }
    ASSERT_GT(pageTop, 0);

    SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore(KB2_SOURCE_DIR "/data/fonts/pagetitle22.xml"));
    ASSERT_TRUE(store->load());
    SmartPtr<Kb2::FontBitmap> font(new Kb2::FontBitmap(store->getNode("font")));
    ASSERT_NE(nullptr, open(2));
    book->pageTitle()->setFont(font.get());
    book->onCommand("DelayUpdateScrapbookTitleAndIcon", nullptr);
    Kb2::Label* title = book->pageTitle();
    for (const char* text : {"Bicycle Shop", "Lemonade Stand", "Appendix"}) {
        SCOPED_TRACE(text);
        title->setText(Kb2::UTF8String(text));
        title->updateLayout();
        float top = 1e9f;
        for (Kb2::UTF8Iterator it(title->text(), 0); !it.atEnd(); it.next())
            if (it.codePoint() != ' ')
                top = std::min(top, font->glyphFor(static_cast<int32_t>(it.codePoint())).bearing.y);
        const float letters = title->y() + title->textRect().y + top;
        EXPECT_GE(letters, pageTop + 3.0f) << "the page starts on " << pageTop;
    }
}

// Every page's title and icon stand where its own title puts them, whether
// the book was opened on it or turned to it by its tab. With the scripts
// running, a turn to a later page has the title and the icon answered later
// by the scripts (here by the test, in the order they were asked).
TEST_F(GameScrapbookTest, EveryPageIsTitledAlikeOpenedOnItOrTurnedToByItsTab)
{
    struct ScriptHost {
        ScriptHost() { Kb2::Lua::createInstance(); }
        ~ScriptHost() { Kb2::Lua::releaseInstance(); }
    } host;
    const auto answerScripts = [this]() {
        const struct {
            const char* script;
            const char* command;
        } answers[] = {{"delayUpdateScrapbookTitleAndIcon", "DelayUpdateScrapbookTitleAndIcon"},
                       {"delayScrapbookPageTitle", "DelayScrapbookPageTitle"},
                       {"delayScrapbookPageIcon", "DelayScrapbookPageIcon"}};
        std::vector<std::string> asked;
        for (size_t i = 0; i < book->scriptCalls().size(); ++i) {
            const std::string call = book->scriptCalls()[i];
            for (const auto& a : answers) {
                if (call == a.script) {
                    asked.push_back(call);
                    book->onCommand(a.command, nullptr);
                }
            }
        }
        return asked;
    };
    // Where a node of the book comes in the drawing (the book is drawn
    // first, each node before its children, children in their order).
    const auto drawnAt = [this](const Kb2::GameNode* wanted) {
        int place = 0;
        std::vector<const Kb2::GameNode*> ahead{book.get()};
        while (!ahead.empty()) {
            const Kb2::GameNode* node = ahead.back();
            ahead.pop_back();
            if (node == wanted)
                return place;
            ++place;
            std::vector<const Kb2::GameNode*> children;
            for (const Kb2::GameNode* child = node->firstChild(); child; child = child->nextSibling())
                children.push_back(child);
            ahead.insert(ahead.end(), children.rbegin(), children.rend());
        }
        return -1;
    };
    SmartPtr<Kb2::FontBitmap> font = LabelTest::monoFont();
    // The test font measures 10 a character less 2; the test data gives the
    // icons no picture. Each page is turned to from one whose title differs
    // in length (page 1 from page 2, a turn back).
    const struct {
        int page;
        const char* title;
        int from;
    } pages[] = {{1, "Lemonade Stand", 2},    {2, "Bicycle Shop", 1}, {3, "Ice-Cream Parlour", 1},
                 {4, "Record Shop", 1},       {5, "Locksmith's", 2},  {6, "Newsstand", 1},
                 {7, "Drive-In Diner", 2},    {8, "Dormitory", 1},    {9, "Summer Camp", 1},
                 {10, "Curio Cabinet", 1},    {11, "Barber Shop", 1}, {12, "Cupboard", 1},
                 {13, "Appendix", 2}};
    Kb2::BasicProperties* properties = Kb2::BasicProperties::getInstance();
    for (const auto& p : pages) {
        if (p.page < 13)
            properties->texts()[std::to_string(p.page) + "_LOCATION_NAME"] = p.title;
    }
    for (const auto& p : pages) {
        for (const bool byTab : {false, true}) {
            SCOPED_TRACE(std::string(p.title) + (byTab ? " by its tab" : " opened on it"));
            ASSERT_NE(nullptr, open(byTab ? p.from : p.page));
            book->pageTitle()->setFont(font.get());
            book->updatePage(true, false);
            const std::vector<std::string> opening = answerScripts();
            EXPECT_TRUE(opening.empty()) << "opening the book answers the title at once";
            if (byTab) {
                turnTo(p.page);
                ASSERT_EQ(p.page, g_ScrapbookPage);
                EXPECT_EQ(p.page > p.from ? 3u : 0u, answerScripts().size());
            }
            Kb2::Label* title = book->pageTitle();
            ASSERT_EQ(p.title, std::string(title->text().bytes()));
            title->updateLayout();
            const float wT = 10.0f * static_cast<float>(std::string(p.title).size()) - 2.0f;
            EXPECT_FLOAT_EQ(wT, title->width());
            const float x0 = 170.0f - (wT + 43.0f) / 2.0f;
            EXPECT_FLOAT_EQ(x0 + 2.0f, book->titleIcon()->x());
            EXPECT_FLOAT_EQ(10.0f, book->titleIcon()->y());
            EXPECT_FLOAT_EQ(x0 + book->titleIcon()->width() + 2.0f, title->x());
            EXPECT_FLOAT_EQ(9.0f, title->y());
            // The close button, once it comes, is drawn over the page edges.
            book->onCommand("DelayScrapbookCloseButtonEnabled", nullptr);
            Kb2::GameNode* close = book->closeButton();
            ASSERT_TRUE(close && close->isVisible());
            for (const char* name : {"PAGE_EDGE_LEFT", "PAGE_EDGE_RIGHT"}) {
                Kb2::GameNode* edge = book->findChild(name, true);
                ASSERT_NE(nullptr, edge) << name;
                ASSERT_TRUE(edge->isVisible()) << name;
                EXPECT_GT(drawnAt(close), drawnAt(edge)) << "the close button is drawn before " << name;
            }
            scene->removeDialog(book.get());
            frames(1);
        }
    }
}

// The page icons' pictures (data/scrapbook/ICON_<n>.png) suit both places
// the book puts them: on a tab, where a picture 10 narrower than the tab (40
// a frame) stands 6 inside it, and before the page title, which follows the
// picture straight on: its drawing ends 4 or more short of its right edge.
TEST(ScrapbookDataTest, ThePageIconsFitTheirTabsAndStandClearOfTheTitle)
{
    const std::string folder = KB2_SOURCE_DIR "/data/scrapbook/";
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(PngTest::readPng(folder + "TAB_LEFT.png", pixels, width, height));
    const int tab = width / 4;
    for (int n = 1; n <= DialogScrapbook::PAGES; ++n) {
        SCOPED_TRACE("ICON_" + std::to_string(n));
        ASSERT_TRUE(PngTest::readPng(folder + "ICON_" + std::to_string(n) + ".png", pixels, width, height));
        EXPECT_LT(width + 10, tab);
        EXPECT_LE(height, 30);
        int left = width, right = -1, top = height, bottom = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if ((pixels[static_cast<size_t>(y) * width + x] >> 24) > 16) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_LE(right, width - 5) << "the gap before the title";
        EXPECT_GE(std::max(right - left, bottom - top) + 1, 16) << "a drawing that can be made out";
    }
}

// The appendix as the data lays it out (dialog coordinates): the bonus keys
// stand on the left page between its edge (the strip PAGE_EDGE_LEFT, drawn
// over the book) and the gutter at 296, and no separator lies across the
// collectables' frame or its tape.
TEST(ScrapbookDataTest, TheAppendixKeepsItsKeysOnThePageAndItsSeparatorsOffTheFrame)
{
    const std::string data = KB2_SOURCE_DIR "/data/";
    SmartPtr<Kb2::PropertyStore> numbers(new Kb2::PropertyStore(data + "properties/scrapbook_texts.xml"));
    ASSERT_TRUE(numbers->load());
    const auto number = [&numbers](const std::string& key) {
        const Kb2::AbstractProperty* value = numbers->getProperty(key);
        EXPECT_NE(nullptr, value) << key;
        return value ? static_cast<float>(Kb2::asInt(value)) : 0.0f;
    };
    const auto size = [&data](const std::string& file, int& width, int& height) {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(PngTest::readPng(data + file, pixels, width, height)) << file;
    };
    // A component of the book's description: its place and picture size.
    SmartPtr<Kb2::PropertyStore> book(new Kb2::PropertyStore(data + "dialogs/scrapbook.xml"));
    ASSERT_TRUE(book->load());
    const Kb2::PropertyNode* description = book->getNode("dialogs")->getNode("DIALOG_SCRAPBOOK");
    ASSERT_NE(nullptr, description);
    struct Box {
        float left, top, right, bottom;
        bool meets(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
    };
    const auto component = [&](const std::string& name, const std::string& file) {
        const Kb2::PropertyVector* components = description->getVector("components");
        for (int i = 0; components && i < components->size(); ++i) {
            const Kb2::PropertyNode* node = Kb2::asNode(components->at(i).get());
            if (node && Kb2::asString(node->getProperty("name")) == name) {
                int width = 0, height = 0;
                size(file, width, height);
                const float x = static_cast<float>(Kb2::asInt(node->getProperty("x")));
                const float y = static_cast<float>(Kb2::asInt(node->getProperty("y")));
                return Box{x, y, x + width, y + height};
            }
        }
        ADD_FAILURE() << name;
        return Box{0, 0, 0, 0};
    };
    const Box edge = component("PAGE_EDGE_LEFT", "scrapbook/PAGE_EDGE_LEFT.png");
    const float gutter = 296.0f;
    int keyWidth = 0, keyHeight = 0;
    size("attic/BONUS_KEY.png", keyWidth, keyHeight);
    for (int n = 1; n <= 16; ++n) {
        const std::string key = "APPENDIX_KEY_" + std::to_string(n);
        EXPECT_GE(number(key + "_X"), edge.right + 4.0f) << key;
        EXPECT_LE(number(key + "_X") + keyWidth, gutter) << key;
    }
    const Box frame = component("COLLECTABLES_1", "scrapbook/COLLECTABLES_FRAME.png");
    const Box tape = component("COLLECTABLES_2", "scrapbook/COLLECTABLES_TAPE.png");
    int width = 0, height = 0;
    size("scrapbook/PAGE_SEPARATOR.png", width, height);
    for (int i = 1; i <= 7; ++i) {
        const std::string separator = "APPENDIX_PAGE_SEP_" + std::to_string(i);
        const float x = number(separator + "_X"), y = number(separator + "_Y");
        const Box line{x, y, x + width, y + height};
        EXPECT_FALSE(line.meets(frame)) << separator << " across the frame";
        EXPECT_FALSE(line.meets(tape)) << separator << " across the tape";
    }
}

TEST_F(GameScrapbookTest, TheAppendixCountsTheWholeGame)
{
    ASSERT_NE(nullptr, open(13));
    EXPECT_EQ("0/48 0/24 0/24 0/36 0/12 ", counts());
    for (int i = 0; i < 12; ++i) {
        EXPECT_FLOAT_EQ(DialogScrapbook::MISSING_COLLECTABLE_ALPHA, book->collectableButton(i)->alpha());
        EXPECT_FALSE(book->collectableButton(i)->isEnabled());
    }
    for (int n = 1; n <= 16; ++n)
        EXPECT_FLOAT_EQ(DialogScrapbook::LOCKED_KEY_ALPHA, book->bonusKey(n)->alpha());
    EXPECT_TRUE(book->trophyRoomButton()->isVisible());
    EXPECT_TRUE(book->appendixTitle(1)->isVisible());
    EXPECT_EQ("Bonus Rounds", book->appendixTitle(1)->text().bytes());
    EXPECT_FLOAT_EQ(400.0f, book->appendixTitle(3)->x());
    EXPECT_FLOAT_EQ(60.0f, book->appendixTitle(3)->y());
    scene->removeDialog(book.get());
    frames(1);

    // Collectable 5 ("LOC") only, a few specials across locations, bonus
    // round 3 done.
    player->m_CollectableFound[4] = true;
    player->m_HintFound[0][1] = player->m_HintFound[11][3] = true;
    player->m_CameraFound[3][0] = true;
    player->m_ThermometerFound[5][1] = player->m_ThermometerFound[8][0] = true;
    player->m_ExplodableFound[2][2] = true;
    player->setBonusRoundCompleted(3, true);
    ASSERT_NE(nullptr, open(13));
    EXPECT_EQ("2/48 2/24 1/24 1/36 1/12 ", counts());
    for (int n = 1; n <= 16; ++n)
        EXPECT_FLOAT_EQ(n == 3 ? 1.0f : DialogScrapbook::LOCKED_KEY_ALPHA, book->bonusKey(n)->alpha()) << n;
    Kb2::OneFrameButton* loc = book->collectableButton(4);
    EXPECT_FLOAT_EQ(362.0f, loc->x());
    EXPECT_FLOAT_EQ(163.0f, loc->y());
    EXPECT_FLOAT_EQ(1.0f, loc->alpha());
    EXPECT_TRUE(loc->isEnabled());
    EXPECT_FLOAT_EQ(362.0f + 64.0f * 3, book->collectableButton(11)->x());
    EXPECT_FLOAT_EQ(232.0f, book->collectableButton(11)->y());
    // A found one opens the preview; any further click only closes it.
    click(loc);
    ASSERT_TRUE(book->collectablePreview()->isVisible());
    EXPECT_FLOAT_EQ(341.0f, book->collectablePreview()->x());
    EXPECT_FLOAT_EQ(43.0f, book->collectablePreview()->y());
    click(loc);
    EXPECT_FALSE(book->collectablePreview()->isVisible());
    // While it fades (alpha below 1) it opens nothing.
    loc->setAlpha(0.5f);
    click(loc);
    EXPECT_FALSE(book->collectablePreview()->isVisible());
    // A click anywhere with the preview open only closes it.
    loc->setAlpha(1.0f);
    click(loc);
    EXPECT_TRUE(pressAt(book.get(), 5.0f, 5.0f));
    EXPECT_FALSE(book->collectablePreview()->isVisible());

    // To a location page: the titles and the appendix's nodes go.
    turnTo(3);
    EXPECT_EQ(3, g_ScrapbookPage);
    for (int index = 1; index <= 4; ++index)
        EXPECT_FALSE(book->appendixTitle(index)->isVisible()) << index;
    EXPECT_FALSE(book->trophyRoomButton()->isVisible());
    EXPECT_FALSE(book->collectableButton(4)->isVisible());
}

// Two clicks 80 ms apart through the input handler on a found collectable
// open its picture and leave it open; once it is in, a click closes it.
TEST_F(GameScrapbookTest, ADoubleClickOnACollectableLeavesItsPictureOpen)
{
    player->m_CollectableFound[4] = true;
    ASSERT_NE(nullptr, open(13));
    Kb2::OneFrameButton* loc = book->collectableButton(4);
    SmartPtr<Kb2::Image> image = WidgetTest::blankImage(1, 200, 200);
    loc->setImage(image.get());
    const Kb2::Point_t<float> at = loc->localToWorld(100.0f, 100.0f);
    GameDialogTest::InputPath input(root.get(), [this](int ms) { frames(1, ms); });
    const int in = FADE / GameDialogTest::InputPath::FRAME + 2;
    input.frames(1);

    input.doubleClick(at.x, at.y);
    EXPECT_TRUE(book->collectablePreview()->isVisible());
    input.frames(in);
    EXPECT_TRUE(book->collectablePreview()->isVisible());
    input.click(at.x, at.y);
    EXPECT_FALSE(book->collectablePreview()->isVisible());
}

TEST_F(GameScrapbookTest, EachBonusKeyLightsForItsOwnContainer)
{
    // Key n lights for container n's won bonus round; the story's own
    // (seventeenth) flag lights none.
    for (int flag = 1; flag <= Vellumore5Player::BONUS_ROUNDS; ++flag) {
        SCOPED_TRACE(flag);
        player->setDefaults();
        player->setBonusRoundCompleted(flag, true);
        ASSERT_NE(nullptr, open(13));
        for (int n = 1; n <= 16; ++n)
            EXPECT_FLOAT_EQ(n == flag ? 1.0f : DialogScrapbook::LOCKED_KEY_ALPHA, book->bonusKey(n)->alpha()) << n;
        scene->removeDialog(book.get());
        frames(1);
    }
}

TEST_F(GameScrapbookTest, TurningPagesPlaysTheTurnOnlyWhenThePageChanges)
{
    for (int r = 0; r < 5; ++r)
        player->m_RoundScore[2][r] = player->m_RoundScore[6][r] = 12;
    ASSERT_NE(nullptr, open(1));
    // The first opening: no sound, no flip, title and icon at once.
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_EQ(1, book->flipDirection());
    EXPECT_EQ((std::vector<std::string>{"delayScrapbookCloseButtonEnabled"}), book->scriptCalls());
    EXPECT_TRUE(book->closeButton()->isEnabled());

    const struct {
        int to;
        bool sound;
        const char* script;
        int direction;
        int low, high;
    } turns[] = {{3, true, "flipRightPage", 0, 1, 3}, {7, true, "flipRightPage", 0, 3, 7},
                 {3, true, "flipLeftPage", 1, 3, 7},  {3, false, nullptr, 1, 3, 3},
                 {13, true, "flipRightPage", 0, 3, 13}};
    for (const auto& t : turns) {
        SCOPED_TRACE("to " + std::to_string(t.to));
        sounds.played.clear();
        const size_t before = book->scriptCalls().size();
        turnTo(t.to);
        EXPECT_EQ(t.to, g_ScrapbookPage);
        EXPECT_EQ(t.sound ? 1u : 0u, sounds.played.size());
        if (t.sound) {
            EXPECT_EQ("dialogscrapbook/SFX_PAGE_TURN", sounds.played[0]);
        }
        const std::vector<std::string>& calls = book->scriptCalls();
        if (t.script) {
            ASSERT_LT(before, calls.size());
            EXPECT_EQ(t.script, calls[before]);
        } else {
            EXPECT_EQ(before, calls.size());
        }
        EXPECT_EQ(t.direction, book->flipDirection());
        EXPECT_EQ(t.low, g_ScrapbookFlipLow);
        EXPECT_EQ(t.high, g_ScrapbookFlipHigh);
        EXPECT_EQ(t.to, g_ScrapbookPreviousPage);
    }

    // Page numbers from the tabs' commands, clamped to the book.
    const struct {
        const char* command;
        int page;
    } commands[] = {{"tab_9", 9}, {"tab_13", 13}, {"X5", 5}, {"ICON_12", 2}, {"tab_99", 13},
                    {"tab_0", 1}, {"tab_", 1},    {"", 1},   {"tab_-4", 1}};
    for (const auto& c : commands)
        EXPECT_EQ(c.page, DialogScrapbook::pageFromCommand(c.command)) << c.command;
    // A page set from outside the book is clamped before it is used.
    g_ScrapbookPreviousPage = 3;
    g_ScrapbookPage = 40;
    book->updatePage(false, true);
    EXPECT_EQ(13, g_ScrapbookPage);

    // The fade delay by side and direction (x = 300 is the right page).
    const struct {
        int direction;
        float x;
        int delay;
    } delays[] = {{0, 299.0f, 275}, {0, 300.0f, 150}, {1, 299.0f, 150}, {1, 300.0f, 275}};
    for (const auto& d : delays) {
        g_ScrapbookPreviousPage = d.direction == 0 ? 1 : 13;
        g_ScrapbookPage = 7;
        book->updatePage(false, true);
        EXPECT_EQ(d.delay, book->fadeDelay(d.x)) << d.direction << " " << d.x;
    }
}

TEST_F(GameScrapbookTest, ASecondClickOnAKeepsakeReplaysItsRound)
{
    player->m_RoundScore[1][0] = 12;
    player->m_RoundScore[1][2] = 15;
    player->m_RoundScore[2][0] = 11;
    ASSERT_NE(nullptr, open(2));
    for (int s = 0; s < 5; ++s)
        book->pageKeepsake(s)->setSize(40.0f, 40.0f);
    Keepsake* first = book->pageKeepsake(0);
    Keepsake* third = book->pageKeepsake(2);
    auto centre = [](Kb2::Sprite* sprite) { return sprite->localToWorld(20.0f, 20.0f); };

    // A click on a silhouette's place does nothing.
    Kb2::Point_t<float> second = book->silhouette(1)->localToWorld(5.0f, 5.0f);
    pressAt(book.get(), second.x, second.y);
    EXPECT_EQ(-1, book->selectedKeepsake());

    Kb2::SceneManager* manager = Kb2::SceneManager::getInstance();
    EXPECT_TRUE(pressAt(book.get(), centre(first).x, centre(first).y));
    EXPECT_EQ(0, book->selectedKeepsake());
    EXPECT_EQ("BIK", g_CurrentContainerCode.bytes());
    EXPECT_EQ(1, g_RoundToPlay);
    EXPECT_EQ(nullptr, manager->nextScene());
    // Another keepsake moves the selection.
    pressAt(book.get(), centre(third).x, centre(third).y);
    EXPECT_EQ(2, book->selectedKeepsake());
    // A page turn clears it: one click on the new page only selects.
    turnTo(3);
    EXPECT_EQ(-1, book->selectedKeepsake());
    turnTo(2);
    book->pageKeepsake(2)->setSize(40.0f, 40.0f);
    pressAt(book.get(), centre(third).x, centre(third).y);
    EXPECT_EQ(nullptr, manager->nextScene());
    EXPECT_EQ(3, g_RoundToPlay);
    // The second click launches the replay (the location's round scene)
    // and closes the book; the click ends there, the closed book's other
    // parts never see it.
    EXPECT_TRUE(pressAt(book.get(), centre(third).x, centre(third).y));
    ASSERT_NE(nullptr, manager->nextScene());
    EXPECT_EQ("BIK", manager->nextScene()->name());
    EXPECT_EQ(9, player->m_HubEntryState);
    EXPECT_TRUE(g_ClosingForPlay);
    EXPECT_TRUE(scene->dialogs().empty());
}

TEST_F(GameScrapbookTest, TheCloseCommandsMarkAClosingForPlayAndLeaveTheScene)
{
    const struct {
        const char* command;
        bool closingForPlay;
    } cases[] = {{"CLOSE_SCRAPBOOK_VIA_CLOSE_BUTTON", false},
                 {"CloseScrapbook_NoButtonUpdate", true},
                 {"CloseScrapbook", true}};
    for (const auto& c : cases) {
        g_ClosingForPlay = !c.closingForPlay;
        ASSERT_NE(nullptr, open(5));
        book->onCommand(c.command, nullptr);
        EXPECT_EQ(c.closingForPlay, g_ClosingForPlay) << c.command;
        // The book leaves the scene that holds it.
        EXPECT_TRUE(scene->dialogs().empty()) << c.command;
        EXPECT_FALSE(book->closeButton()->isEnabled());
        frames(1);
    }
    // Unknown commands change nothing; at vignette stage 9 (the finished
    // story's attic opens with the book) the close button comes as always:
    // the player must be able to close the book.
    g_VignetteStage = VIGNETTE_COMPLETED;
    ASSERT_NE(nullptr, open(5));
    book->onCommand("closescrapbook", nullptr);
    EXPECT_EQ(1u, scene->dialogs().size());
    EXPECT_TRUE(book->closeButton()->isVisible());
    EXPECT_TRUE(book->closeButton()->isEnabled());
    // The medal frames.
    const int32_t frames[][2] = {{10, 0}, {12, 0}, {13, 1}, {14, 1}, {15, 2}, {20, 2}};
    for (const auto& f : frames)
        EXPECT_EQ(f[1], DialogScrapbook::medalFrame(f[0])) << f[0];
}

} // namespace
