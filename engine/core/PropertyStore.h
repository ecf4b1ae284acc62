// A property node read from and written to XML files. The root element's
// children become the store's children: the tag gives the kind ("Vector",
// the typed values "Integer", "Double", "Float", "Boolean", "String", else a
// node of that type), "id" gives the name, "value" or the text gives a value's
// text, and a node's other attributes become untyped children.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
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
    // The same, each file first outlined (outlineCollections): a file the
    // outline vouches for is not loaded, `outlined` is 1 at its place and
    // `names` there holds the names it gives; any other is loaded from the
    // text the outline read. Outlines run side by side with the loads.
    static void outlineOrLoadSideBySide(const KbVector<PropertyStore*>& stores,
                                        const std::vector<std::string>& collections,
                                        std::vector<std::unordered_set<std::string>>& names,
                                        std::vector<char>& outlined);
    // The most threads loadSideBySide adds to the caller's, and the least
    // the files must hold together for it to add any.
    static constexpr unsigned kSideBySideHelpers = 3;
    static constexpr std::size_t kSideBySideBytes = 256 * 1024;
    // Moves a file on disk that could not be read out of the way, to the
    // first free name of "<file>.damaged", "<file>.damaged2", ..., so that
    // the next save starts afresh without destroying what may still be
    // recovered, and tells the user, with the reason when one is given.
    // False when it could not be moved: the caller then must not write over
    // it.
    static bool keepDamaged(const std::string& diskPath, const std::string& reason = std::string());
    // Whether the file exists and holds well-formed XML.
    static bool canLoad(const std::string& fileName, PropertyStore* store);
    // Why canLoad says no: the file is missing, or it is there but is not
    // accepted as XML; then *detail (when given) holds the XML parser's
    // error and its line and column, e.g. "Error reading end tag. (line 40,
    // column 1)".
    enum LoadProblem { LOAD_OK, LOAD_FILE_MISSING, LOAD_NOT_WELL_FORMED };
    static LoadProblem diagnoseLoad(const std::string& fileName, PropertyStore* store, std::string* detail);
    // Whether the text is well-formed XML nested no deeper than kMaxNesting.
    static bool isWellFormedXml(const std::string& text);

    // Whether the one file of the list, read from disk, holds at its top
    // level nothing but nodes named by one of `collections`, each holding
    // elements; its tree is not built. Then `names` gets every name that
    // loading the file could give the entries of those nodes (each entry's
    // "id" and its tag). False as well for anything this quick look cannot
    // vouch for (references, a document type, names outside printable
    // ASCII, text beside the entries). When it says false, `scratch`
    // (which a caller looking at several files passes each time) holds the
    // file's text as a load reads it, or nothing when the file could not be
    // read; when it says true, `scratch` holds nothing of use.
    bool outlineCollections(const std::vector<std::string>& collections, std::unordered_set<std::string>& names,
                            std::string& scratch) const;
    // Files of at least this size are outlined where they lie in the file
    // cache instead of being read into `scratch` first.
    static constexpr std::size_t kOutlineMapBytes = 32 * 1024;
    // Hands over the one file's text, as outlineCollections read it, so that
    // the next load parses it instead of reading the file again (`text` is
    // left empty).
    void keepTextRead(std::string& text);

    // Whether the last load put off the entries of top-level nodes named in
    // putOffNodes, and every name those entries could give (each entry's
    // tag and "id").
    bool hasPutOffEntries() const { return !m_putOff.empty(); }
    const std::unordered_set<std::string>& putOffEntryNames() const { return m_putOffNames; }
    // Reads the entries a load put off into their nodes, as the load would
    // have read them, and lets go of the parsed text.
    void readPutOffEntries();

    // Top-level nodes of these names (by "id") have their entries read only
    // by readPutOffEntries: a load makes the node, with its attributes, in
    // its place, and keeps the parsed text for the entries. A well-formed
    // file is still required of the load as a whole. clone and save read
    // them first; other callers must, before they look inside those nodes.
    // Empty: a load reads everything at once.
    std::vector<std::string> putOffNodes;
    KbVector<std::string> fileList;
    std::string currentFileName;
    // 1: the archive's default flags apply; else 0 (disk), 2 (archive), 4 (scrambled).
    uint32_t sourceFlags;
    bool attributesAsChildren;
    bool condenseWhiteSpace;
    bool keepComments;

private:
    uint32_t effectiveFlags() const;
    // parse, naming the source in the message about too deep nesting.
    bool parseFrom(const std::string& text, const std::string& source);
    // The same with a text already made the parser's input (cut at its
    // first NUL, valid UTF-8, NULs after it).
    // With `message`, what would be logged is appended there instead.
    bool parsePrepared(const std::string& input, const std::string& source, std::string* message = nullptr);
    // readFile's reading from disk, its log text appended to `message`.
    bool readDiskFile(const std::string& name, std::string& message);
    // loadSideBySide, each file outlined first when `collections` is given.
    static void readSideBySide(const KbVector<PropertyStore*>& stores, const std::vector<std::string>* collections,
                               std::vector<std::unordered_set<std::string>>* names, std::vector<char>* outlined);
    bool readDocument(const TiXmlDocument& document);
    AbstractProperty* readElement(const TiXmlElement* element) const;
    // readElement's two halves: the property with its attributes and text,
    // then (for nodes and vectors) its child elements and comments.
    AbstractProperty* makeProperty(const TiXmlElement* element) const;
    void readChildren(const TiXmlElement* element, AbstractProperty* into) const;
    // Whether the root's child is a node whose entries the load puts off.
    bool putsOff(const TiXmlElement* element) const;

    // Nodes whose entries wait, with their elements in the kept document.
    struct PutOffEntries {
        SmartPtr<AbstractProperty> node;
        const TiXmlElement* element;
    };
    std::unique_ptr<TiXmlDocument> m_putOffDocument;
    std::vector<PutOffEntries> m_putOff;
    std::unordered_set<std::string> m_putOffNames;
    void copyStoreFields(const PropertyStore& other);

    // The text keepTextRead handed over, until the next load takes it.
    std::string m_textRead;
};

} // namespace Kb2
