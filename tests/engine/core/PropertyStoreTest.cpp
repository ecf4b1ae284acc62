/*
 * Checks how PropertyStore reads XML text and files into a tree of properties and writes it back.
 * It covers which elements become values, vectors and nodes, and round trips of plain and
 * scrambled files. It also covers how unreadable input is refused, logged and kept from changing a
 * store. The local dump helper prints a tree as one line per property, so most checks compare its
 * whole text with the expected tree. Text goes through parse, files through load, loadFile,
 * readFile, canLoad or loadSideBySide under the given sourceFlags, and CapturedOutput collects the
 * debug log and message boxes each case expects.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <sys/resource.h>

#include "engine/core/FileArchive.h"
#include "engine/core/FileLoading.h"
#include "engine/core/Paths.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/Scrambling.h"
#include "engine/core/SmartPtr.h"
#include "tests/engine/core/CoreTestSupport.h"
#include "tests/support/PipeGuard.h"

using Kb2::AbstractProperty;
using Kb2::PropertyNode;
using Kb2::PropertyStore;
using Kb2::PropertyValue;
using Kb2::PropertyVector;
using Kb2::SmartPtr;
using CoreTest::TempFolder;
using CoreTest::scrambled;

namespace {

// One line per property: kind, type name, name and text, indented by depth.
void dump(const AbstractProperty* p, int depth, std::string& out)
{
    // Two spaces per depth, then the kind number; the expected dumps show 1 for comments, 2 for
    // values, 3 for vectors and 4 for nodes.
    out += std::string(depth * 2, ' ') + std::to_string(p->getKind()) + " [" + p->getTypeName() + "] '" +
           p->getName() + "'";
    // Kinds up to KIND_VALUE carry text, comments included, so both print through PropertyValue: a
    // comment " same " appears as 1 [] ' same ' = ' same '.
    if (p->getKind() <= AbstractProperty::KIND_VALUE)
        out += " = '" + static_cast<const PropertyValue*>(p)->getText() + "'";
    out += "\n";
    // Only nodes and vectors have children to descend into, and those print one level deeper.
    if (p->getKind() == AbstractProperty::KIND_NODE) {
        for (const SmartPtr<AbstractProperty>& child : static_cast<const PropertyNode*>(p)->getChildren())
            dump(child.get(), depth + 1, out);
    } else if (p->getKind() == AbstractProperty::KIND_VECTOR) {
        for (const SmartPtr<AbstractProperty>& child : static_cast<const PropertyVector*>(p)->getElements())
            dump(child.get(), depth + 1, out);
    }
}

// Dumps the children of the given node but not the node itself, so a store's root element never
// appears in the text.
std::string dump(const PropertyNode& node)
{
    std::string out;
    for (const SmartPtr<AbstractProperty>& child : node.getChildren())
        dump(child.get(), 0, out);
    return out;
}

} // namespace

TEST(PropertyStoreTest, ElementsMapToProperties)
{
    PropertyStore store;
    // The root tag is free, and each child's id becomes its name. An Integer with both a value
    // attribute and text keeps the text, a Float with only value takes that, and other attributes
    // of typed or Vector elements are dropped. An unknown tag becomes a node whose attributes turn
    // into untyped values and whose text becomes a String named "value"; vector elements carry no
    // name.
    ASSERT_TRUE(store.parse("<?xml version='1.0'?><anything>"
                            "<scene id='s'><Integer id='x' value='1'>2</Integer><title>Hi</title></scene>"
                            "<Vector id='v' ignored='yes'><String>a</String><pos x='1'/></Vector>"
                            "<Float id='f' value='0.5' other='7'/>"
                            "</anything>"));
    EXPECT_EQ(dump(store),
              "4 [scene] 's'\n"
              "  2 [Integer] 'x' = '2'\n"
              "  4 [title] ''\n"
              "    2 [String] 'value' = 'Hi'\n"
              "3 [Vector] 'v'\n"
              "  2 [String] '' = 'a'\n"
              "  4 [pos] ''\n"
              "    2 [] 'x' = '1'\n"
              "2 [Float] 'f' = '0.5'\n");

    PropertyStore flat;
    // With attributesAsChildren off, an untyped element without child elements becomes one untyped
    // value named after its tag, with its id and attributes dropped, so "pos" holds empty text.
    // "box" has a child element and stays a node, and its attribute w is still a child.
    flat.attributesAsChildren = false;
    ASSERT_TRUE(flat.parse("<root><scene id='s'><title id='ignored'>Hi</title><pos x='1' y='2'/>"
                           "<box w='3'><Integer id='n'>4</Integer></box></scene></root>"));
    EXPECT_EQ(dump(flat),
              "4 [scene] 's'\n"
              "  2 [] 'title' = 'Hi'\n"
              "  2 [] 'pos' = ''\n"
              "  4 [box] ''\n"
              "    2 [] 'w' = '3'\n"
              "    2 [Integer] 'n' = '4'\n");
}

TEST(PropertyStoreTest, LaterSameNamedChildrenWin)
{
    PropertyStore store;
    store.keepComments = true;
    // Setting "a" again drops the first one and places the new one last, after "b". The two equal
    // comments share their text as their name, so only one remains.
    ASSERT_TRUE(store.parse("<root><String id='a'>1</String><String id='b'>2</String><String id='a'>3</String>"
                            "<!-- same --><!-- same --></root>"));
    EXPECT_EQ(dump(store), "2 [String] 'b' = '2'\n2 [String] 'a' = '3'\n1 [] ' same ' = ' same '\n");
}

TEST(PropertyStoreTest, SaveAndLoadGiveTheSameTree)
{
    TempFolder folder;
    const std::string source =
        "<root><!-- note --><level id='one' w='10'><Vector id='items'><String>x</String>"
        "<Integer>5</Integer><thing id='t' k='v'/></Vector><Boolean id='done'>true</Boolean>"
        "<Node id='empty'/></level><String id='text'>a &amp; b &lt;c&gt; \"q\"</String></root>";
    // The round trip runs once with comments dropped and once with them kept. The store saves to
    // the file it was made for, and sourceFlags 0 reads and writes it plain.
    for (bool keepComments : {false, true}) {
        PropertyStore original(folder / "tree.xml");
        original.sourceFlags = 0;
        original.keepComments = keepComments;
        ASSERT_TRUE(original.parse(source));
        // An untyped value inside a vector comes back as "String".
        static_cast<PropertyVector*>(original.getNode("one")->getVector("items"))
            ->add(new PropertyValue("", std::string("untyped"), true));
        ASSERT_TRUE(original.save());

        PropertyStore reloaded(folder / "tree.xml");
        reloaded.sourceFlags = 0;
        reloaded.keepComments = keepComments;
        ASSERT_TRUE(reloaded.load());
        std::string expected = dump(original);
        // The reload differs from the original only in the added value, whose empty type comes
        // back as String. Replacing the four characters "2 []" gives the line the reload should
        // show.
        std::size_t untyped = expected.find("2 [] '' = 'untyped'");
        ASSERT_NE(untyped, std::string::npos);
        expected.replace(untyped, 4, "2 [String]");
        EXPECT_EQ(dump(reloaded), expected) << "keepComments " << keepComments;
        // Entities in the source are decoded into the text and encoded again on save, so the
        // reloaded text matches the decoded one.
        EXPECT_EQ(reloaded.getValue("text")->getText(), "a & b <c> \"q\"");
        // The comment "note" is in the tree only when comments are kept.
        EXPECT_EQ(expected.find("note") != std::string::npos, keepComments);
    }
    // The file holds the second round's save, and a node's attributes keep their attribute form on
    // disk.
    std::string written = CoreTest::readBytes(folder / "tree.xml");
    EXPECT_EQ(written.find("<?xml version=\"1.0\" encoding=\"utf-8\" ?>"), 0u) << written;
    EXPECT_NE(written.find("<level id=\"one\" w=\"10\">"), std::string::npos) << written;
}

TEST(PropertyStoreTest, AnUnnamedUntypedValueInANodeIsSavedAsAnElementThatReadsBack)
{
    // An attribute needs a name: written as one, the file would not parse.
    TempFolder folder;
    PropertyStore original(folder / "loose.xml");
    original.sourceFlags = 0;
    ASSERT_TRUE(original.parse("<root><level id='one' w='10'/></root>"));
    // The node had only attributes; the unnamed untyped value set on it must make it write a body
    // holding a String element.
    original.getNode("one")->setProperty(new PropertyValue("", std::string("loose"), true));
    ASSERT_TRUE(original.save());
    const std::string written = CoreTest::readBytes(folder / "loose.xml");
    EXPECT_NE(written.find("<level id=\"one\" w=\"10\">"), std::string::npos) << written;
    EXPECT_NE(written.find("<String>loose</String>"), std::string::npos) << written;

    PropertyStore reloaded(folder / "loose.xml");
    reloaded.sourceFlags = 0;
    ASSERT_TRUE(reloaded.load());
    // The value reads back as an unnamed String child beside the attribute w.
    EXPECT_EQ(dump(reloaded), "4 [level] 'one'\n  2 [] 'w' = '10'\n  2 [String] '' = 'loose'\n");
}

TEST(PropertyStoreTest, ScrambledFilesRoundTrip)
{
    TempFolder folder;
    PropertyStore original(folder / "profile.plr");
    // With the scrambled flag, the save goes to the name with ".!" appended and never to the plain
    // name, and the bytes do not show the text. The support helper scrambled turns them back, so
    // the XML can be checked inside.
    original.sourceFlags = Kb2::LOAD_SCRAMBLED;
    original.setProperty(new PropertyValue("name", std::string("Ann")));
    ASSERT_TRUE(original.save());
    EXPECT_FALSE(Kb2::fileExists(folder / "profile.plr"));
    std::string bytes = CoreTest::readBytes(folder / "profile.plr.!");
    EXPECT_EQ(bytes.find("Ann"), std::string::npos);
    EXPECT_NE(scrambled(bytes).find("<String id=\"name\">Ann</String>"), std::string::npos);

    PropertyStore reloaded(folder / "profile.plr");
    reloaded.sourceFlags = Kb2::LOAD_SCRAMBLED;
    // canLoad finds the same ".!" file before load reads it.
    EXPECT_TRUE(PropertyStore::canLoad(folder / "profile.plr", &reloaded));
    ASSERT_TRUE(reloaded.load());
    EXPECT_EQ(reloaded.getValue("name")->getText(), "Ann");
}

TEST(PropertyStoreTest, FilesOfTheWrongFormOrLengthFail)
{
    TempFolder folder;
    // Each file must fail to load: plain text under a ".!" name, a scrambled file cut nine bytes
    // short, empty files read either way, scrambled bytes read as plain, a mismatched end tag and
    // binary bytes.
    const std::string xml = "<root><String id='k'>value</String><Integer id='n'>1</Integer></root>";
    CoreTest::writeBytes(folder / "plain.xml", xml);
    CoreTest::writeBytes(folder / "plain.xml.!", xml);  // claims to be scrambled, is not
    CoreTest::writeBytes(folder / "cut.xml.!", scrambled(xml).substr(0, xml.size() - 9));
    CoreTest::writeBytes(folder / "empty.xml.!", "");
    CoreTest::writeBytes(folder / "empty.xml", "");
    CoreTest::writeBytes(folder / "scrambled.xml", scrambled(xml));  // read as plain
    CoreTest::writeBytes(folder / "broken.xml", "<root><String id='k'>value</Strin></root>");
    CoreTest::writeBytes(folder / "binary.xml", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11));

    struct Case {
        const char* file;
        uint32_t flags;
    } cases[] = {{"plain.xml", 4}, {"cut.xml", 4},    {"empty.xml", 4},  {"empty.xml", 0},
                 {"scrambled.xml", 0}, {"broken.xml", 0}, {"binary.xml", 0}, {"broken.xml", 2}};
    // Every failing read leaves the store's earlier entry "before" in place, so a failed load
    // neither empties nor half-fills a store.
    for (const Case& c : cases) {
        PropertyStore store;
        store.setProperty(new PropertyValue("before", std::string("kept")));
        store.sourceFlags = c.flags;
        EXPECT_FALSE(PropertyStore::readFile(c.flags, &store, folder / c.file)) << c.file;
        EXPECT_FALSE(PropertyStore::canLoad(folder / c.file, &store)) << c.file;
        EXPECT_EQ(dump(store), "2 [String] 'before' = 'kept'\n") << c.file;
    }
    PropertyStore good;
    good.sourceFlags = 0;
    EXPECT_TRUE(PropertyStore::canLoad(folder / "plain.xml", &good));
    // isWellFormedXml refuses empty text as well as mismatched tags.
    EXPECT_TRUE(PropertyStore::isWellFormedXml(xml));
    EXPECT_FALSE(PropertyStore::isWellFormedXml(""));
    EXPECT_FALSE(PropertyStore::isWellFormedXml("<a><b></a>"));
}

TEST(PropertyStoreTest, AFileThatIsNotWellFormedIsToldOnceWithItsLine)
{
    TempFolder folder;
    // The end tag on the third line does not match.
    const std::string xml = "<root>\n<String id='k'>value</String>\n<Node id='n'></Dialog>\n</root>\n";
    CoreTest::writeBytes(folder / "broken.xml", xml);
    CoreTest::writeBytes(folder / "broken.xml.!", scrambled(xml));
    for (uint32_t flags : {0u, 4u}) {
        CoreTest::CapturedOutput output;
        PropertyStore store;
        EXPECT_FALSE(PropertyStore::readFile(flags, &store, folder / "broken.xml")) << flags;
        EXPECT_EQ(store.unreadFile(), folder / "broken.xml");
        EXPECT_NE(store.readProblem().find("(line 3, column "), std::string::npos) << store.readProblem();
        EXPECT_EQ(output.debug,
                  "The file '" + (folder / "broken.xml") + "' is not well-formed XML: " + store.readProblem() + "\n");
        EXPECT_TRUE(output.boxes.empty());
    }
    // Text that is no file's is only refused: its reader says what it must.
    CoreTest::CapturedOutput output;
    PropertyStore store;
    // parse reports the problem through readProblem but logs nothing.
    EXPECT_FALSE(store.parse(xml));
    EXPECT_FALSE(store.readProblem().empty());
    EXPECT_TRUE(output.debug.empty()) << output.debug;
}

TEST(PropertyStoreTest, FilesOnDiskReadTheirLineEndsAsNewLines)
{
    TempFolder folder;
    // CR LF, a lone CR and LF all reach the text as LF; condenseWhiteSpace is off so the line ends
    // survive in the value.
    CoreTest::writeBytes(folder / "lines.xml", "<root>\r\n<String id='t'>a\r\nb\rc\nd</String>\r</root>\r\n");
    PropertyStore store(folder / "lines.xml");
    store.sourceFlags = 0;
    store.condenseWhiteSpace = false;
    ASSERT_TRUE(store.load());
    EXPECT_EQ(store.getValue("t")->getText(), "a\nb\nc\nd");
}

TEST(PropertyStoreTest, TextEndsAtItsFirstNul)
{
    // An incomplete UTF-8 sequence right before a NUL must not carry the
    // parser past the NUL into the bytes behind it.
    const std::string tail = "'>x</String><String id='b'>y</String></root>";
    // Each lead puts zero to three bytes of an unfinished UTF-8 sequence before the NUL. The text
    // stops at the NUL inside the attribute value, so parsing fails and "b" behind it is never
    // read.
    for (const char* lead : {"", "\xe6", "\xe6\xe6", "\xf0\x9f\x98"}) {
        std::string text = std::string("<root><String id='a") + lead + '\0' + tail;
        PropertyStore store;
        EXPECT_FALSE(store.parse(text)) << std::strlen(lead);
        EXPECT_FALSE(store.hasChild("b"));
        EXPECT_FALSE(PropertyStore::isWellFormedXml(text));
    }
}

namespace {

// Elements nested `depth` deep inside the root, each level written as
// `open` and `close`.
std::string nested(int depth, const std::string& open = "<Node>", const std::string& close = "</Node>")
{
    // nested(3) gives <root><Node><Node><String id='deep'>x</String></Node></Node></root>, four
    // levels: the root, two Nodes and the String.
    std::string text = "<root>";
    for (int i = 1; i < depth; ++i)
        text += open;
    text += "<String id='deep'>x</String>";
    for (int i = 1; i < depth; ++i)
        text += close;
    return text + "</root>";
}

} // namespace

TEST(PropertyStoreTest, NestingPastTheLimitIsRefusedBeforeParsing)
{
    // Only real element tags count toward the limit. Tags inside comments, CDATA and attribute
    // values of either quote do not count. A tag with broken UTF-8, or a lead byte before a
    // closing quote, still counts, and a NUL ends what is counted.
    const int limit = PropertyStore::kMaxNesting;
    // Depth counts the root: nested(n) holds n + 1 levels.
    struct Case {
        const char* what;
        std::string text;
        bool read;
    } cases[] = {
        {"at the limit", nested(limit - 1), true},
        {"one past it", nested(limit), false},
        {"far past it", nested(20000), false},
        {"attributes", nested(limit, "<Node a='1' b=\"x\">"), false},
        {"self-closing elements add one level", nested(limit - 1, "<Node>", "<Empty/></Node>"), true},
        {"tags in a comment are no elements", "<root><!--" + nested(limit + 10) + "--></root>", true},
        {"nor in a CDATA section", "<root><String id='c'><![CDATA[" + nested(limit + 10) + "]]></String></root>", true},
        {"nor in an attribute value",
         "<root><Node v='" + std::string(limit + 10, '<') + "' w=\"<a><a><a>\"/></root>", true},
        {"broken text still counts", nested(limit, "<Node\xC3>", "</Node\xC3>"), false},
        {"a lead byte cannot hide a tag", nested(limit, "<Node a='\xE2'>"), false},
        {"a NUL ends the text", nested(limit - 1) + std::string(1, '\0') + nested(20000), true},
    };
    // parse and isWellFormedXml must agree on every case; refused text leaves the store empty and
    // logs the depth message.
    for (const Case& c : cases) {
        CoreTest::CapturedOutput output;
        PropertyStore store;
        EXPECT_EQ(store.parse(c.text), c.read) << c.what;
        EXPECT_EQ(PropertyStore::isWellFormedXml(c.text), c.read) << c.what;
        if (!c.read) {
            EXPECT_TRUE(store.getChildren().empty()) << c.what;
            EXPECT_NE(output.debug.find("more than 256 levels deep"), std::string::npos) << c.what;
        }
    }

    // From files, plain and scrambled, the message names the file.
    TempFolder folder;
    // Files 50000 levels deep, plain and scrambled, are refused by both canLoad and readFile, and
    // the log names the file.
    CoreTest::writeBytes(folder / "deep.xml", nested(50000));
    CoreTest::writeBytes(folder / "deep.xml.!", scrambled(nested(50000)));
    for (uint32_t flags : {0u, 4u}) {
        CoreTest::CapturedOutput output;
        PropertyStore store;
        store.sourceFlags = flags;
        EXPECT_FALSE(PropertyStore::canLoad(folder / "deep.xml", &store)) << flags;
        EXPECT_FALSE(PropertyStore::readFile(flags, &store, folder / "deep.xml")) << flags;
        EXPECT_NE(output.debug.find("The file '" + (folder / "deep.xml") + "' nests its elements more than 256"),
                  std::string::npos)
            << output.debug;
    }
}

TEST(PropertyStoreTest, InvalidSequencesAreReadAndSavedAsValidText)
{
    TempFolder folder;
    // A value ending in a lone lead byte, as a file of an older version
    // could hold it: read with U+FFFD in its place.
    CoreTest::writeBytes(folder / "old.xml", "<root><String id='name'>Bob\xC3</String><String id='n'>2</String></root>");
    // The lone lead byte after "Bob" is read as U+FFFD, while the next value is untouched.
    PropertyStore old(folder / "old.xml");
    old.sourceFlags = 0;
    ASSERT_TRUE(old.load());
    EXPECT_EQ(old.getValue("name")->getText(), "Bob\xEF\xBF\xBD");
    EXPECT_EQ(old.getValue("n")->getText(), "2");

    // Whatever the tree holds is written as valid UTF-8 and reads back.
    for (uint32_t flags : {0u, 4u}) {
        PropertyStore store(folder / "names.xml");
        store.sourceFlags = flags;
        // A cut-off sequence in a value and invalid bytes in a node name and a node value are all
        // saved as U+FFFD. The node is therefore found under the replaced name, for both plain and
        // scrambled files.
        store.setProperty(new PropertyValue("name", std::string("Ann\xE2\x82")));
        PropertyNode* node = new PropertyNode("p\xFF", "Player");
        node->setProperty(new PropertyValue("title", "\xC0x", true));
        store.setProperty(node);
        ASSERT_TRUE(store.save());
        PropertyStore back(folder / "names.xml");
        back.sourceFlags = flags;
        ASSERT_TRUE(back.load()) << flags;
        EXPECT_EQ(back.getValue("name")->getText(), "Ann\xEF\xBF\xBD");
        EXPECT_EQ(Kb2::asString(back.getNode("p\xEF\xBF\xBD")->getProperty("title")), "\xEF\xBF\xBDx");
    }
}

TEST(PropertyStoreTest, MissingFilesAreLogged)
{
    TempFolder folder;
    CoreTest::CapturedOutput output;
    const std::string name = folder / "absent.xml";
    struct Case {
        uint32_t flags;
        bool result;
        std::string log;
    } cases[] = {
        {0, true, "The file '" + name + "' could not be found.\n"},
        {2, false, "The ZIP file '" + name + "' wasn't found.\n"},
        {4, false, "The ENCRYPTED file '" + name + "' wasn't found.\n"},
        {6, false, "The ENCRYPTED file '" + name + "' wasn't found.\n"},
    };
    // A missing plain file with flags 0 counts as success with nothing read and is only logged,
    // while flags 2, 4 and 6 make it a failure. Flag 6 is logged as the ENCRYPTED kind, and
    // canLoad still says no for the missing plain file.
    for (const Case& c : cases) {
        output.debug.clear();
        PropertyStore store;
        EXPECT_EQ(PropertyStore::readFile(c.flags, &store, name), c.result) << c.flags;
        EXPECT_EQ(output.debug, c.log);
        EXPECT_TRUE(store.getChildren().empty());
    }
    PropertyStore plain;
    plain.sourceFlags = 0;
    EXPECT_FALSE(PropertyStore::canLoad(name, &plain));
}

TEST(PropertyStoreTest, WhatIsNotAFileIsNamedAndNeverRead)
{
    // A data file's place taken by a named pipe or a folder: every reader
    // says what is there, at once (no read waits on the pipe), and the
    // store is left as it was.
    TempFolder folder;
    // Pipes and folders are made under both the plain name and the ".!" name, so each flag setting
    // finds one.
    const std::string pipe = folder / "pipe.xml";
    ASSERT_TRUE(TestSupport::makePipe(pipe));
    ASSERT_TRUE(TestSupport::makePipe(pipe + ".!"));
    std::filesystem::create_directory(folder / "folder.xml");
    std::filesystem::create_directory(folder / "folder.xml.!");
    const struct {
        const char* file;
        uint32_t flags;
        const char* said;
    } cases[] = {
        {"pipe.xml", 0, "it is a named pipe, not a file"},
        {"pipe.xml", 4, "it is a named pipe, not a file"},
        {"folder.xml", 0, "it is a folder, not a file"},
        {"folder.xml", 4, "it is a folder, not a file"},
    };
    TestSupport::runBesidePipes({pipe, pipe + ".!"}, [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.flags));
            const std::string name = folder / c.file;
            // With LOAD_SCRAMBLED in the flags, the entry looked at is the ".!" name, and that is
            // the name reported.
            const std::string onDisk = name + (c.flags & Kb2::LOAD_SCRAMBLED ? ".!" : "");
            CoreTest::CapturedOutput output;
            PropertyStore store;
            store.setProperty(new PropertyValue("before", std::string("kept")));
            store.sourceFlags = c.flags;
            // readFile, diagnoseLoad and loadFile each give the same reason text, canLoad says no,
            // and the store keeps its entry.
            EXPECT_FALSE(PropertyStore::readFile(c.flags, &store, name));
            EXPECT_EQ(c.said, store.readProblem());
            EXPECT_EQ(onDisk, store.unreadFile());
            EXPECT_EQ("The file '" + onDisk + "' could not be read: " + c.said + ".\n", output.debug);
            EXPECT_EQ(dump(store), "2 [String] 'before' = 'kept'\n");
            EXPECT_FALSE(PropertyStore::canLoad(name, &store));
            std::string detail;
            EXPECT_EQ(PropertyStore::LOAD_NOT_A_FILE, PropertyStore::diagnoseLoad(name, &store, &detail));
            EXPECT_EQ(c.said, detail);
            Kb2::MemoryBuffer_t<unsigned char> buffer;
            std::string notAFile;
            EXPECT_FALSE(Kb2::loadFile(name, buffer, static_cast<int32_t>(c.flags), nullptr, &notAFile));
            EXPECT_EQ(c.said, notAFile);
        }
    });
    // The reads left the pipe in place as a pipe.
    EXPECT_TRUE(TestSupport::isPipe(pipe));
}

TEST(PropertyStoreTest, ALinkToNoFileIsNamedNotTakenForAMissingFile)
{
    // A data file's place holding a link that names nothing, or one that
    // leads round to itself: the read fails and says so, as for a named
    // pipe, so that a reader that cannot go on without the file names it;
    // a chain of more links than the system follows is named as one, not
    // as a loop.
    // Before, it counted as a missing file: the read succeeded with nothing
    // in it, its line ran into the next one (no line end), and the start
    // later missed what the file holds.
    TempFolder folder;
    // A link to a target that does not exist, and a link to itself.
    std::filesystem::create_symlink("nothing.xml", folder / "dangling.xml");
    std::filesystem::create_symlink("loop.xml", folder / "loop.xml");
    // 45 links to a file that is there, more than the system follows.
    CoreTest::writeBytes(folder / "texts.xml", "<root><String id='x'>a</String></root>");
    // chain1 -> chain2 -> ... -> chain45 -> texts.xml; the target exists, and only the length of
    // the chain stops the read.
    for (int i = 1; i <= 45; ++i)
        std::filesystem::create_symlink(i < 45 ? "chain" + std::to_string(i + 1) + ".xml" : std::string("texts.xml"),
                                        folder / ("chain" + std::to_string(i) + ".xml"));
    const struct {
        const char* file;
        const char* said;
    } cases[] = {
        {"dangling.xml", "it is a link that names nothing"},
        {"loop.xml", "it is a link that leads round in a loop"},
        {"chain1.xml", "it is a chain of links too long to follow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string name = folder / c.file;
        CoreTest::CapturedOutput output;
        PropertyStore store;
        EXPECT_FALSE(PropertyStore::readFile(0, &store, name));
        // rfind from position 0 checks that the problem starts with the expected words; more may
        // follow them.
        EXPECT_EQ(store.readProblem().rfind(c.said, 0), 0u) << store.readProblem();
        EXPECT_EQ(name, store.unreadFile());
        EXPECT_EQ("The file '" + name + "' could not be read: " + store.readProblem() + ".\n", output.debug);
    }
}

TEST(PropertyStoreTest, LoadReadsEveryFileInOrder)
{
    TempFolder folder;
    CoreTest::writeBytes(folder / "a.xml", "<root><String id='x'>a</String><String id='only_a'>1</String></root>");
    CoreTest::writeBytes(folder / "bad.xml", "<root>");
    CoreTest::writeBytes(folder / "b.xml", "<root><String id='x'>b</String></root>");
    PropertyStore store(folder / "a.xml");
    store.sourceFlags = 0;
    // The list is a.xml, bad.xml, b.xml, read in that order. "x" ends with b's value, "only_a"
    // from a.xml stays, and load returns false because bad.xml failed.
    store.fileList.pushBack(folder / "bad.xml");
    store.fileList.pushBack(folder / "b.xml");
    EXPECT_FALSE(store.load());  // one file failed, the others were still read
    EXPECT_EQ(store.getValue("x")->getText(), "b");
    EXPECT_EQ(store.getValue("only_a")->getText(), "1");
    // loadFile reads one more file, appends it to fileList (now four entries) and makes it
    // currentFileName.
    EXPECT_TRUE(store.loadFile(folder / "a.xml"));
    EXPECT_EQ(store.currentFileName, folder / "a.xml");
    EXPECT_EQ(store.fileList.size(), 4);

    // Default flags (1) follow the archive's default flags.
    Kb2::FileArchive::setDefaultFlags(Kb2::LOAD_SCRAMBLED);
    // A store left at its default sourceFlags 1 takes the archive's default when it loads, so
    // changing that default between loads changes which file it looks for.
    PropertyStore defaults(folder / "a.xml");
    EXPECT_FALSE(defaults.load());  // looks for "a.xml.!"
    Kb2::FileArchive::setDefaultFlags(0);
    EXPECT_TRUE(defaults.load());

    // The clone keeps fileList, sourceFlags and the whole tree.
    SmartPtr<AbstractProperty> copy(store.clone());
    const PropertyStore* cloned = dynamic_cast<const PropertyStore*>(copy.get());
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->fileList.size(), 4);
    EXPECT_EQ(cloned->sourceFlags, 0u);
    EXPECT_EQ(dump(*cloned), dump(store));
}

namespace {

// A file of `items` nodes whose texts keep runs of spaces, which only an
// uncondensed read keeps.
std::string spacedItems(int items, const std::string& tag)
{
    // spacedItems(1, "s") gives <root><Node id='s0'><String id='t'>  s   0  </String><Integer
    // id='n'>0</Integer></Node></root>.
    std::string text = "<root>";
    for (int i = 0; i < items; ++i)
        text += "<Node id='" + tag + std::to_string(i) + "'><String id='t'>  " + tag + "   " + std::to_string(i) +
                "  </String><Integer id='n'>" + std::to_string(i) + "</Integer></Node>";
    return text + "</root>";
}

} // namespace

TEST(PropertyStoreTest, FilesReadSideBySideGiveWhatReadingThemInTurnGives)
{
    TempFolder folder;
    CoreTest::writeBytes(folder / "big.xml", spacedItems(3000, "big"));
    CoreTest::writeBytes(folder / "small.xml", spacedItems(3, "small"));
    CoreTest::writeBytes(folder / "medium.xml", spacedItems(400, "medium"));
    CoreTest::writeBytes(folder / "broken.xml", "<root><String id='x'>1</String>");
    CoreTest::writeBytes(folder / "deep.xml", nested(PropertyStore::kMaxNesting + 5));
    CoreTest::writeBytes(folder / "crlf.xml", "<root>\r\n<String id='t'>a\r\nb</String>\r</root>");
    // Nine files that mix large, missing, broken, too deep and CR LF ones. big.xml is listed twice
    // so that it is read under two settings.
    const char* files[] = {"big.xml",    "absent.xml", "small.xml", "deep.xml", "medium.xml",
                           "broken.xml", "crlf.xml",   "big.xml",   "gone.xml"};

    // Each file read alone, one after another, stores alternately keeping
    // and condensing white space; then the same side by side.
    auto makeStores = [&](KbVector<SmartPtr<PropertyStore>>& stores) {
        // Store i condenses white space when i is odd and reads attributes as children unless i is
        // a multiple of three, so the stores differ in both settings.
        for (std::size_t i = 0; i < sizeof(files) / sizeof(files[0]); ++i) {
            SmartPtr<PropertyStore> store(new PropertyStore(folder / files[i]));
            store->sourceFlags = 0;
            store->condenseWhiteSpace = i % 2 == 1;
            store->attributesAsChildren = i % 3 != 0;
            stores.pushBack(store);
        }
    };
    KbVector<SmartPtr<PropertyStore>> inTurn;
    makeStores(inTurn);
    std::string inTurnLog;
    {
        CoreTest::CapturedOutput output;
        for (const SmartPtr<PropertyStore>& store : inTurn)
            store->load();
        inTurnLog = output.debug;
    }
    // The one-at-a-time log must list the failures in file order; the side-by-side log is later
    // compared with it as a whole.
    ASSERT_NE(inTurnLog.find("absent.xml"), std::string::npos);
    ASSERT_LT(inTurnLog.find("absent.xml"), inTurnLog.find("deep.xml"));
    ASSERT_LT(inTurnLog.find("deep.xml"), inTurnLog.find("gone.xml"));

    // Meanwhile another thread keeps parsing with the other white-space
    // setting: neither side may see the other's.
    std::atomic<bool> stop(false);
    std::atomic<int> wrong(0);
    // The thread parses with condensing on while the stores load with mixed settings. Any result
    // other than "a b" counts as wrong, which would mean a setting passed between parsers.
    std::thread other([&] {
        const std::string text = "<root><String id='t'>  a   b  </String></root>";
        while (!stop.load()) {
            PropertyStore store;
            store.condenseWhiteSpace = true;
            if (!store.parse(text) || store.getValue("t")->getText() != "a b")
                ++wrong;
        }
    });
    KbVector<SmartPtr<PropertyStore>> sideBySide;
    makeStores(sideBySide);
    KbVector<PropertyStore*> reading;
    for (const SmartPtr<PropertyStore>& store : sideBySide)
        reading.pushBack(store.get());
    std::string sideBySideLog;
    {
        CoreTest::CapturedOutput output;
        // loadSideBySide takes raw pointers, while the stores stay owned by sideBySide.
        PropertyStore::loadSideBySide(reading);
        sideBySideLog = output.debug;
    }
    stop.store(true);
    other.join();

    EXPECT_EQ(wrong.load(), 0);
    // Reading side by side must give the same log, in the same order, and trees equal to those of
    // the one-at-a-time reads.
    EXPECT_EQ(sideBySideLog, inTurnLog);
    for (int i = 0; i < inTurn.size(); ++i)
        EXPECT_EQ(dump(*sideBySide[i]), dump(*inTurn[i])) << files[i];
    // Store 0 (even, uncondensed) keeps the spaces of big7, and store 7 (odd) condenses them.
    // Store 6 is uncondensed and keeps the CR LF inside the text as LF.
    EXPECT_EQ(sideBySide[0]->getNode("big7")->getValue("t")->getText(), "  big   7  ");
    EXPECT_EQ(sideBySide[7]->getNode("big7")->getValue("t")->getText(), "big 7");
    EXPECT_EQ(sideBySide[6]->getValue("t")->getText(), "a\nb");
}

TEST(PropertyStoreTest, AFailedSaveKeepsTheOldFileAndIsReported)
{
    TempFolder folder;
    CoreTest::CapturedOutput output;
    PropertyStore store(folder / "scores.xml");
    store.sourceFlags = 0;
    store.setProperty(new PropertyValue("score", 100, false));
    ASSERT_TRUE(store.save());
    const std::string before = CoreTest::readBytes(folder / "scores.xml");

    // A disk that fills up while writing: the file size limit stops the write.
    std::string big(200000, 'x');
    store.setProperty(new PropertyValue("padding", big));
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // A 4096-byte file size limit makes the save of 200000 characters fail part way.
    small.rlim_cur = 4096;
    // SIGXFSZ is ignored so that the oversized write fails with an error instead of ending the
    // process. The limit and the handler are both restored straight after the save.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool saved = store.save();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(saved);
    // The old file is unchanged, so the save writes elsewhere first and replaces the file only
    // once the write is complete.
    EXPECT_EQ(CoreTest::readBytes(folder / "scores.xml"), before);
    EXPECT_NE(output.debug.find("could not be saved"), std::string::npos);
    // No temporary file is left behind.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        (void)entry;
        ++files;
    }
    // Only scores.xml is left in the folder.
    EXPECT_EQ(files, 1);

    // A folder that does not exist.
    PropertyStore nowhere(folder / "missing/scores.xml");
    nowhere.sourceFlags = 0;
    // save does not create the missing folder, so it fails.
    EXPECT_FALSE(nowhere.save());
}
