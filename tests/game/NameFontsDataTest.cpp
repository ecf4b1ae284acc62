// The fonts that show a name a player typed, as the game's data gives them:
// the name field, the main menu's greeting, the player list, the trophy
// room's plaque and the blitz best times. The field keeps only the letters
// its font has, so each of these fonts has its own glyph (no look-alike,
// no box) for every letter of Latin-1 and Latin Extended-A.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/UTF8String.h"
#include "engine/media/FontBitmap.h"
#include "tests/game/GameProgram.h"

namespace {

using Kb2::SmartPtr;
using Node = Kb2::PropertyNode;

SmartPtr<Kb2::PropertyStore> loadDataFile(const std::string& file)
{
    SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore(GAME_DATA + file));
    EXPECT_TRUE(store->load()) << file;
    return store;
}

// The node in the tree below `node` whose "name" (or, without one, id) is
// `name`.
const Node* find(const Node* node, const std::string& name)
{
    if (!node)
        return nullptr;
    const std::string own = node->getProperty("name") ? Kb2::asString(node->getProperty("name")) : "";
    if (own == name || (own.empty() && node->getName() == name))
        return node;
    for (const SmartPtr<Kb2::AbstractProperty>& child : node->getChildren()) {
        if (const Node* found = find(Kb2::asNode(child.get()), name))
            return found;
        if (const Kb2::PropertyVector* list = dynamic_cast<const Kb2::PropertyVector*>(child.get())) {
            for (int i = 0; i < list->size(); ++i) {
                if (const Node* found = find(Kb2::asNode(list->at(i).get()), name))
                    return found;
            }
        }
    }
    return nullptr;
}

// The description file of the font `id` in the resource section `section`,
// looked up in every resource file of the data ("" when none has it).
std::string fontFile(const std::string& section, const std::string& id)
{
    for (const auto& entry : std::filesystem::directory_iterator(GAME_DATA + "properties")) {
        const std::string file = entry.path().filename().string();
        if (file.find("resources") == std::string::npos || entry.path().extension() != ".xml")
            continue;
        SmartPtr<Kb2::PropertyStore> resources = loadDataFile("properties/" + file);
        const Kb2::PropertyVector* sections = resources->getVector("Sections");
        for (int i = 0; sections && i < sections->size(); ++i) {
            const Node* entries = Kb2::asNode(sections->at(i).get());
            if (!entries || Kb2::asString(entries->getProperty("name")) != section)
                continue;
            if (const Node* font = entries->getNode(id))
                return Kb2::asString(font->getProperty("file"));
        }
    }
    return std::string();
}

// The font file of a label's description: its own "font" and "section" or
// those of its set-up in `setups`.
std::string labelFontFile(const Node* label, const Node* setups)
{
    std::string font = Kb2::asString(label->getProperty("font"));
    std::string section = Kb2::asString(label->getProperty("section"));
    if (const Node* setup = setups ? setups->getNode(Kb2::asString(label->getProperty("setup"))) : nullptr) {
        font = font.empty() ? Kb2::asString(setup->getProperty("font")) : font;
        section = section.empty() ? Kb2::asString(setup->getProperty("section")) : section;
    }
    return fontFile(section, font);
}

} // namespace

TEST(NameFontsDataTest, EveryFontShowingANameHasEachLatinLetterOfItsOwn)
{
    SmartPtr<Kb2::PropertyStore> dialogs = loadDataFile("dialogs/gamedialogs.xml");
    SmartPtr<Kb2::PropertyStore> menus = loadDataFile("scenes/menus.xml");
    SmartPtr<Kb2::PropertyStore> texts = loadDataFile("properties/texts.xml");
    SmartPtr<Kb2::PropertyStore> trophy = loadDataFile("scenes/trophy.xml");
    const Node* dialogSetups = dialogs->getNode("setups");
    const Node* nameDialog = dialogs->getNode("dialogs")->getNode("DIALOG_NEWPLAYER");
    const Node* list = dialogs->getNode("dialogs")->getNode("DIALOG_PLAYERSELECT");
    ASSERT_TRUE(nameDialog && list);
    const Node* field = find(nameDialog, "INPUT_NAME");
    ASSERT_TRUE(field && field->getNode("label"));
    const Node* greeting = find(menus->getNode("scenes")->getNode("SCENE_SELECTION"), "LABEL_WELCOME");
    const Node* plaque = find(trophy->getNode("scenes")->getNode("SCENE_TROPHY"), "LABEL_Player_Name");
    ASSERT_TRUE(list->getNode("namelabel") && greeting && plaque);

    const struct {
        const char* place;
        std::string file;
    } places[] = {
        {"the name field", labelFontFile(field->getNode("label"), dialogSetups)},
        {"the player list", labelFontFile(list->getNode("namelabel"), dialogSetups)},
        {"the main menu's greeting", labelFontFile(greeting, texts->getNode("setups"))},
        {"the trophy room's plaque", labelFontFile(plaque, nullptr)},
        // The blitz best times' rows are made by the program in this font.
        {"the blitz best times", fontFile("blitz", "FONT_CorvalisMColorable")},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.place);
        ASSERT_FALSE(place.file.empty()) << "no font found";
        SmartPtr<Kb2::PropertyStore> description = loadDataFile(place.file);
        SmartPtr<Kb2::FontBitmap> font(new Kb2::FontBitmap(description->getNode("font")));
        std::string missing;
        for (int32_t c = 0xC0; c <= 0x17F; ++c) {
            const auto glyph = font->getChars().find(c);
            // A glyph of its own with a picture (the space-like U+0149 and
            // every other letter of the range have ink).
            if (glyph == font->getChars().end() || glyph->second.sw <= 0.0f || glyph->second.sh <= 0.0f)
                missing += Kb2::UTF8String::fromCodePoint(static_cast<uint32_t>(c));
        }
        EXPECT_TRUE(missing.empty()) << place.file << " lacks these letters: " << missing;
    }
}
