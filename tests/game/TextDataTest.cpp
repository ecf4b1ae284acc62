// The game's texts and the pictures they describe, read straight from the
// XML files in data/: a text key defined in two places silently takes the
// later file's text, so every key must be defined once; the trophy room and
// the award dialog must show the same twelve trophies.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <map>
#include <string>
#include <vector>

#include "tests/game/GameProgram.h"

namespace {

std::string attribute(const TiXmlElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return value ? value : "";
}

// The text of a description's value element: <String id="name">text</String>.
std::string value(const TiXmlElement* node, const std::string& id)
{
    for (const TiXmlElement* child = node->FirstChildElement(); child; child = child->NextSiblingElement())
        if (attribute(child, "id") == id)
            return child->GetText() ? child->GetText() : "";
    return "";
}

// The files one command of the manifest lists.
std::vector<std::string> filesListedBy(const std::string& command)
{
    std::vector<std::string> files;
    TiXmlDocument manifest;
    EXPECT_TRUE(manifest.LoadFile((GAME_DATA + "properties/application.xml").c_str()));
    const TiXmlElement* commands = manifest.RootElement()->FirstChildElement("Vector");
    for (const TiXmlElement* c = commands->FirstChildElement("command"); c; c = c->NextSiblingElement("command")) {
        if (attribute(c, "name") != command)
            continue;
        const TiXmlElement* list = c->FirstChildElement("Vector");
        for (const TiXmlElement* entry = list ? list->FirstChildElement("entry") : nullptr; entry;
             entry = entry->NextSiblingElement("entry"))
            files.push_back(attribute(entry, "file"));
    }
    return files;
}

// Calls visit(element) for every element below the root, depth first.
template <class Visit>
void walk(const TiXmlElement* element, Visit visit)
{
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        visit(child);
        walk(child, visit);
    }
}

} // namespace

TEST(TextDataTest, EveryTextKeyIsDefinedOnce)
{
    // key -> every file (once per definition) that defines it.
    std::map<std::string, std::vector<std::string>> definitions;
    const std::vector<std::string> files = filesListedBy("datamanager");
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        TiXmlDocument document;
        ASSERT_TRUE(document.LoadFile((GAME_DATA + file).c_str())) << file << ": " << document.ErrorDesc();
        for (const TiXmlElement* text = document.RootElement()->FirstChildElement("String"); text;
             text = text->NextSiblingElement("String"))
            definitions[attribute(text, "id")].push_back(file);
    }
    EXPECT_GT(definitions.size(), 100u) << "the game's texts were not found";
    for (const auto& [key, where] : definitions) {
        if (where.size() == 1)
            continue;
        std::string list;
        for (const std::string& file : where)
            list += " " + file;
        ADD_FAILURE() << key << " is defined " << where.size() << " times:" << list;
    }
}

TEST(TextDataTest, EveryResourceIsDefinedOnceInItsSection)
{
    // A resource defined twice in a section silently takes the later
    // definition. (section, id) -> every file (once per definition).
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> definitions;
    const std::vector<std::string> files = filesListedBy("resourcemanager");
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        TiXmlDocument document;
        ASSERT_TRUE(document.LoadFile((GAME_DATA + file).c_str())) << file << ": " << document.ErrorDesc();
        walk(document.RootElement(), [&](const TiXmlElement* e) {
            const TiXmlElement* parent = e->Parent() ? e->Parent()->ToElement() : nullptr;
            if (parent && std::string(parent->Value()) == "Section" && !attribute(e, "id").empty())
                definitions[{attribute(parent, "name"), attribute(e, "id")}].push_back(file + ":" +
                                                                                   std::to_string(e->Row()));
        });
    }
    EXPECT_GT(definitions.size(), 100u) << "the game's resources were not found";
    for (const auto& [key, where] : definitions) {
        if (where.size() == 1)
            continue;
        std::string list;
        for (const std::string& place : where)
            list += " " + place;
        ADD_FAILURE() << key.second << " in section " << key.first << " is defined " << where.size()
                      << " times:" << list;
    }
}

TEST(TextDataTest, TheTrophyRoomShowsTheTrophiesTheAwardDialogShows)
{
    // Every image resource: section -> id -> file.
    std::map<std::string, std::map<std::string, std::string>> images;
    for (const std::string& file : filesListedBy("resourcemanager")) {
        TiXmlDocument document;
        ASSERT_TRUE(document.LoadFile((GAME_DATA + file).c_str())) << file;
        walk(document.RootElement(), [&](const TiXmlElement* e) {
            if (std::string(e->Value()) == "Image" && e->Parent()->ToElement() &&
                std::string(e->Parent()->Value()) == "Section")
                images[attribute(e->Parent()->ToElement(), "name")][attribute(e, "id")] = attribute(e, "file");
        });
    }
    std::map<std::string, std::string> texts;
    for (const std::string& file : filesListedBy("datamanager")) {
        TiXmlDocument document;
        ASSERT_TRUE(document.LoadFile((GAME_DATA + file).c_str())) << file;
        for (const TiXmlElement* text = document.RootElement()->FirstChildElement("String"); text;
             text = text->NextSiblingElement("String"))
            texts[attribute(text, "id")] = text->GetText() ? text->GetText() : "";
    }

    // The room's trophies: name -> the file of the picture it shows.
    std::map<std::string, std::string> shown;
    TiXmlDocument room;
    ASSERT_TRUE(room.LoadFile((GAME_DATA + "scenes/trophy.xml").c_str()));
    walk(room.RootElement(), [&](const TiXmlElement* e) {
        if (std::string(e->Value()) == "SpriteTrophy")
            shown[value(e, "name")] = images[value(e, "section")][value(e, "image")];
    });

    for (int n = 0; n < 12; ++n) {
        const std::string number = std::to_string(n);
        const std::string awarded = images["default"]["iTrophy_" + number];
        EXPECT_FALSE(awarded.empty()) << "no award picture for trophy " << n;
        EXPECT_EQ(awarded, shown["Trophy_" + number]) << "trophy " << n << " looks different in the room";
        for (const char* key : {"Trophy_Title_", "Trophy_Description_", "Trophy_Unearned_"})
            EXPECT_FALSE(texts[key + number].empty()) << key << n;
    }
}
