/*
 * Tests ResourceObject through TestResource objects that make builds from a property node with
 * optional file and archive properties. One table maps archive texts to load flags, and another
 * maps status codes to their texts. A third test takes one resource through a load, a failed load
 * and an unload, checking its normalised file name, status line, description and status code, and
 * it ends with how sameFile compares names.
 */
#include <gtest/gtest.h>

#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyValue.h"
#include "engine/media/ResourceObject.h"
#include "tests/engine/media/MediaTestSupport.h"

using MediaTest::TestResource;

namespace {

Kb2::SmartPtr<TestResource> make(const char* file, const char* archive)
{
    Kb2::SmartPtr<Kb2::PropertyNode> node(new Kb2::PropertyNode("r", "TestResource"));
    // A null argument leaves the property out, so the "missing" cases test the default for an
    // absent property.
    if (file)
        node->setProperty(new Kb2::PropertyValue("file", std::string(file), true));
    if (archive)
        node->setProperty(new Kb2::PropertyValue("archive", std::string(archive), true));
    return Kb2::SmartPtr<TestResource>(new TestResource(node.get()));
}

TEST(ResourceObject, ArchiveTextsGiveTheirLoadFlags)
{
    // Matching is case-sensitive: "Zip" and "ZIP" fall back to 1, the same as an empty or absent
    // text, and "encryptzip" gives 6, the sum of zip's 2 and encryptfile's 4.
    const struct {
        const char* text;
        int32_t flags;
    } cases[] = {{"file", 0}, {"zip", 2}, {"encryptfile", 4}, {"encryptzip", 6},
                 {"Zip", 1},  {"ZIP", 1}, {"", 1},           {nullptr, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(make("x.png", c.text)->getLoadFlags(), c.flags) << (c.text ? c.text : "(missing)");
}

TEST(ResourceObject, StatusCodesHaveTheirTexts)
{
    const struct {
        int32_t code;
        const char* text;
    } cases[] = {{-1, "None."},
                 {0, "Unspecified."},
                 {1, "Prerequisites not fulfilled."},
                 {2, "File not found."},
                 {3, "Filename is empty."},
                 {4, "Invalid format."},
                 {5, "A sub-resource didn't load."},
                 {6, "The file or the dimensions is too big."},
                 {7, "Unknown."},
                 {99, "Unknown."},
                 {-2, "Unknown."}};
    for (const auto& c : cases)
        EXPECT_EQ(Kb2::ResourceObject::statusText(c.code), c.text) << c.code;
}

TEST(ResourceObject, StatusLineAndLoadCycle)
{
    Kb2::SmartPtr<TestResource> object = make("Images\\Sub//Pic.PNG", nullptr);
    // Backslashes become slashes, the doubled slash collapses to one and the name is lower-cased.
    EXPECT_EQ(object->getFile(), "images/sub/pic.png") << "collapsed";
    EXPECT_EQ(object->statusLine(), "\"images/sub/pic.png\"");

    object->ensureLoaded();
    EXPECT_EQ(object->statusLine(), "\"images/sub/pic.png\" Loaded.");

    // failWith makes the next load fail with status 2, so the status line adds the error text and
    // its code in brackets.
    object->ensureUnloaded();
    object->failWith = 2;
    object->ensureLoaded();
    EXPECT_TRUE(object->isLoaded()) << "a failed load is marked loaded too";
    EXPECT_EQ(object->statusLine(), "\"images/sub/pic.png\" Loaded. Error: File not found. [2]");
    EXPECT_NE(object->describe().find("Error: File not found. [2]"), std::string::npos);

    object->ensureUnloaded();
    EXPECT_FALSE(object->isLoaded());
    // Unloading resets the status to -1, the code whose text is "None."
    EXPECT_EQ(object->getStatus(), -1);

    EXPECT_EQ(make(nullptr, nullptr)->getFile(), "");
    EXPECT_FALSE(make(nullptr, nullptr)->sameFile(make(nullptr, nullptr).get())) << "empty names never match";
    // True because both names are lower-cased to "a.png".
    EXPECT_TRUE(make("a.png", nullptr)->sameFile(make("A.png", nullptr).get()));
}

} // namespace
