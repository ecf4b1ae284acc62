// The game's wrapped texts as the player reads them: every text the game
// shows in a box (its message boxes, tutorials, bonus notes and questions,
// the help, the trophy room's notes) laid out by the label that shows it,
// in that label's font, width and wrap, from the game's own data. None ends
// with a word alone on its last line.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/BasicProperties.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "engine/media/FontBitmap.h"
#include "engine/media/ResourceSection.h"
#include "engine/scene/DataManager.h"
#include "engine/scene/Label.h"
#include "engine/scene/SpriteSetUp.h"
#include "game/DialogHelp.h"
#include "game/DialogMedium.h"
#include "game/DialogMenu.h"
#include "game/DialogNameInput.h"
#include "game/DialogPause.h"
#include "game/DialogPlayerSelect.h"
#include "game/DialogSettings.h"
#include "game/DialogYesNo.h"
#include "game/hub/DialogScrapbook.h"
#include "tests/game/GameProgram.h"
#include "tests/engine/scene/LabelTestSupport.h"
#include "tests/support/PngPictures.h"

namespace {

using Kb2::SmartPtr;

// The manifest's file list of one command.
std::vector<std::string> filesOfCommand(const std::string& command)
{
    std::vector<std::string> files;
    SmartPtr<Kb2::PropertyStore> manifest(new Kb2::PropertyStore());
    manifest->attributesAsChildren = true;
    EXPECT_TRUE(manifest->loadFile(GAME_DATA + "properties/application.xml"));
    for (const SmartPtr<Kb2::AbstractProperty>& entry : manifest->getVector("commands")->getElements()) {
        const Kb2::PropertyNode* node = Kb2::asNode(entry.get());
        if (Kb2::asString(node->getProperty("name")) != command)
            continue;
        for (const SmartPtr<Kb2::AbstractProperty>& file : node->getVector("files")->getElements())
            files.push_back(Kb2::asString(Kb2::asNode(file.get())->getProperty("file")));
    }
    return files;
}


// The label descriptions (type "Label") below a description, through its
// nodes and lists.
void collectLabels(const Kb2::AbstractProperty* property, std::vector<const Kb2::PropertyNode*>& out)
{
    if (const Kb2::PropertyNode* node = dynamic_cast<const Kb2::PropertyNode*>(property)) {
        if (node->getTypeName() == "Label")
            out.push_back(node);
        for (const SmartPtr<Kb2::AbstractProperty>& child : node->getChildren())
            collectLabels(child.get(), out);
    } else if (const Kb2::PropertyVector* list = dynamic_cast<const Kb2::PropertyVector*>(property)) {
        for (const SmartPtr<Kb2::AbstractProperty>& element : list->getElements())
            collectLabels(element.get(), out);
    }
}

// A text without its spaces: the lines a paragraph was broken into, put
// together, give the paragraph however its breaks fell.
std::string unspaced(const std::string& text)
{
    std::string letters;
    for (char c : text)
        if (c != ' ')
            letters += c;
    return letters;
}

// What a reader sees amiss at the end of a text as its label lays it out:
// a paragraph broken into lines whose last line is one word (a paragraph
// of one line, a trophy's name, may be a word). Empty when nothing;
// otherwise the lines with their drawn widths.
std::string wordAloneAtTheEnd(Kb2::Label* label)
{
    label->updateLayout();
    std::vector<std::string> paragraphs;
    std::istringstream text(label->text().bytes());
    for (std::string paragraph; std::getline(text, paragraph);)
        paragraphs.push_back(unspaced(paragraph));
    std::string all;
    bool alone = false;
    size_t paragraph = 0;
    std::string sofar;
    int lines = 0;
    for (int32_t i = 0; i < label->lines().size(); ++i) {
        const std::string line = label->lines()[i].text.bytes();
        all += " \"" + line + "\" (" + std::to_string(static_cast<int>(label->lines()[i].width)) + " px)";
        sofar += unspaced(line);
        ++lines;
        if (paragraph < paragraphs.size() && sofar == paragraphs[paragraph]) {
            alone = alone || (lines > 1 && line.find(' ') == std::string::npos);
            ++paragraph;
            sofar.clear();
            lines = 0;
        }
    }
    if (paragraph < paragraphs.size() || !sofar.empty())
        return "the lines do not make up the text:" + all;
    return alone ? "a word alone on a paragraph's last line:" + all : std::string();
}

// The game's data as the game reads it: the data manager's files (texts,
// setups, scene and dialog descriptions) and every font of the resource
// files in its section, so that a label made from its description finds
// its font.
class WrappedTextDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Kb2::BasicProperties::createInstance();
        Kb2::SpriteSetUp::install();
        Kb2::ObjectFactory* factory = Kb2::ObjectFactory::get();
        factory->registerType(DialogMedium::TYPE_NAME, &DialogMedium::create);
        factory->registerType(DialogYesNo::TYPE_NAME, &DialogYesNo::create);
        factory->registerType(DialogSettings::TYPE_NAME, &DialogSettings::create);
        factory->registerType(DialogPlayerSelect::TYPE_NAME, &DialogPlayerSelect::create);
        factory->registerType(DialogNameInput::TYPE_NAME, &DialogNameInput::create);
        factory->registerType(DialogMenu::TYPE_NAME, &DialogMenu::create);
        factory->registerType(DialogPause::TYPE_NAME, &DialogPause::create);
        factory->registerType(DialogHelp::TYPE_NAME, &DialogHelp::create);
        factory->registerType(DialogScrapbook::TYPE_NAME, &DialogScrapbook::create);

        resources = new LabelTest::TestResources();
        Kb2::ResourceManager::setInstance(resources);
        for (const std::string& file : filesOfCommand("resourcemanager")) {
            SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
            store->attributesAsChildren = true;
            ASSERT_TRUE(store->loadFile(GAME_DATA + file)) << file;
            for (const SmartPtr<Kb2::AbstractProperty>& entry : store->getVector("Sections")->getElements()) {
                const Kb2::PropertyNode* described = Kb2::asNode(entry.get());
                const std::string name = Kb2::asString(described->getProperty("name"));
                if (!resources->getSection(name)) {
                    SmartPtr<Kb2::PropertyNode> section(new Kb2::PropertyNode("section", ""));
                    section->setProperty(new Kb2::PropertyValue("name", "String", name));
                    resources->addSection(new Kb2::ResourceSection(section.get()));
                }
                for (const SmartPtr<Kb2::AbstractProperty>& child : described->getChildren()) {
                    if (child->getTypeName() != "Font")
                        continue;
                    const std::string fontFile = Kb2::asString(Kb2::asNode(child.get())->getProperty("file"));
                    SmartPtr<Kb2::PropertyStore> font(new Kb2::PropertyStore(GAME_DATA + fontFile));
                    ASSERT_TRUE(font->load()) << fontFile;
                    resources->getSection(name)->addObject(
                        child->getName(), new LabelTest::HeldResource(new Kb2::FontBitmap(font->getNode("font"))));
                }
            }
        }
        KbVector<std::string> files;
        for (const std::string& file : filesOfCommand("datamanager"))
            files.pushBack(GAME_DATA + file);
        data = Kb2::DataManager::createInstance(files);
        texts = Kb2::BasicProperties::getInstance();
    }
    void TearDown() override
    {
        Kb2::DataManager::releaseInstance();
        Kb2::BasicProperties::releaseInstance();
        Kb2::ResourceManager::releaseInstance();
        Kb2::SpriteSetUp::uninstall();
    }

    std::string text(const std::string& key) const
    {
        EXPECT_TRUE(texts->hasText(key.c_str())) << key;
        return texts->getText(key.c_str());
    }
    // A dialog made from its description, as a scene opens it.
    SmartPtr<Kb2::GameNode> dialog(const std::string& definition) const
    {
        SmartPtr<Kb2::BaseObject> made(data->createObject(definition));
        EXPECT_TRUE(made && made->isKindOf(Kb2::GameNode::classInfo())) << definition;
        return made && made->isKindOf(Kb2::GameNode::classInfo()) ? static_cast<Kb2::GameNode*>(made.get())
                                                                   : nullptr;
    }
    // A label made from its description, as its scene makes it.
    static SmartPtr<Kb2::Label> label(const Kb2::PropertyNode* description)
    {
        SmartPtr<Kb2::BaseObject> made(
            Kb2::ObjectFactory::get()->create(description->getTypeName(), const_cast<Kb2::PropertyNode*>(description)));
        EXPECT_TRUE(made && made->isKindOf(Kb2::Label::classInfo())) << description->getName();
        return made && made->isKindOf(Kb2::Label::classInfo()) ? static_cast<Kb2::Label*>(made.get()) : nullptr;
    }
    // What is amiss with the text in a message box's message, laid out as
    // the box lays it out (beside a picture, in the width the box then
    // gives it).
    std::string inMessageBox(const std::string& definition, const std::string& shown, bool besidePicture) const
    {
        SmartPtr<Kb2::GameNode> box = dialog(definition);
        Kb2::Label* message = box ? dynamic_cast<Kb2::Label*>(box->findChild("MESSAGE", true)) : nullptr;
        EXPECT_NE(nullptr, message) << definition;
        if (!message)
            return "no message in " + definition;
        EXPECT_EQ(Kb2::Label::WRAP_WORDWRAP, message->wrapStyle()) << definition;
        EXPECT_NE(nullptr, message->font()) << definition;
        if (besidePicture)
            message->setBoxWidth(DialogMedium::PICTURE_MESSAGE_WIDTH);
        message->setText(Kb2::UTF8String(shown));
        return wordAloneAtTheEnd(message);
    }

    LabelTest::TestResources* resources = nullptr;
    Kb2::DataManager* data = nullptr;
    Kb2::BasicProperties* texts = nullptr;
};

TEST_F(WrappedTextDataTest, TheJudgeFindsAWordAloneAtAParagraphsEnd)
{
    // The leaving question and the junk shop's note as they once read; a
    // text ending on two words; a trophy's award, whose name is a
    // paragraph of one word.
    EXPECT_NE("", inMessageBox("DIALOG_SMALL",
                               "If you leave now, this round's progress is lost. Only a story round keeps the finds "
                               "you have already picked up in it (hints, cameras, thermometers, cans and the photo).",
                               false));
    EXPECT_NE("", inMessageBox("DIALOG_MEDIUM",
                               "Some things belong together. Click each thing named on the board, and its partner, "
                               "to put the pairs on the list.",
                               false));
    EXPECT_EQ("", inMessageBox("DIALOG_MEDIUM",
                               "Some things belong together. Click each thing named on the board, and its partner, "
                               "to put both on the list.",
                               false));
    EXPECT_EQ("", inMessageBox("DIALOG_MEDIUM", "Speedy\n\nFinished a blitz round in under five minutes.", true));
}

TEST_F(WrappedTextDataTest, NoDescribedTextEndsWithAWordAlone)
{
    // Every wrapped label of the dialogs, made with its dialog, and of the
    // scenes, with the text its description gives it.
    int judged = 0;
    for (const SmartPtr<Kb2::AbstractProperty>& description : data->dialogs()->getChildren()) {
        const std::string definition = description->getName();
        SmartPtr<Kb2::GameNode> made = dialog(definition);
        ASSERT_TRUE(made) << definition;
        for (Kb2::Label* label : LabelTest::labelsBelow(made.get())) {
            if (label->wrapStyle() != Kb2::Label::WRAP_WORDWRAP || label->text().empty())
                continue;
            ++judged;
            EXPECT_NE(nullptr, label->font()) << definition << ": " << label->text().bytes();
            EXPECT_EQ("", wordAloneAtTheEnd(label)) << definition << ": " << label->text().bytes();
        }
    }
    for (const SmartPtr<Kb2::AbstractProperty>& scene : data->scenes()->getChildren()) {
        std::vector<const Kb2::PropertyNode*> described;
        collectLabels(scene.get(), described);
        for (const Kb2::PropertyNode* node : described) {
            if (Kb2::asString(node->getProperty("wrapstyle")) != "wordwrap")
                continue;
            SmartPtr<Kb2::Label> made = label(node);
            if (!made || made->text().empty())
                continue;
            ++judged;
            EXPECT_NE(nullptr, made->font()) << scene->getName() << ": " << made->text().bytes();
            EXPECT_EQ("", wordAloneAtTheEnd(made.get())) << scene->getName() << ": " << made->text().bytes();
        }
    }
    // The tutorials, the help's pages, the pause, the share question, the
    // trophy room's twelve notes.
    EXPECT_GE(judged, 25);
}

TEST_F(WrappedTextDataTest, NoTextTheGameGivesABoxEndsWithAWordAlone)
{
    // The message boxes' texts, each in the box the game opens for it, with
    // every count or time its "%" may stand for.
    const std::vector<std::string> silver = {"13", "14"}, bronze = {"10", "11", "12"},
                                   lost = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
                                   times = {"0:42", "4:05", "12:30", "59:59", "1:02:03"};
    struct Shown {
        const char* definition;
        std::string key;
        const std::vector<std::string>* percent;
        bool besidePicture;
    };
    std::vector<Shown> given = {
        {"DIALOG_SMALL", "EXIT_MESSAGE", nullptr, false},
        {"DIALOG_SMALL", "REMOVE_PLAYER", nullptr, false},
        {"DIALOG_SMALL", "PLAYER_EXISTS", nullptr, false},
        {"DIALOG_YESNO", "CTEXT_QUESTION_QUIT", nullptr, false},
        {"DIALOG_MEDIUM", "HOW_TO_PLAY_TUTORIAL_BODY", nullptr, false},
        {"DIALOG_MEDIUM", "HOW_TO_PLAY_BLITZ_TUTORIAL_BODY", nullptr, false},
        {"DIALOG_MEDIUM", "HOW_TO_PLAY_FEATHER_DUSTER", nullptr, true},
        {"DIALOG_MEDIUM", "HOW_TO_PLAY_KEEPSAKE_BUTTONS", nullptr, false},
        {"DIALOG_MEDIUM", "HOW_TO_PLAY_SCRAPBOOK", nullptr, false},
        {"DIALOG_MEDIUM", "BLITZ_MENU_TUTORIAL_BODY", nullptr, false},
        {"DIALOG_MEDIUM", "ENDOFENTIREGAME_REPLAYDIALOGTEXT", nullptr, false},
        {"DIALOG_MEDIUM", "BONUS_LOSE_BODY", nullptr, false},
        {"DIALOG_MEDIUM", "ROUND_WIN_GOLD_BODY", nullptr, true},
        {"DIALOG_MEDIUM", "ROUND_WIN_SILVER_BODY", &silver, true},
        {"DIALOG_MEDIUM", "ROUND_WIN_BRONZE_BODY", &bronze, true},
        {"DIALOG_MEDIUM", "ROUND_LOSE_BODY", &lost, false},
        {"DIALOG_MEDIUM", "ROUND_WIN_BLITZ_BODY", &times, false},
        {"DIALOG_MEDIUM", "ROUND_WIN_BLITZ_BEST_BODY", &times, false},
    };
    for (const char* bonus : {"13_1", "14_2", "15_3", "16_4"}) {
        given.push_back({"DIALOG_MEDIUM", std::string("BONUS_INSTRUCTIONS_") + bonus, nullptr, false});
        given.push_back({"DIALOG_MEDIUM", std::string("BONUS_WIN_BODY_") + bonus, nullptr, true});
    }
    for (const Shown& s : given) {
        const std::string written = text(s.key);
        const size_t percent = written.find('%');
        ASSERT_EQ(s.percent != nullptr, percent != std::string::npos) << s.key << ": " << written;
        for (const std::string& value : s.percent ? *s.percent : std::vector<std::string>{std::string()}) {
            const std::string shown = s.percent ? std::string(written).replace(percent, 1, value) : written;
            EXPECT_EQ("", inMessageBox(s.definition, shown, s.besidePicture)) << s.definition << " " << s.key;
        }
    }
    // A new trophy: its name, a blank line and what earned it, beside its
    // picture; in the trophy room, what earned it under the trophy.
    const Kb2::PropertyNode* room = Kb2::asNode(data->scenes()->getProperty("SCENE_TROPHY"));
    ASSERT_NE(nullptr, room);
    std::vector<const Kb2::PropertyNode*> roomLabels;
    collectLabels(room, roomLabels);
    const Kb2::PropertyNode* description = nullptr;
    for (const Kb2::PropertyNode* node : roomLabels)
        if (Kb2::asString(node->getProperty("name")) == "Label_Trophy_Description")
            description = node;
    ASSERT_NE(nullptr, description);
    for (int trophy = 0; trophy < 12; ++trophy) {
        const std::string number = std::to_string(trophy);
        EXPECT_EQ("", inMessageBox("DIALOG_MEDIUM",
                                   text("Trophy_Title_" + number) + "\n\n" + text("Trophy_Description_" + number), true))
            << "trophy " << trophy;
        SmartPtr<Kb2::Label> underTrophy = label(description);
        ASSERT_TRUE(underTrophy && underTrophy->font());
        underTrophy->setText(Kb2::UTF8String(text("Trophy_Description_" + number)));
        EXPECT_EQ("", wordAloneAtTheEnd(underTrophy.get())) << "trophy " << trophy;
    }

    // The world's best times' state, centred on the table's title picture
    // (a frame of its two) in its font, 50 pixels narrower.
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(PngTest::readPng(GAME_DATA + "blitz/global_local_title.png", pixels, width, height));
    Kb2::ResourceObject* tableFont = resources->getResource("FONT_CorvalisMColorable", "blitz");
    ASSERT_NE(nullptr, tableFont);
    for (const char* key : {"ONLINE_UPDATING", "ONLINE_ERROR"}) {
        SmartPtr<Kb2::Label> state(new Kb2::Label(static_cast<Kb2::Font*>(tableFont->payload()), 0.0f, 0.0f,
                                                  width / 2 - 50.0f, height - 3.0f, Kb2::Label::WRAP_WORDWRAP));
        state->setAlignment(Kb2::Label::ALIGN_CENTER);
        state->setText(Kb2::UTF8String(text(key)));
        EXPECT_EQ("", wordAloneAtTheEnd(state.get())) << key;
    }
}

} // namespace
