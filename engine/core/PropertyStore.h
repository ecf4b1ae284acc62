// A property node read from and written to XML files. The root element's
// children become the store's children: the tag gives the kind ("Vector",
// the typed values "Integer", "Double", "Float", "Boolean", "String", else a
// node of that type), "id" gives the name, "value" or the text gives a value's
// text, and a node's other attributes become untyped children.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/KbVector.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/SmartPtr.h"

class TiXmlDocument;
class TiXmlElement;
class TiXmlNode;

namespace Kb2 {

class PropertyStore : public PropertyNode {
    KB2_CLASS_RECORD(PropertyStore)

public:
    // The file is only remembered; nothing is read yet.
    explicit PropertyStore(const std::string& fileName = std::string());
    ~PropertyStore() override;
    PropertyStore(const PropertyStore&) = delete;
    PropertyStore& operator=(const PropertyStore&) = delete;

    AbstractProperty* clone() const override;
    void assign(const AbstractProperty& other) override;

    // Appends the XML form of one property under the parent. inNode is true
    // for the children of a node.
    virtual void write(const AbstractProperty* property, TiXmlNode* parent, bool inNode);
    // Sets "id" to the property's name when it has one.
    virtual void writeId(const AbstractProperty* property, TiXmlElement* element);

    // Reads every listed file (all of them, even after a failure); true when
    // every read succeeded.
    bool load();
    bool loadFile(const std::string& fileName);
    // The deepest element nesting read; deeper text is refused before it is
    // parsed (real data nests a few levels).
    static constexpr int32_t kMaxNesting = 256;

    // Reads XML text into the store; false (store unchanged) when it is not
    // well-formed or nests deeper than kMaxNesting. Ill-formed UTF-8 in the
    // text is read as U+FFFD.
    bool parse(const std::string& text);
    // Writes the store to its current file: the whole file is built in
    // memory as valid UTF-8, scrambled when the flags say so, and replaced
    // as one unit (kb2layer::replaceFile: a temporary file renamed over it,
    // stale temporary files of interrupted saves removed, an unchanged file
    // left alone), so the old file survives a failure or a crash. False,
    // with a debug message and errno holding the reason, when the file
    // could not be written.
    bool save();

    // Reads one file into the store. With flags 0 a missing file is logged
    // and counts as read; otherwise it is read through the whole-file loader
    // and a missing file fails.
    static bool readFile(uint32_t flags, PropertyStore* store, const std::string& fileName);
    // Has each store load() the one file of its list, the files from disk
    // read and parsed side by side on a few threads (the biggest first);
    // what the reads log comes out afterwards in the stores' order. Stores
    // reading from the archive (or more than one file) load one after
    // another.
    static void loadSideBySide(const KbVector<PropertyStore*>& stores);
    // The most threads loadSideBySide adds to the caller's, and the least
    // the files must hold together for it to add any.
    static constexpr unsigned kSideBySideHelpers = 3;
    static constexpr std::size_t kSideBySideBytes = 256 * 1024;
    // Moves a file on disk that could not be read out of the way, to the
    // first free name of "<file>.damaged", "<file>.damaged2", ..., so that
    // the next save starts afresh without destroying what may still be
    // recovered, and tells the user, with the reason when one is given.
    // False when it could not be moved: the caller then must not write over
    // it; the box says what failed (the system's error text, or that every
    // name is taken), and so does *failure when given.
    // A named pipe, a folder, a link that leads to nothing, ... of that name
    // is never moved (it holds nothing to recover and may be in use):
    // leaveNotAFile tells the user, and *failure says what it is. A link to
    // a file stays where it is (the next save goes through it): a copy of
    // what it names is kept instead, as copyToKeptName makes it.
    static bool keepDamaged(const std::string& diskPath, const std::string& reason = std::string(),
                            std::string* failure = nullptr);
    // Tells the user that the saved file's place holds something that is
    // not a file (the reason says what: "it is a named pipe, not a file"),
    // which is left as it is and not written over.
    static void leaveNotAFile(const std::string& diskPath, const std::string& reason);
    // The names a file is kept under: "<file>.damaged", then
    // "<file>.damaged2" up to "<file>.damaged<kKeptNames>"; and the reason
    // given when every one of them is taken.
    static constexpr int kKeptNames = 100;
    static std::string keptName(const std::string& diskPath, int attempt);
    // Copies the bytes of the file on disk (through a link, to what it
    // names) to the first free kept name, whole or not at all: written
    // under a temporary name first (kb2layer::writeToFreeName), so a copy
    // cut short leaves no partial one, and nothing already kept is written
    // over. True with the name in `kept`; false with why in `failure` (the
    // system's error text, what is there when it is not a file, or that
    // every name is taken).
    static bool copyToKeptName(const std::string& diskPath, std::string& kept, std::string& failure);
    static std::string allKeptNamesTaken(const std::string& diskPath);
    // Why a save of the file failed with the errno: what is there when it
    // is not a file ("it is a folder, not a file"), else the system's text.
    static std::string saveFailureText(const std::string& diskPath, int error);
    // What lets a save of the file that failed with the errno succeed, to
    // follow "can save it": "once '<folder>' is a folder you may write to",
    // the folder being the one the save writes into (beyond a link);
    // "once the disk that holds '<folder>' has room" when it was full; "once
    // what is in its place is moved away" when that is not a file.
    static std::string saveAgainCondition(const std::string& diskPath, int error);
    // What the user is told of a saved file that could not be saved: the
    // file and why, what is not kept (while the game goes on) or lost (once
    // it is closing: the application no longer runs), and what lets the
    // game save it again.
    static std::string saveFailureMessage(const std::string& diskPath, int error);
    // Whether the file exists and holds well-formed XML.
    static bool canLoad(const std::string& fileName, PropertyStore* store);
    // Why canLoad says no: the file is missing, or it is there but is not
    // accepted as XML; then *detail (when given) holds the XML parser's
    // error and its line and column, e.g. "Error reading end tag. (line 40,
    // column 1)".
    // A member of the data archive that does not read whole or fails its
    // check is LOAD_DAMAGED (*detail names the archive). A named pipe, a
    // folder, a device, ... in the file's place is LOAD_NOT_A_FILE (*detail
    // says what it is: "it is a named pipe, not a file"); it is never read.
    // A file that holds no XML at all (nothing but white space, or bytes
    // that do not begin with an element: zeros, noise) is LOAD_NOT_XML, with
    // the parser's account in *detail as for LOAD_NOT_WELL_FORMED; its reader
    // may say in its own words what the file should have held.
    enum LoadProblem { LOAD_OK, LOAD_FILE_MISSING, LOAD_NOT_WELL_FORMED, LOAD_DAMAGED, LOAD_NOT_A_FILE, LOAD_NOT_XML };
    static LoadProblem diagnoseLoad(const std::string& fileName, PropertyStore* store, std::string* detail);
    // Whether the text is well-formed XML nested no deeper than kMaxNesting.
    static bool isWellFormedXml(const std::string& text);

    // Why a member of the data archive could not be read: "the archive
    // '<archive>' holds it damaged (it fails its check)".
    static std::string damagedMemberText();

    // What was wrong with the last text a read refused (not well-formed
    // XML, with TinyXML's account and its line and column, e.g. "Error
    // reading end tag. (line 40, column 1)", nested too deep, or a member
    // of the data archive that is damaged), and the
    // file it came from; both empty while every read went well. The reader
    // has said so on the debug output; a caller that cannot go on without
    // the file tells the user.
    const std::string& readProblem() const { return m_readProblem; }
    const std::string& unreadFile() const { return m_unreadFile; }
    // The elements read as plain values named by their tags
    // (attributesAsChildren off, the element empty or its text first), in
    // the order read, each with its "id" ("" when it has none), so that
    // what is said of one can name it; also those a later element of the
    // same name replaced. Kept for the reads of this store only.
    typedef std::vector<std::pair<SmartPtr<AbstractProperty>, std::string>> PlainValues;
    const PlainValues& plainValues() const { return m_plainValues; }
    // A file that could not be read, and what was wrong with it; the form
    // in which the stores' users list them.
    struct UnreadFile {
        std::string file;
        std::string problem;
    };

    KbVector<std::string> fileList;
    std::string currentFileName;
    // 1: the archive's default flags apply; else 0 (disk), 2 (archive), 4 (scrambled).
    uint32_t sourceFlags;
    bool attributesAsChildren;
    bool condenseWhiteSpace;
    bool keepComments;

private:
    uint32_t effectiveFlags() const;
    // parse, naming the source in what is said about text it refuses.
    bool parseFrom(const std::string& text, const std::string& source);
    // The same with a text already made the parser's input (cut at its
    // first NUL, valid UTF-8, NULs after it).
    // With `message`, what would be logged is appended there instead.
    bool parsePrepared(const std::string& input, const std::string& source, std::string* message = nullptr);
    // readFile's reading from disk, its log text appended to `message`.
    bool readDiskFile(const std::string& name, std::string& message);
    // Adds a parsed document's entries to the store.
    void readDocument(const TiXmlDocument& document);
    AbstractProperty* readElement(const TiXmlElement* element) const;
    // readElement's two halves: the property with its attributes and text,
    // then (for nodes and vectors) its child elements and comments.
    AbstractProperty* makeProperty(const TiXmlElement* element) const;
    void readChildren(const TiXmlElement* element, AbstractProperty* into) const;
    void copyStoreFields(const PropertyStore& other);

    std::string m_readProblem;
    std::string m_unreadFile;
    // The values read in place of elements, with their ids.
    mutable PlainValues m_plainValues;
};

} // namespace Kb2
