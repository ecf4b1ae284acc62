#include "engine/core/PropertyStore.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <tinyxml.h>

#include "engine/core/FileArchive.h"
#include "engine/core/FileLoading.h"
#include "engine/core/Paths.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/Scrambling.h"
#include "engine/core/SharedWork.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/SystemServices.h"
#include "engine/core/UTF8String.h"
#include "engine/core/XmlNesting.h"
#include "platform/kernel32/FileReplacing.h"

namespace Kb2 {

namespace {

// TinyXML's whitespace switch is one global. Parses that want the same
// setting run side by side; one that wants the other waits until those have
// ended, and while it waits no more of them begin (so neither kind is kept
// waiting for ever).
std::mutex s_parseMutex;
std::condition_variable s_parseChanged;
int s_parsesRunning = 0;
bool s_parseCondenses = true;
int s_parsesWaiting[2] = {0, 0};

enum ParseSetting { CONDENSED, AS_WRITTEN, AS_SET };

class ParseTurn
{
public:
    explicit ParseTurn(ParseSetting setting)
    {
        std::unique_lock<std::mutex> lock(s_parseMutex);
        // A parse that does not care about the setting takes the one in force.
        const bool condense = setting == AS_SET ? s_parseCondenses : setting == CONDENSED;
        int& waiting = s_parsesWaiting[condense ? 1 : 0];
        const int& waitingOther = s_parsesWaiting[condense ? 0 : 1];
        ++waiting;
        s_parseChanged.wait(lock, [&] {
            return s_parsesRunning == 0 || (s_parseCondenses == condense && waitingOther == 0);
        });
        --waiting;
        if (s_parsesRunning == 0 && s_parseCondenses != condense) {
            s_parseCondenses = condense;
            TiXmlBase::SetCondenseWhiteSpace(condense);
        }
        ++s_parsesRunning;
    }
    ~ParseTurn()
    {
        std::lock_guard<std::mutex> lock(s_parseMutex);
        if (--s_parsesRunning == 0)
            s_parseChanged.notify_all();
    }
    ParseTurn(const ParseTurn&) = delete;
    ParseTurn& operator=(const ParseTurn&) = delete;
};

// TinyXML reads text up to its first NUL, and it takes the bytes after a
// UTF-8 lead byte as that character's own without looking at them, so a
// broken sequence swallows the "<" or the quote after it (and a NUL, reading
// on past it). The text is therefore cut at its first NUL, its ill-formed
// sequences are replaced by U+FFFD, and it is followed by enough NULs to stop
// any step past its end.
const std::size_t kParserPadding = 8;

// Makes `text` the parser's input in place: a text that is already valid
// UTF-8 up to its first NUL is neither copied nor rebuilt.
void makeParserInput(std::string& text)
{
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    if (!UTF8String::isValid(text))
        text = UTF8String::validated(text);
    text.append(kParserPadding, '\0');
}

std::string parserInput(const std::string& text)
{
    std::string input;
    input.reserve(text.size() + kParserPadding);
    input.assign(text.c_str());
    makeParserInput(input);
    return input;
}

// True when the text nests no deeper than the parser and the reader may
// recurse.
bool nestingAllowed(const std::string& input)
{
    return xmlNestingDepth(input, PropertyStore::kMaxNesting) <= PropertyStore::kMaxNesting;
}

// Reads a whole file from disk, straight into the text (one buffer, with
// room for the parser's padding) and, as TinyXML's LoadFile does, turns the
// line ends "\r\n" and "\r" into "\n". False for a missing, empty or
// unreadable file (none is well-formed XML).
bool readXmlFile(const std::string& path, std::string& text)
{
    std::FILE* file = openFile(normalizePath(path), "rb");
    if (!file)
        return false;
    bool ok = false;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        if (size > 0 && static_cast<unsigned long>(size) <= 0xFFFFFFFFul && std::fseek(file, 0, SEEK_SET) == 0) {
            text.clear();
            text.reserve(static_cast<std::size_t>(size) + kParserPadding);
            text.resize(static_cast<std::size_t>(size));
            ok = std::fread(&text[0], 1, text.size(), file) == text.size();
        }
    }
    std::fclose(file);
    if (!ok) {
        text.clear();
        return false;
    }
    char* bytes = &text[0];
    const std::size_t size = text.size();
    char* out = static_cast<char*>(std::memchr(bytes, '\r', size));
    if (!out)
        return true;
    for (const char* in = out; in < bytes + size; ++in) {
        if (*in != '\r') {
            *out++ = *in;
        } else {
            *out++ = '\n';
            if (in + 1 < bytes + size && in[1] == '\n')
                ++in;
        }
    }
    text.resize(static_cast<std::size_t>(out - bytes));
    return true;
}

bool isTypedValueTag(const std::string& tag)
{
    return tag == "Integer" || tag == "Double" || tag == "Float" || tag == "Boolean" || tag == "String";
}

const TiXmlText* firstText(const TiXmlElement* element)
{
    for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling()) {
        if (const TiXmlText* text = child->ToText())
            return text;
    }
    return nullptr;
}

} // namespace

PropertyStore::PropertyStore(const std::string& fileName)
    : PropertyNode("", "root"),
      sourceFlags(LOAD_USE_DEFAULTS),
      attributesAsChildren(true),
      condenseWhiteSpace(true),
      keepComments(false)
{
    if (!fileName.empty()) {
        fileList.pushBack(fileName);
        currentFileName = fileName;
    }
}

PropertyStore::~PropertyStore() = default;

void PropertyStore::copyStoreFields(const PropertyStore& other)
{
    fileList.assign(other.fileList);
    currentFileName = other.currentFileName;
    sourceFlags = other.sourceFlags;
    attributesAsChildren = other.attributesAsChildren;
    condenseWhiteSpace = other.condenseWhiteSpace;
    keepComments = other.keepComments;
}

AbstractProperty* PropertyStore::clone() const
{
    // A copy holds everything: entries put off are read first.
    const_cast<PropertyStore*>(this)->readPutOffEntries();
    PropertyStore* copy = new PropertyStore();
    copy->m_name = m_name;
    copy->m_typeName = m_typeName;
    copy->copyStoreFields(*this);
    cloneChildrenInto(*copy);
    return copy;
}

void PropertyStore::assign(const AbstractProperty& other)
{
    PropertyNode::assign(other);
    if (const PropertyStore* store = dynamic_cast<const PropertyStore*>(&other)) {
        if (store != this)
            copyStoreFields(*store);
    }
}

uint32_t PropertyStore::effectiveFlags() const
{
    return sourceFlags == LOAD_USE_DEFAULTS ? static_cast<uint32_t>(FileArchive::getDefaultFlags()) : sourceFlags;
}

bool PropertyStore::load()
{
    uint32_t flags = effectiveFlags();
    bool ok = true;
    for (const std::string& file : fileList) {
        if (!readFile(flags, this, file))
            ok = false;
    }
    return ok;
}

bool PropertyStore::loadFile(const std::string& fileName)
{
    fileList.pushBack(fileName);
    currentFileName = fileName;
    return readFile(effectiveFlags(), this, fileName);
}

bool PropertyStore::parse(const std::string& text)
{
    return parseFrom(text, std::string());
}

bool PropertyStore::parseFrom(const std::string& text, const std::string& source)
{
    return parsePrepared(parserInput(text), source);
}

bool PropertyStore::parsePrepared(const std::string& input, const std::string& source, std::string* message)
{
    if (!nestingAllowed(input)) {
        const std::string depth = std::to_string(kMaxNesting);
        const std::string said =
            source.empty() ? "XML text nests its elements more than " + depth + " levels deep; it is not read.\n"
                           : "The file '" + source + "' nests its elements more than " + depth +
                                 " levels deep; it is not read.\n";
        if (message)
            *message += said;
        else
            debugPrintf("%s", said.c_str());
        return false;
    }
    // Entries an earlier load put off come first, as they stand before
    // whatever this text adds.
    readPutOffEntries();
    std::unique_ptr<TiXmlDocument> document(new TiXmlDocument());
    {
        ParseTurn turn(condenseWhiteSpace ? CONDENSED : AS_WRITTEN);
        document->Parse(input.c_str(), nullptr, TIXML_ENCODING_UTF8);
    }
    const bool read = readDocument(*document);
    if (!m_putOff.empty())
        m_putOffDocument = std::move(document);
    return read;
}

void PropertyStore::readPutOffEntries()
{
    for (const PutOffEntries& entries : m_putOff)
        readChildren(entries.element, entries.node.get());
    m_putOff.clear();
    m_putOffNames.clear();
    m_putOffDocument.reset();
}

bool PropertyStore::putsOff(const TiXmlElement* element) const
{
    if (putOffNodes.empty())
        return false;
    const char* id = element->Attribute("id");
    if (!id || std::find(putOffNodes.begin(), putOffNodes.end(), id) == putOffNodes.end())
        return false;
    // Only what readElement makes a node, and only for entries.
    const std::string& tag = element->ValueStr();
    if (tag == "Vector" || isTypedValueTag(tag) || !element->FirstChildElement())
        return false;
    return attributesAsChildren || !element->FirstChild()->ToText();
}

bool PropertyStore::isWellFormedXml(const std::string& text)
{
    const std::string input = parserInput(text);
    if (!nestingAllowed(input))
        return false;
    TiXmlDocument document;
    ParseTurn turn(AS_SET);
    document.Parse(input.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return !document.Error();
}

bool PropertyStore::readDocument(const TiXmlDocument& document)
{
    if (document.Error())
        return false;
    for (const TiXmlNode* top = document.FirstChild(); top; top = top->NextSibling()) {
        const TiXmlElement* root = top->ToElement();
        if (!root)
            continue;
        for (const TiXmlNode* child = root->FirstChild(); child; child = child->NextSibling()) {
            if (const TiXmlComment* comment = child->ToComment()) {
                if (keepComments)
                    setProperty(PropertyValue::createComment(comment->Value()));
            } else if (const TiXmlElement* element = child->ToElement()) {
                if (!putsOff(element)) {
                    setProperty(readElement(element));
                    continue;
                }
                AbstractProperty* node = makeProperty(element);
                m_putOff.push_back(PutOffEntries{node, element});
                for (const TiXmlElement* entry = element->FirstChildElement(); entry;
                     entry = entry->NextSiblingElement()) {
                    m_putOffNames.insert(entry->ValueStr());
                    const char* id = entry->Attribute("id");
                    m_putOffNames.insert(id ? id : "");
                }
                setProperty(node);
            }
        }
    }
    return true;
}

AbstractProperty* PropertyStore::readElement(const TiXmlElement* element) const
{
    AbstractProperty* result = makeProperty(element);
    readChildren(element, result);
    return result;
}

AbstractProperty* PropertyStore::makeProperty(const TiXmlElement* element) const
{
    const std::string& tag = element->ValueStr();
    const char* id = element->Attribute("id");
    const std::string name = id ? id : "";

    PropertyValue* value = nullptr;
    PropertyVector* vector = nullptr;
    PropertyNode* node = nullptr;
    if (tag == "Vector") {
        vector = new PropertyVector(name);
    } else if (isTypedValueTag(tag)) {
        value = new PropertyValue(name, tag, std::string());
    } else if (!attributesAsChildren && (!element->FirstChild() || element->FirstChild()->ToText())) {
        value = new PropertyValue(tag, std::string(), std::string());
    } else {
        node = new PropertyNode(name, tag);
    }
    AbstractProperty* result = value ? static_cast<AbstractProperty*>(value)
                             : vector ? static_cast<AbstractProperty*>(vector)
                                      : static_cast<AbstractProperty*>(node);

    if (value || node) {
        for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next()) {
            const std::string& attributeName = attribute->NameTStr();
            if (attributeName == "id")
                continue;
            if (value) {
                if (attributeName == "value")
                    value->setText(attribute->ValueStr());
            } else {
                node->setProperty(new PropertyValue(attributeName, attribute->ValueStr(), true));
            }
        }
        if (const TiXmlText* text = firstText(element)) {
            if (value)
                value->setText(text->ValueStr());
            else if (attributesAsChildren)
                node->setProperty(new PropertyValue("value", "String", text->ValueStr()));
        }
    }

    return result;
}

void PropertyStore::readChildren(const TiXmlElement* element, AbstractProperty* into) const
{
    PropertyVector* vector = into->getKind() == AbstractProperty::KIND_VECTOR ? static_cast<PropertyVector*>(into) : nullptr;
    PropertyNode* node = into->getKind() == AbstractProperty::KIND_NODE ? static_cast<PropertyNode*>(into) : nullptr;
    if (vector || node) {
        for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling()) {
            AbstractProperty* read = nullptr;
            if (const TiXmlComment* comment = child->ToComment()) {
                if (keepComments)
                    read = PropertyValue::createComment(comment->Value());
            } else if (const TiXmlElement* childElement = child->ToElement()) {
                read = readElement(childElement);
            }
            if (!read)
                continue;
            if (vector)
                vector->add(read);
            else
                node->setProperty(read);
        }
    }
}

void PropertyStore::writeId(const AbstractProperty* property, TiXmlElement* element)
{
    if (!property->getName().empty())
        element->SetAttribute("id", property->getName());
}

void PropertyStore::write(const AbstractProperty* property, TiXmlNode* parent, bool inNode)
{
    switch (property->getKind()) {
    case AbstractProperty::KIND_COMMENT:
        if (keepComments) {
            TiXmlComment* comment = new TiXmlComment(property->getName().c_str());
            parent->LinkEndChild(comment);
        }
        return;
    case AbstractProperty::KIND_VECTOR: {
        TiXmlElement* element = new TiXmlElement(property->getTypeName());
        parent->LinkEndChild(element);
        writeId(property, element);
        for (const SmartPtr<AbstractProperty>& child : static_cast<const PropertyVector*>(property)->getElements())
            write(child.get(), element, false);
        return;
    }
    case AbstractProperty::KIND_NODE: {
        TiXmlElement* element = new TiXmlElement(property->getTypeName());
        parent->LinkEndChild(element);
        writeId(property, element);
        for (const SmartPtr<AbstractProperty>& child : static_cast<const PropertyNode*>(property)->getChildren())
            write(child.get(), element, true);
        return;
    }
    case AbstractProperty::KIND_VALUE: {
        const PropertyValue* value = static_cast<const PropertyValue*>(property);
        TiXmlElement* parentElement = parent->ToElement();
        // An attribute needs a name: an unnamed value is written as an element.
        if (inNode && attributesAsChildren && value->getTypeName().empty() && parentElement &&
            !value->getName().empty()) {
            parentElement->SetAttribute(value->getName(), value->getText());
            return;
        }
        TiXmlElement* element = new TiXmlElement(value->getTypeName().empty() ? "String" : value->getTypeName());
        parent->LinkEndChild(element);
        writeId(value, element);
        element->LinkEndChild(new TiXmlText(value->getText()));
        return;
    }
    default:
        return;
    }
}

bool PropertyStore::save()
{
    readPutOffEntries();
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", ""));
    write(this, &document, false);

    uint32_t flags = effectiveFlags();
    std::string path = normalizePath(resolveFileName(flags, currentFileName));

    TiXmlPrinter printer;
    document.Accept(&printer);
    // Text from outside that slipped in unchecked would make the file
    // unreadable: it is written as valid UTF-8 whatever the tree holds.
    std::string bytes = UTF8String::validated(printer.Str());
    if (flags & LOAD_SCRAMBLED)
        descrambleBuffer(&bytes[0], bytes.size());

    if (path.empty() || !kb2layer::replaceFile(path, bytes)) {
        const int error = path.empty() ? ENOENT : errno;
        debugPrintf("The file '%s' could not be saved: %s.\n", path.c_str(), std::strerror(error));
        // The reason stays for the caller.
        errno = error;
        return false;
    }
    return true;
}

bool PropertyStore::readFile(uint32_t flags, PropertyStore* store, const std::string& fileName)
{
    if (!store)
        return false;
    std::string name = normalizePath(fileName);
    if (flags != 0) {
        SmartPtr<MemoryBuffer_t<unsigned char>> buffer(new MemoryBuffer_t<unsigned char>());
        if (Kb2::loadFile(name, *buffer, static_cast<int32_t>(flags))) {
            std::string text;
            text.reserve(buffer->size() + kParserPadding);
            text.assign(reinterpret_cast<const char*>(buffer->data()), buffer->size());
            buffer = nullptr;
            makeParserInput(text);
            return store->parsePrepared(text, name);
        }
        debugPrintf("The %s file '%s' wasn't found.\n", (flags & LOAD_SCRAMBLED) ? "ENCRYPTED" : "ZIP", name.c_str());
        return false;
    }

    std::string message;
    const bool read = store->readDiskFile(name, message);
    if (!message.empty())
        debugPrintf("%s", message.c_str());
    return read;
}

bool PropertyStore::readDiskFile(const std::string& name, std::string& message)
{
    if (!m_textRead.empty()) {
        std::string text;
        text.swap(m_textRead);
        makeParserInput(text);
        return parsePrepared(text, name, &message);
    }
    if (!fileExists(name)) {
        message += "The file '" + name + "' could not be found.";
        return true;
    }
    std::string text;
    if (!readXmlFile(name, text))
        return false;
    makeParserInput(text);
    return parsePrepared(text, name, &message);
}

namespace {

// A name the quick look takes as it is: printable ASCII without references.
bool plainName(const char* name, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        const char c = name[i];
        if (c <= ' ' || c > '~' || c == '&')
            return false;
    }
    return true;
}

// White space as the "C" locale's isspace sees it.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

namespace {

bool startsWith(const char* at, const char* end, const char* literal, std::size_t length)
{
    return static_cast<std::size_t>(end - at) >= length && std::memcmp(at, literal, length) == 0;
}

// The first `literal` at or after `at`, or null.
const char* findLiteral(const char* at, const char* end, const char* literal, std::size_t length)
{
    while (static_cast<std::size_t>(end - at) >= length) {
        const char* first = static_cast<const char*>(std::memchr(at, literal[0], static_cast<std::size_t>(end - at)));
        if (!first || static_cast<std::size_t>(end - first) < length)
            return nullptr;
        if (std::memcmp(first, literal, length) == 0)
            return first;
        at = first + 1;
    }
    return nullptr;
}

const char* findChar(const char* at, const char* end, char c)
{
    return at >= end ? nullptr : static_cast<const char*>(std::memchr(at, c, static_cast<std::size_t>(end - at)));
}

// The outline of a whole text (see outlineCollections).
bool outlineText(const char* text, std::size_t size, const std::vector<std::string>& collections,
                 std::unordered_set<std::string>& names)
{
    // The parser stops at a NUL.
    if (std::memchr(text, 0, size))
        return false;
    const char* const end = text + size;
    int depth = 0;
    bool rootSeen = false;
    // Whether the open top-level node has shown an element yet.
    bool entrySeen = false;
    const char* i = text;
    while (i < end) {
        const char* open = findChar(i, end, '<');
        // Text inside a top-level node, before its entries or between them,
        // would change how the node is read.
        const char* textEnd = open ? open : end;
        if (depth == 2) {
            for (const char* c = i; c < textEnd; ++c) {
                if (*c != ' ' && *c != '\t' && *c != '\n')
                    return false;
            }
        }
        if (!open)
            return depth == 0 && rootSeen;
        i = open;
        if (startsWith(i, end, "<!--", 4)) {
            const char* close = findLiteral(i + 4, end, "-->", 3);
            if (!close)
                return false;
            i = close + 3;
            continue;
        }
        if (startsWith(i, end, "<?", 2)) {
            const char* close = findLiteral(i + 2, end, "?>", 2);
            if (!close || depth > 0)
                return false;
            i = close + 2;
            continue;
        }
        if (startsWith(i, end, "<![CDATA[", 9)) {
            const char* close = findLiteral(i + 9, end, "]]>", 3);
            if (!close || depth <= 2)
                return false;
            i = close + 3;
            continue;
        }
        if (startsWith(i, end, "<!", 2))
            return false;
        if (startsWith(i, end, "</", 2)) {
            const char* close = findChar(i + 2, end, '>');
            if (!close || depth == 0)
                return false;
            if (depth == 2 && !entrySeen)
                return false;
            --depth;
            i = close + 1;
            continue;
        }
        // A start tag: its name, then its attributes up to ">" or "/>".
        // Names are looked at where they stand; only the top level's and
        // the entries' are copied out.
        const char* j = i + 1;
        while (j < end && !isSpace(*j) && *j != '>' && *j != '/')
            ++j;
        const char* const tagStart = i + 1;
        const std::size_t tagLength = static_cast<std::size_t>(j - tagStart);
        const char* idStart = text;
        std::size_t idLength = 0;
        bool hasId = false;
        bool otherAttributes = false;
        bool closed = false;
        for (;;) {
            while (j < end && isSpace(*j))
                ++j;
            if (j >= end)
                return false;
            if (*j == '>') {
                ++j;
                break;
            }
            if (startsWith(j, end, "/>", 2)) {
                j += 2;
                closed = true;
                break;
            }
            const char* const nameStart = j;
            while (j < end && *j != '=' && *j != '>' && !isSpace(*j))
                ++j;
            const bool isId = j - nameStart == 2 && nameStart[0] == 'i' && nameStart[1] == 'd';
            while (j < end && isSpace(*j))
                ++j;
            if (j >= end || *j != '=')
                return false;
            ++j;
            while (j < end && isSpace(*j))
                ++j;
            if (j >= end || (*j != '"' && *j != '\''))
                return false;
            const char* const valueEnd = findChar(j + 1, end, *j);
            if (!valueEnd)
                return false;
            if (isId) {
                if (hasId)
                    return false;
                hasId = true;
                idStart = j + 1;
                idLength = static_cast<std::size_t>(valueEnd - j - 1);
            } else {
                otherAttributes = true;
            }
            j = valueEnd + 1;
        }
        if (tagLength == 0 || !plainName(tagStart, tagLength) || !plainName(idStart, idLength))
            return false;
        if (depth == 0) {
            if (rootSeen)
                return false;
            rootSeen = true;
        } else if (depth == 1) {
            // A top-level entry: a node of one of the collections (its
            // other attributes would be entries too).
            if (closed || otherAttributes || tagLength != 4 || std::memcmp(tagStart, "Node", 4) != 0)
                return false;
            bool known = false;
            for (const std::string& collection : collections)
                known = known || (collection.size() == idLength && std::memcmp(collection.data(), idStart, idLength) == 0);
            if (!known)
                return false;
            entrySeen = false;
        } else if (depth == 2) {
            entrySeen = true;
            names.emplace(tagStart, tagLength);
            names.emplace(idStart, idLength);
        }
        if (!closed)
            ++depth;
        i = j;
    }
    return rootSeen && depth == 0;
}

// A file mapped into memory for reading, or nothing when it cannot be.
class MappedFile
{
public:
    explicit MappedFile(const std::string& path)
    {
        const int descriptor = ::open(toNativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            return;
        struct stat info;
        if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
            static_cast<unsigned long long>(info.st_size) <= 0xFFFFFFFFull) {
            // Pages already in the file cache are mapped at once: no fault
            // and no copy per page.
            void* bytes = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                                 descriptor, 0);
            if (bytes != MAP_FAILED) {
                m_bytes = static_cast<const char*>(bytes);
                m_size = static_cast<std::size_t>(info.st_size);
            }
        }
        ::close(descriptor);
    }
    ~MappedFile()
    {
        if (m_bytes)
            ::munmap(const_cast<char*>(m_bytes), m_size);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const char* bytes() const { return m_bytes; }
    std::size_t size() const { return m_size; }

private:
    const char* m_bytes = nullptr;
    std::size_t m_size = 0;
};

} // namespace

bool PropertyStore::outlineCollections(const std::vector<std::string>& collections,
                                       std::unordered_set<std::string>& names, std::string& scratch) const
{
    std::string& text = scratch;
    text.clear();
    if (fileList.size() != 1 || effectiveFlags() != 0)
        return false;
    const std::string name = normalizePath(fileList[0]);
    struct stat info;
    if (::stat(toNativePath(name).c_str(), &info) == 0 && static_cast<unsigned long long>(info.st_size) >= kOutlineMapBytes) {
        // A big file is looked at where it lies; it is copied out only when
        // the outline cannot vouch for it and it must be loaded.
        MappedFile mapped(name);
        if (mapped.bytes() && !std::memchr(mapped.bytes(), '\r', mapped.size())) {
            if (outlineText(mapped.bytes(), mapped.size(), collections, names))
                return true;
            text.reserve(mapped.size() + kParserPadding);
            text.assign(mapped.bytes(), mapped.size());
            return false;
        }
    }
    // readXmlFile leaves the text empty when it fails.
    if (!readXmlFile(name, text))
        return false;
    return outlineText(text.data(), text.size(), collections, names);
}

void PropertyStore::keepTextRead(std::string& text)
{
    m_textRead.clear();
    m_textRead.swap(text);
}

void PropertyStore::loadSideBySide(const KbVector<PropertyStore*>& stores)
{
    readSideBySide(stores, nullptr, nullptr, nullptr);
}

void PropertyStore::outlineOrLoadSideBySide(const KbVector<PropertyStore*>& stores,
                                            const std::vector<std::string>& collections,
                                            std::vector<std::unordered_set<std::string>>& names,
                                            std::vector<char>& outlined)
{
    readSideBySide(stores, &collections, &names, &outlined);
}

void PropertyStore::readSideBySide(const KbVector<PropertyStore*>& stores, const std::vector<std::string>* collections,
                                   std::vector<std::unordered_set<std::string>>* names, std::vector<char>* outlined)
{
    const std::size_t count = static_cast<std::size_t>(stores.size());
    if (collections) {
        names->assign(count, std::unordered_set<std::string>());
        outlined->assign(count, 0);
    }
    // One store's file: outlined when asked for and it can be, else loaded
    // from the text the outline read. With `message`, what the load would
    // log is appended there.
    auto readOne = [&](std::size_t index, const std::string* name, std::string* message) {
        PropertyStore* store = stores[static_cast<int32_t>(index)];
        if (!store)
            return;
        if (collections) {
            std::string text;
            if (store->outlineCollections(*collections, (*names)[index], text)) {
                (*outlined)[index] = 1;
                return;
            }
            store->keepTextRead(text);
        }
        if (message)
            store->readDiskFile(*name, *message);
        else
            store->load();
    };
    struct Job {
        std::string name;
        std::size_t size;
        std::string message;
    };
    std::vector<Job> jobs;
    for (PropertyStore* store : stores) {
        if (!store || store->fileList.size() != 1 || store->effectiveFlags() != 0) {
            // Files from the archive are read one after another, as ever.
            jobs.clear();
            break;
        }
        const std::string name = normalizePath(store->fileList[0]);
        struct stat info;
        const bool known = ::stat(toNativePath(name).c_str(), &info) == 0;
        jobs.push_back(Job{name, known ? static_cast<std::size_t>(info.st_size) : 0, std::string()});
    }
    // One thread more than the caller's for each further CPU the process
    // may run on, up to kSideBySideHelpers.
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int usable = sched_getaffinity(0, sizeof(cpus), &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    unsigned helpers = std::min<unsigned>(usable > 1 ? static_cast<unsigned>(usable - 1) : 0, kSideBySideHelpers);
    helpers = std::min<unsigned>(helpers, jobs.empty() ? 0 : static_cast<unsigned>(jobs.size() - 1));
    // A few small files are read sooner than threads start (on a busy
    // machine a new thread may wait long for its first turn).
    std::size_t bytes = 0;
    for (const Job& job : jobs)
        bytes += job.size;
    if (bytes < kSideBySideBytes)
        helpers = 0;
    if (helpers == 0) {
        for (std::size_t i = 0; i < count; ++i)
            readOne(i, nullptr, nullptr);
        return;
    }
    // The biggest files first, so that the last to finish is a small one.
    std::vector<std::size_t> order(jobs.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&jobs](std::size_t a, std::size_t b) { return jobs[a].size > jobs[b].size; });
    shareWork(order.size(), helpers, [&jobs, &order, &readOne](std::size_t taken) {
        const std::size_t index = order[taken];
        readOne(index, &jobs[index].name, &jobs[index].message);
    });
    // What the reads had to say, in the order of the files.
    for (const Job& job : jobs) {
        if (!job.message.empty())
            debugPrintf("%s", job.message.c_str());
    }
}

bool PropertyStore::keepDamaged(const std::string& diskPath, const std::string& reason)
{
    const std::string why = reason.empty() ? std::string() : ": " + reason;
    const std::string native = toNativePath(diskPath);
    std::string kept;
    bool moved = false;
    for (int attempt = 1; attempt <= 100 && !moved; ++attempt) {
        kept = diskPath + ".damaged" + (attempt > 1 ? std::to_string(attempt) : std::string());
        // link() never replaces an existing file; the damaged file is then
        // unlinked from its own name.
        if (::link(native.c_str(), toNativePath(kept).c_str()) == 0) {
            ::unlink(native.c_str());
            moved = true;
        } else if (errno != EEXIST) {
            // A file system without hard links: a rename to a free name.
            struct stat info;
            if (::lstat(toNativePath(kept).c_str(), &info) != 0 && errno == ENOENT &&
                std::rename(native.c_str(), toNativePath(kept).c_str()) == 0)
                moved = true;
            break;
        }
    }
    // The box is the one message (headless, on standard error).
    if (!moved) {
        showMessageBox("The file '" + diskPath + "' could not be read" + why +
                           ", and it could not be set aside. It is left as it is, and what it holds is not saved "
                           "again until it is moved away.",
                       "Saved data");
        return false;
    }
    showMessageBox("The file '" + diskPath + "' could not be read" + why + ". It was kept as '" + kept +
                       "', and a new one is started.",
                   "Saved data");
    return true;
}

bool PropertyStore::canLoad(const std::string& fileName, PropertyStore* store)
{
    if (!store)
        return false;
    uint32_t flags = store->effectiveFlags();
    if (!(flags & LOAD_FROM_ARCHIVE)) {
        uint32_t resolved = flags;
        if (!fileExists(resolveFileName(resolved, fileName)))
            return false;
    }
    if (flags != 0) {
        SmartPtr<MemoryBuffer_t<unsigned char>> buffer(new MemoryBuffer_t<unsigned char>());
        if (!Kb2::loadFile(fileName, *buffer, static_cast<int32_t>(flags)))
            return false;
        return isWellFormedXml(std::string(reinterpret_cast<const char*>(buffer->data()), buffer->size()));
    }
    std::string text;
    if (!readXmlFile(fileName, text))
        return false;
    return isWellFormedXml(text);
}

PropertyStore::LoadProblem PropertyStore::diagnoseLoad(const std::string& fileName, PropertyStore* store,
                                                       std::string* detail)
{
    if (detail)
        detail->clear();
    if (!store)
        return LOAD_FILE_MISSING;
    if (canLoad(fileName, store))
        return LOAD_OK;
    uint32_t flags = store->effectiveFlags();
    uint32_t resolved = flags;
    const std::string name = resolveFileName(resolved, fileName);
    std::string text;
    if (flags != 0) {
        SmartPtr<MemoryBuffer_t<unsigned char>> buffer(new MemoryBuffer_t<unsigned char>());
        if (Kb2::loadFile(fileName, *buffer, static_cast<int32_t>(flags)))
            text.assign(reinterpret_cast<const char*>(buffer->data()), buffer->size());
        else if (!(resolved & LOAD_FROM_ARCHIVE) && fileExists(name))
            text.clear(); // there, but empty or unreadable
        else
            return LOAD_FILE_MISSING;
    } else if (!fileExists(name)) {
        return LOAD_FILE_MISSING;
    } else {
        readXmlFile(name, text);
    }
    if (detail) {
        const std::string input = parserInput(text);
        if (!nestingAllowed(input)) {
            *detail = "its elements nest more than " + std::to_string(kMaxNesting) + " levels deep";
            return LOAD_NOT_WELL_FORMED;
        }
        TiXmlDocument document;
        {
            ParseTurn turn(AS_SET);
            document.Parse(input.c_str(), nullptr, TIXML_ENCODING_UTF8);
        }
        if (document.Error())
            *detail = std::string(document.ErrorDesc()) + " (line " + std::to_string(document.ErrorRow()) +
                      ", column " + std::to_string(document.ErrorCol()) + ")";
        else
            *detail = "the XML is not accepted";
    }
    return LOAD_NOT_WELL_FORMED;
}

} // namespace Kb2
