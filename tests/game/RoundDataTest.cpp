// The round data in data/: every story location's scene description, its
// items, their names and pictures, the round's shared resources, dialogs and
// texts, the manifest's lists, and the round scripts' answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/AbstractProperty.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyVector.h"
#include "engine/media/FontBitmap.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Label.h"
#include "engine/scene/Lua.h"
#include "engine/scene/LuaValue.h"
#include "engine/scene/ScriptBindingsAnimation.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/iSceneScriptHost.h"
#include "game/Vellumore5Main.h"
#include "tests/game/GameProgram.h"
#include "tests/support/PngPictures.h"
#include "tests/support/WorkingFolder.h"

using Kb2::SmartPtr;

namespace {

// Location n, counted from 1, is CODES[n - 1]: the code names the location's scene description and
// its resource section, while the location's number builds the "ITEMNAME_n_…", "n_LOCATION_NAME"
// and "Sound_Stinger_n" keys, so reordering the array pairs codes with the wrong numbers.
const char* const CODES[12] = {"LEM", "BIK", "ICE", "REC", "LOC", "NEW", "DRI", "DOR", "SUM", "CUR", "BAR", "CUB"};

// Reads a file under GAME_DATA. The manifest and resource files are read with attributesAsChildren
// set, so text() can see their attributes as children; the data manager's files are read without
// it. White space is kept as written, which matters for the texts whose drawn widths are measured
// below. A failed load is recorded with EXPECT, not ASSERT, so the test goes on and the store is
// returned anyway.
SmartPtr<Kb2::PropertyStore> load(const std::string& file, bool attributesAsChildren)
{
    SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
    store->attributesAsChildren = attributesAsChildren;
    store->condenseWhiteSpace = false;
    EXPECT_TRUE(store->loadFile(GAME_DATA + file)) << file;
    return store;
}

// Gives an empty string both for a null node and for a missing key, so callers compare against ""
// and a missing part shows up as a mismatch in the failure message. An empty value and an absent
// one look the same.
std::string text(const Kb2::PropertyNode* node, const char* key)
{
    return node && node->hasChild(key) ? Kb2::asString(node->getProperty(key)) : std::string();
}

// The manifest's file list of one command.
std::vector<std::string> manifestFiles(const std::string& command)
{
    // Re-reads the manifest on every call. Every command whose "name" matches adds its "files" in
    // order, so two matching commands give one joined list, and an unknown command gives an empty
    // one.
    std::vector<std::string> files;
    SmartPtr<Kb2::PropertyStore> manifest = load("properties/application.xml", true);
    for (const SmartPtr<Kb2::AbstractProperty>& entry : manifest->getVector("commands")->getElements()) {
        const Kb2::PropertyNode* node = Kb2::asNode(entry.get());
        if (text(node, "name") != command)
            continue;
        for (const SmartPtr<Kb2::AbstractProperty>& file : node->getVector("files")->getElements())
            files.push_back(text(Kb2::asNode(file.get()), "file"));
    }
    return files;
}

// Every resource section of the manifest's files: section -> name -> the
// resource's node.
struct Resources {
    // Section name first, then resource name, then the resource's node; its type name is the
    // resource kind ("Image", "Font", "Mask", "Sound", "Stream").
    std::map<std::string, std::map<std::string, SmartPtr<Kb2::PropertyNode>>> sections;

    // Walks the resource manager's files in manifest order. Within a section a later resource of
    // the same name overwrites the earlier entry, and across files a later section of the same
    // name replaces the whole section.
    Resources()
    {
        for (const std::string& file : manifestFiles("resourcemanager")) {
            SmartPtr<Kb2::PropertyStore> store = load(file, true);
            for (const SmartPtr<Kb2::AbstractProperty>& section : store->getVector("Sections")->getElements()) {
                const Kb2::PropertyNode* node = Kb2::asNode(section.get());
                auto& entries = sections[text(node, "name")];
                entries.clear();  // a later section of the same name replaces it
                for (const SmartPtr<Kb2::AbstractProperty>& child : node->getChildren()) {
                    // Only element children are resources; with attributes read as children, the
                    // section's own "name" and its other attributes are not nodes and are skipped.
                    if (child->getKind() == Kb2::AbstractProperty::KIND_NODE)
                        entries[child->getName()] = Kb2::asNode(child.get());
                }
            }
        }
    }

    // Empty when the resource exists with a file on disk; else what is wrong.
    std::string check(const std::string& name, const std::string& section, const char* kind) const
    {
        // Checks in order (section, name, kind, file) and reports the first problem only. A "Mask"
        // names its file under "alphamask", every other kind under "file"; for example
        // check("snake", "LEM", "Image") needs a node of type Image named snake in section LEM
        // whose "file" exists below GAME_DATA.
        auto found = sections.find(section);
        if (found == sections.end())
            return "no section " + section;
        auto entry = found->second.find(name);
        if (entry == found->second.end())
            return "no " + name + " in " + section;
        if (entry->second->getTypeName() != kind)
            return name + " is a " + entry->second->getTypeName() + ", not a " + kind;
        const std::string file = text(entry->second.get(), std::string(kind) == "Mask" ? "alphamask" : "file");
        if (!std::filesystem::exists(GAME_DATA + file))
            return name + ": missing file " + file;
        return std::string();
    }

    // The pixel size of an image resource's file (its PNG header), 0 x 0
    // when it cannot be read.
    std::pair<int, int> size(const std::string& name, const std::string& section) const
    {
        // Uses at(), so an unknown section or name throws std::out_of_range rather than giving 0 x
        // 0. The first 24 bytes of a PNG are the 8-byte signature, the IHDR chunk's length and
        // type, then its width and height as big-endian 32-bit values at offsets 16 and 20. The
        // signature is not checked, so a file of another format yields whatever bytes sit there.
        std::ifstream in(GAME_DATA + text(sections.at(section).at(name).get(), "file"), std::ios::binary);
        unsigned char header[24] = {};
        if (!in.read(reinterpret_cast<char*>(header), sizeof header))
            return {0, 0};
        // Assembles four bytes most significant first, as PNG stores its numbers.
        auto word = [&](int at) {
            return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3];
        };
        return {word(16), word(20)};
    }

    // A missing "columncount" counts as one frame. std::stoi throws on a value that is not a
    // number. Like size(), it throws for an unknown section or name.
    int columns(const std::string& name, const std::string& section) const
    {
        const std::string count = text(sections.at(section).at(name).get(), "columncount");
        return count.empty() ? 1 : std::stoi(count);
    }
};

// Every text of the data manager's files.
std::map<std::string, std::string> texts()
{
    // Only "String" children are texts. Files are read in manifest order and a later key
    // overwrites an earlier one in the map, which is why EachTextKeyIsDefinedOnce scans the raw
    // files instead.
    std::map<std::string, std::string> all;
    for (const std::string& file : manifestFiles("datamanager")) {
        SmartPtr<Kb2::PropertyStore> store = load(file, false);
        for (const SmartPtr<Kb2::AbstractProperty>& child : store->getChildren()) {
            if (child->getTypeName() == "String")
                all[child->getName()] = Kb2::asString(child.get());
        }
    }
    return all;
}

// The descriptions of one collection ("scenes", "dialogs") over the data
// manager's files.
std::map<std::string, SmartPtr<Kb2::PropertyNode>> descriptions(const char* collection)
{
    // Each file's collection node adds its children by name, and a later file's description of the
    // same name replaces an earlier one.
    std::map<std::string, SmartPtr<Kb2::PropertyNode>> all;
    for (const std::string& file : manifestFiles("datamanager")) {
        SmartPtr<Kb2::PropertyStore> store = load(file, false);
        const Kb2::PropertyNode* node = store->getNode(collection);
        for (const SmartPtr<Kb2::AbstractProperty>& child : node->getChildren())
            all[child->getName()] = Kb2::asNode(child.get());
    }
    return all;
}

// The nodes below a description, depth first, by their "name".
void collectNamed(const Kb2::AbstractProperty* property, std::map<std::string, const Kb2::PropertyNode*>& out)
{
    // Collects children first and recurses afterwards, so the walk is depth first in document
    // order. The first node met with a given "name" wins, and later nodes with that name are
    // ignored. Children of vectors are walked too; other kinds of property end the walk.
    std::vector<const Kb2::AbstractProperty*> children;
    if (property->getKind() == Kb2::AbstractProperty::KIND_NODE) {
        const Kb2::PropertyNode* node = Kb2::asNode(property);
        if (node->hasChild("name") && !out.count(text(node, "name")))
            out[text(node, "name")] = node;
        for (const SmartPtr<Kb2::AbstractProperty>& child : node->getChildren())
            children.push_back(child.get());
    } else if (property->getKind() == Kb2::AbstractProperty::KIND_VECTOR) {
        for (const SmartPtr<Kb2::AbstractProperty>& child :
             static_cast<const Kb2::PropertyVector*>(property)->getElements())
            children.push_back(child.get());
    }
    for (const Kb2::AbstractProperty* child : children)
        collectNamed(child, out);
}

} // namespace

// The round's data files have to be loaded by the right manager: texts, item names, scenes and
// dialogs by the data manager, resources and locations by the resource manager.
TEST(RoundDataTest, TheManifestListsTheRoundFiles)
{
    const std::vector<std::string> data = manifestFiles("datamanager");
    for (const char* file : {"properties/round_texts.xml", "properties/round_itemnames.xml", "scenes/rounds.xml",
                             "dialogs/rounddialogs.xml"})
        EXPECT_NE(std::find(data.begin(), data.end(), file), data.end()) << file;
    const std::vector<std::string> resources = manifestFiles("resourcemanager");
    for (const char* file : {"properties/round_resources.xml", "properties/round_locations.xml"})
        EXPECT_NE(std::find(resources.begin(), resources.end(), file), resources.end()) << file;
}

// Each location: its description, items in the play area with pictures
// that exist, at least 15 groups each with a name text of the form
// "name!plural@class", the special finds and the bars' parts.
TEST(RoundDataTest, EveryStoryLocationDescribesAPlayableRound)
{
    const Resources resources;
    const std::map<std::string, std::string> names = texts();
    const std::map<std::string, SmartPtr<Kb2::PropertyNode>> scenes = descriptions("scenes");
    // An ASSERT inside this loop returns from the whole test, so one missing scene also leaves the
    // later locations unchecked.
    for (int location = 1; location <= 12; ++location) {
        const std::string code = CODES[location - 1];
        SCOPED_TRACE(code);
        ASSERT_TRUE(scenes.count(code));
        const Kb2::PropertyNode* scene = scenes.at(code).get();
        EXPECT_EQ(scene->getTypeName(), "SceneGame");
        EXPECT_EQ(text(scene, "section"), code);
        // The background is looked up in the location's own section, whose name is its code.
        EXPECT_EQ(resources.check(text(scene, "background"), code, "Image"), "");
        const Kb2::PropertyVector* components = scene->getVector("scenecomponents");
        ASSERT_NE(components, nullptr);

        // Every node the round finds by name hangs directly in the
        // components, and every picture exists.
        std::map<std::string, const Kb2::PropertyNode*> direct;
        // Keyed by "name": an unnamed component lands under "" and a later duplicate name replaces
        // the earlier one.
        for (const SmartPtr<Kb2::AbstractProperty>& element : components->getElements()) {
            const Kb2::PropertyNode* node = Kb2::asNode(element.get());
            direct[text(node, "name")] = node;
            // Buttons are skipped here; the three bar buttons are checked below in the "scenegame"
            // section instead of their own.
            if (node->hasChild("image") && node->getTypeName() != "Button") {
                EXPECT_EQ(resources.check(text(node, "image"), text(node, "section"), "Image"), "")
                    << text(node, "name");
            }
        }
        // Counts distinct group ids rather than items, because several items can share one group
        // and so one name text.
        std::set<int> groups;
        int items = 0;
        // Counts item_0, item_1, … up to the first missing number; with item_0 to item_19 present,
        // items ends at 20.
        for (; direct.count("item_" + std::to_string(items)); ++items) {
            const Kb2::PropertyNode* item = direct["item_" + std::to_string(items)];
            EXPECT_EQ(item->getTypeName(), "FindableItem");
            EXPECT_EQ(text(item, "findableItemType"), "2");
            ASSERT_TRUE(item->hasChild("groupIDnum")) << text(item, "name");
            groups.insert(Kb2::asInt(item->getProperty("groupIDnum")));
        }
        for (const auto& named : direct) {
            // Catches a gap left by the counting loop: with item_0 to item_4 and item_6, items is
            // 5 and item_6 is reported. A suffix that is not a number makes std::stoi throw.
            if (named.first.rfind("item_", 0) == 0) {
                EXPECT_LT(std::stoi(named.first.substr(5)), items) << named.first << " after a gap";
            }
            // Only findable items, both the requested ones and the special finds, must stay
            // between the bars.
            if (named.second->getTypeName() != "FindableItem")
                continue;
            // Clicks above the top bar's edge or on the customers' counter
            // find nothing: every findable picture, scaled and turned about
            // its centre, lies between them.
            const Kb2::PropertyNode* findable = named.second;
            EXPECT_EQ(text(findable, "pivotpoint"), "center") << named.first;
            const float scale = findable->hasChild("scale") ? Kb2::asFloat(findable->getProperty("scale")) : 1.0f;
            const float turn = findable->hasChild("rotation") ? Kb2::asFloat(findable->getProperty("rotation")) : 0.0f;
            const std::pair<int, int> size = resources.size(text(findable, "image"), text(findable, "section"));
            ASSERT_GT(size.second, 0) << named.first;
            // This is half the vertical extent of the scaled picture turned by `turn` radians:
            // w·|sin| + h·|cos|, times scale / 2. For a 100 x 40 picture at scale 1 the reach is
            // 20 unturned and 50 at a quarter turn.
            const float reach = 0.5f * scale * (size.first * std::fabs(std::sin(turn)) + size.second * std::fabs(std::cos(turn)));
            // "y" plus half the unscaled picture's height gives the picture's centre. For y = 200
            // and a height of 40 the middle is 220, so an unturned picture spans 200 to 240,
            // inside the open limit 30 and the closed limit 529.
            const float middle = Kb2::asFloat(findable->getProperty("y")) + 0.5f * size.second;
            EXPECT_GT(middle - reach, 30.0f) << named.first;
            EXPECT_LE(middle + reach, 529.0f) << named.first;
            // A requested item is clicked on its silhouette: its clickable
            // area is a mask of its section.
            if (text(findable, "findableItemType") == "2") {
                // The mask is named after the picture with "_hit" added, and it must be a Mask of
                // the location's own section.
                EXPECT_EQ(text(findable, "hitmask"), text(findable, "image") + "_hit") << named.first;
                EXPECT_EQ(resources.check(text(findable, "hitmask"), code, "Mask"), "") << named.first;
            }
        }
        // A round needs at least 15 different groups to ask for, whatever the number of items.
        EXPECT_GE(groups.size(), 15u);
        for (int group : groups) {
            // For example group 7 of location 3 (CODES[2], "ICE") is "ITEMNAME_3_7".
            const std::string key = "ITEMNAME_" + std::to_string(location) + "_" + std::to_string(group);
            ASSERT_TRUE(names.count(key)) << key;
            const std::string& value = names.at(key);
            const std::size_t bang = value.find('!');
            const std::size_t at = value.find('@');
            // For "cup!cups@1": bang is 3, at is 8 and the size is 10. So the name is not empty,
            // the plural has at least one character, and exactly one character follows '@'. With
            // no '@', at is npos, and at + 2 wraps to 1, which never equals the size.
            EXPECT_TRUE(bang != std::string::npos && bang > 0 && at > bang + 1 && at + 2 == value.size()) << value;
            // The single character after '@' must be a digit from 0 to 4.
            EXPECT_TRUE(at != std::string::npos && value[at + 1] >= '0' && value[at + 1] <= '4') << value;
        }
        // The special finds are numbered from 1, unlike item_, which starts at 0; each has to
        // carry its own findableItemType.
        const struct {
            const char* prefix;
            int count;
            const char* type;
        } specials[] = {{"hint_", 4, "3"}, {"thermometer_", 2, "4"}, {"camera_", 2, "6"}, {"explodable_", 3, "7"}};
        for (const auto& kind : specials) {
            for (int n = 1; n <= kind.count; ++n) {
                const std::string name = kind.prefix + std::to_string(n);
                ASSERT_TRUE(direct.count(name)) << name;
                EXPECT_EQ(text(direct[name], "findableItemType"), kind.type) << name;
            }
        }
        // Each location has exactly one collectable, of type 8. Its picture is COLLECTABLE_<code>
        // in the "default" section, checked below.
        ASSERT_TRUE(direct.count("collectable"));
        EXPECT_EQ(text(direct["collectable"], "findableItemType"), "8");
        EXPECT_TRUE(direct.count("magnet"));
        for (const char* part : {"UIBAR", "LABEL_TIMER", "LABEL_NUM_HINTS"})
            EXPECT_TRUE(direct.count(part)) << part;
        // Each bar button sends its command by name, and its picture lives in the shared
        // "scenegame" section.
        const std::pair<const char*, const char*> buttons[] = {
            {"BUTTON_HINT", "DoHint"}, {"BUTTON_MOREHINTS", "DoMoreHints"}, {"BUTTON_MENU", "MENU"}};
        for (const auto& button : buttons) {
            ASSERT_TRUE(direct.count(button.first)) << button.first;
            EXPECT_EQ(text(direct[button.first], "command"), button.second);
            EXPECT_EQ(resources.check(text(direct[button.first], "image"), "scenegame", "Image"), "");
        }
        // The collectable's picture is shared across locations and keyed by code; the snake
        // picture is per location, in the location's own section.
        EXPECT_EQ(resources.check(std::string("COLLECTABLE_") + code, "default", "Image"), "");
        EXPECT_EQ(resources.check("snake", code, "Image"), "");
    }
}

TEST(RoundDataTest, TheRoundsSharedResourcesExist)
{
    const Resources resources;
    // A frames value of 0 means "no frame count to check", used for fonts and streams.
    struct Wanted {
        const char* name;
        const char* section;
        const char* kind;
        int frames;
    };
    const Wanted wanted[] = {
        {"UIBAR_lowtime", "scenegame", "Image", 1},
        {"UIBAR_Stars", "scenegame", "Image", 6},
        {"UIBAR_Blitz_itemcount_box", "scenegame", "Image", 1},
        {"iRequestBubble", "scenegame", "Image", 10},
        {"iCameraFlash", "scenegame", "Image", 1},
        {"UIBAR", "scenegame", "Image", 1},
        {"FONT_CorvalisBlackNumeric", "scenegame", "Font", 0},
        {"FontHud", "scenegame", "Font", 0},
        {"HINT_SPARKLE", "default", "Image", 2},
        {"FontRequest", "default", "Font", 0},
        {"button_play", "default", "Image", 4},
        {"BUTTON_ATTIC", "default", "Image", 4},
        {"BUTTON_REPLAY", "default", "Image", 4},
        {"COMPLETED_STAR_OVERLAY", "default", "Image", 1},
        {"Music_Game_Loop", "music", "Stream", 0},
        {"Music_Blitz_Loop", "music", "Stream", 0},
    };
    for (const Wanted& w : wanted) {
        EXPECT_EQ(resources.check(w.name, w.section, w.kind), "") << w.name;
        // Column counts are only read once check() has passed, because columns() uses at() and
        // would throw for a missing resource.
        if (w.frames > 0 && resources.check(w.name, w.section, w.kind).empty()) {
            EXPECT_GE(resources.columns(w.name, w.section), w.frames) << w.name;
        }
    }
    // Trophies are numbered from 0 to 11, while the stingers follow the locations, numbered from 1
    // to 12.
    for (int n = 0; n < 12; ++n)
        EXPECT_EQ(resources.check("iTrophy_" + std::to_string(n), "default", "Image"), "");
    for (int location = 1; location <= 12; ++location)
        EXPECT_EQ(resources.check("Sound_Stinger_" + std::to_string(location), "music", "Stream"), "");
    for (const char* sound :
         {"SFX_UI_cursor_neg", "SFX_UI_clock_10seconds", "SFX_UI_clock_expire", "SFX_UI_lose_hint", "SFX_item_1_9",
          "SFX_item_10_14", "SFX_item_15", "SFX_item_glide", "SFX_item_accepted", "SFX_item_cash",
          "SFX_customer_appears", "SFX_gold_burst", "SFX_silver_burst", "SFX_plain_burst", "SFX_UI_get_hint",
          "SFX_UI_button_hint", "SFX_get_thermometer", "SFX_camera_flash", "SFX_can_o_snakes", "SFX_instant_photo",
          "SFX_get_trophy", "SFX_level_complete_15", "SFX_level_complete_10", "SFX_level_fail"})
        EXPECT_EQ(resources.check(sound, "scenegame", "Sound"), "") << sound;
}

TEST(RoundDataTest, TheHubsFontsAndSoundsAreInTheSectionsItAsks)
{
    // The attic's and the scrapbook's fonts are looked up in the attic's
    // section; the trophy room plays the round's trophy sound.
    const Resources resources;
    // Each entry's section is where the hub code looks it up, which can differ from the scene that
    // draws it, as with the trophy sound in "scenegame".
    const struct {
        const char* name;
        const char* section;
        const char* kind;
    } wanted[] = {
        {"ATTIC_TITLE_FONT", "sceneattic", "Font"},
        {"ATTIC_ROUND_FONT", "sceneattic", "Font"},
        {"TITLE_FONT", "sceneattic", "Font"},
        {"LOCK", "sceneattic", "Image"},
        {"SOUND_TITLE_ARROW_SPARKLE", "sceneattic", "Sound"},
        {"SFX_get_trophy", "scenegame", "Sound"},
    };
    for (const auto& w : wanted)
        EXPECT_EQ(resources.check(w.name, w.section, w.kind), "") << w.name;
}

TEST(RoundDataTest, TheRoundAndBonusButtonsCarryTheirOwnWords)
{
    // The result and instruction dialogs' buttons show these pictures and
    // no caption: each of the four frames (normal, hovered, pressed,
    // disabled) carries its word in dark ink right of the icon, where the
    // plain dialog button has none, and no two pictures carry the same ink.
    auto ink = [](const std::string& file) {
        // A button strip must be 720 pixels wide, four frames of 180. If it is any other width,
        // nothing is counted: every frame reads 0 and the ink check below reports the file.
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        EXPECT_TRUE(PngTest::readPng(KB2_SOURCE_DIR "/data/" + file, pixels, width, height)) << file;
        std::vector<int> perFrame(4, 0);
        std::vector<bool> mask;
        // Looks in a 127 x 36 box of each frame, x from 45 to 171 and y from 10 to 45, the place
        // right of the icon where the word sits.
        for (int frame = 0; frame < 4 && width == 720; ++frame)
            for (int y = 10; y < 46 && y < height; ++y)
                for (int x = 45; x < 172; ++x) {
                    const uint32_t c = pixels[static_cast<size_t>(y) * width + frame * 180 + x];
                    // A pixel counts as ink when it is mostly opaque and dark in all three
                    // channels, with alpha in the top byte and red, green and blue below it.
                    const bool dark = (c >> 24) > 100 && ((c >> 16) & 0xFF) < 150 && ((c >> 8) & 0xFF) < 130 &&
                                      (c & 0xFF) < 110;
                    perFrame[frame] += dark ? 1 : 0;
                    // Only frame 0's ink is kept as a mask: two files with the same word would
                    // give equal masks.
                    if (frame == 0)
                        mask.push_back(dark);
                }
        return std::make_pair(perFrame, mask);
    };
    // The plain dialog button may have a few stray dark pixels, under 20 per frame, but no word.
    for (int count : ink("images/dialog_button.png").first)
        EXPECT_LT(count, 20) << "the plain button";
    std::vector<std::vector<bool>> masks;
    for (const char* file : {"rounds/dialogs/button_play.png", "rounds/dialogs/BUTTON_ATTIC.png",
                             "rounds/dialogs/BUTTON_REPLAY.png"}) {
        const auto found = ink(file);
        for (int frame = 0; frame < 4; ++frame)
            EXPECT_GT(found.first[frame], 150) << file << " frame " << frame;
        for (const std::vector<bool>& other : masks)
            EXPECT_NE(other, found.second) << file;
        masks.push_back(found.second);
    }
    // Nothing gives them a caption any more.
    const std::map<std::string, std::string> all = texts();
    // Any of these keys still present would put a caption over the word already in the picture.
    for (const char* key : {"CAPTION_button_play", "CAPTION_BUTTON_ATTIC", "CAPTION_BUTTON_REPLAY",
                            "BONUS_BUTTON_PLAY", "BONUS_BUTTON_ATTIC", "BONUS_BUTTON_REPLAY"})
        EXPECT_EQ(all.end(), all.find(key)) << key;
}

TEST(RoundDataTest, TheAtticsTitlesFitTheConsolesParchment)
{
    // Each location's name and each round's title, in the attic's fonts, fit
    // the 360 pixels of the console's parchment; 200 would cut some.
    const std::map<std::string, std::string> all = texts();
    const struct {
        const char* font;
        bool rounds;
    } titles[] = {{"fonts/button20.xml", false}, {"fonts/text17.xml", true}};
    float widest = 0.0f;
    for (const auto& t : titles) {
        SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore(GAME_DATA + t.font));
        ASSERT_TRUE(store->load()) << t.font;
        SmartPtr<Kb2::FontBitmap> font(new Kb2::FontBitmap(store->getNode("font")));
        for (int location = 1; location <= 12; ++location) {
            for (int round = 1; round <= (t.rounds ? 5 : 1); ++round) {
                // Keys look like "3_LOCATION_NAME" or "3_2_TRAILER", for location 3 and round 2.
                const std::string key = std::to_string(location) +
                                        (t.rounds ? "_" + std::to_string(round) + "_TRAILER" : "_LOCATION_NAME");
                const auto found = all.find(key);
                ASSERT_NE(all.end(), found) << key;
                const float width =
                    font->measure(Kb2::UTF8String(found->second), 0.0f, Kb2::Font::MEASURE_RIGHT, 0, -1);
                EXPECT_LE(width, 360.0f) << key << ": " << found->second;
                widest = std::max(widest, width);
            }
        }
    }
    // At least one title is wider than 200 pixels, so a narrower parchment really would cut it and
    // the 360 limit is the one that matters.
    EXPECT_GT(widest, 200.0f);
}

namespace {

// A line of the title card laid out as the card lays it out: the font
// "FontGeom" (fonts/button20.xml) in a centred label wrapped to the card's
// 600 pixels (the window's width less 200), held by its middle.
std::vector<std::pair<std::string, float>> titleCardLines(Kb2::Font* font, const std::string& text)
{
    // Placed at 400, 300 with a wrap width of 600 and height 0; anchor kind 4 is the card's, used
    // as is.
    SmartPtr<Kb2::Label> label(new Kb2::Label(font, 400, 300, 600, 0, Kb2::Label::WRAP_WORDWRAP));
    label->setAlignment(Kb2::Label::ALIGN_CENTER);
    label->setAnchorPointKind(4);
    label->setText(Kb2::UTF8String(text));
    // lines() is only filled once the layout has been updated.
    label->updateLayout();
    std::vector<std::pair<std::string, float>> lines;
    // Each line is kept as its bytes and its drawn width in pixels.
    for (int32_t i = 0; i < label->lines().size(); ++i)
        lines.emplace_back(label->lines()[i].text.bytes(), label->lines()[i].width);
    return lines;
}

// What a reader sees amiss in a card's laid-out line, empty when nothing:
// more than two lines, a line wider than the card, two lines where the
// shorter is less than two thirds of the longer in drawn width, a last
// line of one word, or a first line that ends on an article.
std::string unevenness(const std::vector<std::pair<std::string, float>>& lines)
{
    // Every line with its width is gathered first, so each verdict names the whole layout.
    std::string all;
    for (const auto& line : lines)
        all += " \"" + line.first + "\" (" + std::to_string(static_cast<int>(line.second)) + " px)";
    // No lines (an empty text) and more than two lines are both rejected and reported by count.
    if (lines.empty() || lines.size() > 2)
        return std::to_string(lines.size()) + " lines:" + all;
    for (const auto& line : lines) {
        if (line.second > 600.0f)
            return "wider than the card:" + all;
    }
    // A single line that fits is always even.
    if (lines.size() == 1)
        return std::string();
    const float shorter = std::min(lines[0].second, lines[1].second);
    const float longer = std::max(lines[0].second, lines[1].second);
    // For lines of 450 and 280 pixels, 840 < 900 makes them uneven; 450 and 310 give 930, which
    // passes.
    if (shorter * 3.0f < longer * 2.0f)
        return "uneven:" + all;
    // The second line is one word when it holds no space.
    if (lines[1].first.find(' ') == std::string::npos)
        return "one word on the last line:" + all;
    const std::string& first = lines[0].first;
    const size_t space = first.find_last_of(' ');
    // With no space in the first line, the whole line is its last word.
    const std::string last = first.substr(space == std::string::npos ? 0 : space + 1);
    // The match is exact and case sensitive: "a" and "A" are caught, but "THE" is not.
    for (const char* article : {"a", "A", "an", "An", "the", "The"}) {
        if (last == article)
            return "the first line ends on \"" + last + "\":" + all;
    }
    return std::string();
}

} // namespace

TEST(RoundDataTest, TheTitleCardsLinesBreakEvenly)
{
    // Every story round's card has its story line (location code, round,
    // "_Story"), and no other key of that form is left over; each of them
    // and the blitz and bonus rounds' lines reads as one line, or as two
    // even ones, in the card's font and width.
    SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore(GAME_DATA + "fonts/button20.xml"));
    // The card's font; the titles and judged lines below are all measured in it.
    ASSERT_TRUE(store->load());
    SmartPtr<Kb2::FontBitmap> font(new Kb2::FontBitmap(store->getNode("font")));

    // The judge itself: lines the card once showed, and the simplest faults.
    const struct {
        const char* text;
        bool even;
    } judged[] = {
        {"Old records, new fans: find each collector the record they are after.", false},
        {"A flat tyre, a squeaky bell and a long queue: the bicycle shop needs you.", false},
        {"Solve the puzzle on the board before the clock runs out to win a prize.", false},
        {"A flat tyre, a squeaky bell and a long queue at the door: grab the pump, the bicycle shop needs you.", false},
        {"Serve every customer as fast as you can!", true},
        {"The first customers of the summer are thirsty: squeeze the lemons, fill the pitcher and pour!", true},
        {"The first customers of the summer are thirsty: squeeze the lemons, fill the pitcher and pour, please!",
         false},
        {"The first customers of the summer are thirsty, so squeeze the lemons, fill the pitcher, pour the "
         "lemonade and serve them one after the other!",
         false},
    };
    // Lines the judge must accept or reject as listed; a change to the font or to unevenness()
    // that turns any verdict shows up here first.
    for (const auto& j : judged)
        EXPECT_EQ(j.even, unevenness(titleCardLines(font.get(), j.text)).empty()) << j.text;

    const std::map<std::string, std::string> all = texts();
    std::set<std::string> stories;
    // Twelve codes times five rounds give the sixty keys, like "LEM_1_Story". ADD_FAILURE keeps
    // the loop going so every missing key is listed.
    for (const char* code : CODES) {
        for (int round = 1; round <= 5; ++round) {
            const std::string key = std::string(code) + "_" + std::to_string(round) + "_Story";
            stories.insert(key);
            const auto found = all.find(key);
            if (found == all.end())
                ADD_FAILURE() << key << ": the round's card has no story line";
            else
                EXPECT_EQ("", unevenness(titleCardLines(font.get(), found->second))) << key;
        }
    }
    // The set is used here to report leftovers. A key such as "LEM_6_Story" ends in "_Story" but
    // belongs to no round; the size test needs at least one character before the suffix.
    for (const auto& text : all) {
        const std::string& key = text.first;
        if (key.size() > 6 && key.compare(key.size() - 6, 6, "_Story") == 0) {
            EXPECT_TRUE(stories.count(key)) << key << " is no story round's";
        }
    }
    // The blitz and bonus cards are judged by the same rules as the story cards.
    for (const char* key : {"Blitz_Transition", "Bonus_Transition"}) {
        const auto found = all.find(key);
        ASSERT_NE(all.end(), found) << key;
        EXPECT_EQ("", unevenness(titleCardLines(font.get(), found->second))) << key;
    }
}

TEST(RoundDataTest, EachTextKeyIsDefinedOnce)
{
    // The data manager's files are read into one text table, where a second
    // definition of a key, in the same file or a later one, quietly replaces
    // the first: each key of the table is written once over all the files.
    const std::map<std::string, std::string> all = texts();
    // The table keeps only the last definition of a key, so duplicates are counted from the raw
    // text of each file, file by file.
    std::map<std::string, std::vector<std::string>> definedIn;
    const std::string opening = "<String id=\"";
    for (const std::string& file : manifestFiles("datamanager")) {
        std::ifstream in(GAME_DATA + file, std::ios::binary);
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Only the literal spelling `<String id="` is found, and searching from at + 1 finds every
        // occurrence. A key written twice in one file is listed twice under that file.
        for (size_t at = source.find(opening); at != std::string::npos; at = source.find(opening, at + 1)) {
            const size_t start = at + opening.size();
            // With no closing quote, find gives npos and the key runs to the end of the file.
            const std::string key = source.substr(start, source.find('"', start) - start);
            // Ids that are not in the table are not counted.
            if (all.count(key))
                definedIn[key].push_back(file);
        }
    }
    // Equal sizes mean every key of the table was found in the raw files at least once.
    EXPECT_EQ(all.size(), definedIn.size());
    for (const auto& key : definedIn) {
        if (key.second.size() > 1) {
            std::string files;
            for (const std::string& file : key.second)
                files += " " + file;
            ADD_FAILURE() << key.first << " is defined " << key.second.size() << " times:" << files;
        }
    }
}

TEST(RoundDataTest, TheRoundsDialogsAndTextsExist)
{
    const std::map<std::string, SmartPtr<Kb2::PropertyNode>> dialogs = descriptions("dialogs");
    for (const char* name : {"DIALOG_MEDIUM", "DIALOG_MEDIUM_HINTS", "DIALOG_MEDIUM_THERM", "DIALOG_MEDIUM_CAMERA",
                             "DIALOG_MEDIUM_CANSPHOTOS"}) {
        // Any dialog missing here stops the test.
        ASSERT_TRUE(dialogs.count(name)) << name;
        auto found = dialogs.find(name);
        EXPECT_EQ(found->second->getTypeName(), "DialogMedium") << name;
        std::map<std::string, const Kb2::PropertyNode*> parts;
        // Parts may be nested at any depth in the dialog description; collectNamed finds them by
        // name.
        collectNamed(found->second.get(), parts);
        for (const char* part : {"HEADER", "MESSAGE", "BUTTON_CENTER", "BUTTONHOLDER_CENTER"})
            EXPECT_TRUE(parts.count(part)) << name << " " << part;
    }

    const std::map<std::string, std::string> all = texts();
    std::vector<std::string> keys = {"HOW_TO_PLAY_HEADER", "HOW_TO_PLAY_TUTORIAL_BODY",
                                     "HOW_TO_PLAY_BLITZ_TUTORIAL_BODY", "New_Trophy_Header"};
    // Each result needs both a header and a body, like "ROUND_WIN_GOLD_HEADER" and
    // "ROUND_WIN_GOLD_BODY".
    for (const char* result : {"GOLD", "SILVER", "BRONZE", "BLITZ_BEST", "BLITZ"}) {
        keys.push_back(std::string("ROUND_WIN_") + result + "_HEADER");
        keys.push_back(std::string("ROUND_WIN_") + result + "_BODY");
    }
    keys.push_back("ROUND_LOSE_HEADER");
    keys.push_back("ROUND_LOSE_BODY");
    // Trophy texts are numbered from 0 to 11, like the iTrophy_ pictures.
    for (int n = 0; n < 12; ++n) {
        keys.push_back("Trophy_Title_" + std::to_string(n));
        keys.push_back("Trophy_Description_" + std::to_string(n));
    }
    for (const std::string& key : keys) {
        auto found = all.find(key);
        // The key must be present and its text not empty.
        EXPECT_TRUE(found != all.end() && !found->second.empty()) << key;
    }
    // The counts of served customers go where the "%" stands.
    for (const char* key : {"ROUND_WIN_SILVER_BODY", "ROUND_WIN_BRONZE_BODY", "ROUND_LOSE_BODY"})
        EXPECT_NE(all.at(key).find('%'), std::string::npos) << key;
}

namespace {

// A sprite that keeps the commands sent to it with their arguments.
struct Listener : Kb2::Sprite {
    // A sprite with no picture, so its position is its centre.
    Listener() : Kb2::Sprite(0.0f, 0.0f, static_cast<Kb2::Image*>(nullptr)) {}
    void onCommand(const std::string& command, Kb2::BaseObject* argument) override
    {
        // Keeps the argument pointer as received without owning it; it is only compared with the
        // sprites that were sent.
        received.push_back({command, argument});
    }
    std::vector<std::pair<std::string, Kb2::BaseObject*>> received;
};

class RoundScriptTest : public ::testing::Test {
protected:
    // cwd is the first member, so the working folder is GAME_DATA before any setup and is restored
    // only after the destructor body. The animation tree and bindings are set up before Lua, the
    // application runs its start scripts after that, and only then is the listener published to
    // the scripts as the global "scene".
    RoundScriptTest() : cwd(GAME_DATA)
    {
        Kb2::AnimTree::createInstance();
        Kb2::ScriptBindingsAnimation::reset();
        Kb2::Lua::createInstance();
        application = new Vellumore5Main();
        application->runStartScripts();
        root = new Kb2::GameNode(std::string("root"));
        scene = add(new Listener(), 0, 0);
        Kb2::iSceneScriptHost::installed()->setGlobalNode("scene", scene);
    }
    // Tear-down runs in reverse order: the root and the application are let go while Lua and the
    // animation tree still exist, and the singletons are released last.
    ~RoundScriptTest() override
    {
        root = nullptr;
        application = nullptr;
        Kb2::Lua::releaseInstance();
        Kb2::ScriptBindingsAnimation::reset();
        Kb2::AnimTree::releaseInstance();
    }

    // Positions the sprite and hangs it under root, returning it with its own type so tests can
    // read what it received.
    template <class T> T* add(T* sprite, float x, float y)
    {
        sprite->setPosition(x, y);
        Kb2::GameNode::addChild(sprite, root.get());
        return sprite;
    }

    // Calls a global Lua function by name, with the vector's values as its arguments in order.
    Kb2::LuaResult call(const char* name, std::vector<Kb2::LuaValue> arguments)
    {
        return Kb2::Lua::getInstance()->call(name, arguments.data(), static_cast<int32_t>(arguments.size()));
    }

    // Runs the animations for the time in frames of 20 ms.
    void run(int ms)
    {
        // Steps in whole 20 ms frames and rounds up: run(410) runs 21 frames, 420 ms. Purging
        // after each tick drops the animations that have ended.
        for (int t = 0; t < ms; t += 20) {
            Kb2::AnimTree::tick(Kb2::AnimTree::getInstance(), 20);
            Kb2::AnimTree::purge(Kb2::AnimTree::getInstance());
        }
    }

    TestSupport::WorkingFolder cwd;
    SmartPtr<Vellumore5Main> application;
    SmartPtr<Kb2::GameNode> root;
    Listener* scene;
};

} // namespace

// Each animation the round waits for ends with its answer, carrying the
// animated sprite; the found item ends up inside the bubble.
TEST_F(RoundScriptTest, TheAnimationsAnswerTheRound)
{
    // The item starts away from the bubble, so its flight is visible in its position.
    Kb2::Sprite* item = add(new Kb2::Sprite(0.0f, 0.0f, static_cast<Kb2::Image*>(nullptr)), 300, 200);
    Listener* bubble = add(new Listener(), 163, 528);
    call("animateFoundItem", {Kb2::LuaValue(item), Kb2::LuaValue(bubble), Kb2::LuaValue(false)});
    run(400);
    EXPECT_TRUE(scene->received.empty());  // still flying
    // After a total of 1000 ms the flight has ended and exactly one answer has come back.
    run(600);
    ASSERT_EQ(scene->received.size(), 1u);
    EXPECT_EQ(scene->received[0].first, "animateFoundItemDone");
    EXPECT_EQ(scene->received[0].second, item);
    EXPECT_NEAR(item->x(), 163.0f, 1.0f);  // the bubble's centre (a picture without size)
    EXPECT_NEAR(item->y(), 528.0f, 1.0f);

    scene->received.clear();
    // The number passed in comes back as the answer's suffix.
    call("animateStar", {Kb2::LuaValue(bubble), Kb2::LuaValue(12)});
    run(1000);
    ASSERT_EQ(scene->received.size(), 1u);
    EXPECT_EQ(scene->received[0].first, "animateStarDone_12");

    scene->received.clear();
    Kb2::Sprite* hint = add(new Kb2::Sprite(0.0f, 0.0f, static_cast<Kb2::Image*>(nullptr)), 500, 300);
    call("animateFoundHint", {Kb2::LuaValue(hint)});
    run(1200);
    ASSERT_EQ(scene->received.size(), 1u);
    EXPECT_EQ(scene->received[0].first, "animateFoundHintDone");
    EXPECT_EQ(scene->received[0].second, hint);

    // This answer goes to the bubble, not the scene, so only the bubble's list is checked.
    Kb2::Sprite* copy = add(new Kb2::Sprite(0.0f, 0.0f, static_cast<Kb2::Image*>(nullptr)), 500, 300);
    call("animateThermToBubble", {Kb2::LuaValue(copy), Kb2::LuaValue(bubble)});
    run(1000);
    ASSERT_EQ(bubble->received.size(), 1u);
    EXPECT_EQ(bubble->received[0].first, "setThermModeTrue");

    scene->received.clear();
    Kb2::Sprite* picture = add(new Kb2::Sprite(0.0f, 0.0f, static_cast<Kb2::Image*>(nullptr)), 200, 200);
    // The black cover is a child of the picture, not of root, so only the picture is moved.
    Kb2::Sprite* black = new Kb2::Sprite(0.0f, 0.0f, static_cast<Kb2::Image*>(nullptr));
    Kb2::GameNode::addChild(black, picture);
    call("animatePictureFrame", {Kb2::LuaValue(picture), Kb2::LuaValue(black)});
    run(5000);
    ASSERT_EQ(scene->received.size(), 1u);
    EXPECT_EQ(scene->received[0].first, "animatePictureFrameDone");
    // After 5000 ms the cover has faded out completely.
    EXPECT_FLOAT_EQ(black->alpha(), 0.0f);  // the photo developed

    // The can needs no answer: it goes by itself.
    Kb2::Sprite* can = add(new Kb2::Sprite(0.0f, 0.0f, static_cast<Kb2::Image*>(nullptr)), 100, 300);
    // The ambient animation is started for one location before the can is sent.
    call("animateAmbient", {Kb2::LuaValue("LEM")});
    call("animateCanOSnakes", {Kb2::LuaValue(can)});
    run(3000);
    // Without any answer sent back, the can has marked itself obsolete within 3000 ms.
    EXPECT_TRUE(can->isObsolete());
}
