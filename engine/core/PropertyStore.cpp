#include "engine/core/PropertyStore.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

#include <tinyxml.h>

#include "engine/core/ApplicationGlobals.h"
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
#include "platform/kernel32/ExactPaths.h"
#include "platform/kernel32/FileReplacing.h"
#include "platform/kernel32/kernel32.h"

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
// unreadable file (none is well-formed XML); only a regular file is read,
// and *notAFile (when given) says what is there instead.
bool readXmlFile(const std::string& path, std::string& text, std::string* notAFile = nullptr)
{
    std::FILE* file = openFile(normalizePath(path), "rb", notAFile);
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

// TinyXML's account of a document that did not parse, with where. An error
// TinyXML gives no place for is one it met where the text ran out (an
// element left open): the place is then the text's end.
std::string xmlErrorText(const TiXmlDocument& document, const char* input)
{
    int row = document.ErrorRow();
    int column = document.ErrorCol();
    const char* where = "line ";
    if (row <= 0) {
        where = "where the text ends, line ";
        row = 1;
        column = 1;
        for (const char* c = input; *c; ++c) {
            if (*c == '\n') {
                ++row;
                column = 1;
            } else {
                ++column;
            }
        }
    }
    return std::string(document.ErrorDesc()) + " (" + where + std::to_string(row) + ", column " +
           std::to_string(column) + ")";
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
    std::string said;
    if (!nestingAllowed(input)) {
        const std::string depth = std::to_string(kMaxNesting);
        m_readProblem = "its elements nest more than " + depth + " levels deep";
        said = source.empty() ? "XML text nests its elements more than " + depth + " levels deep; it is not read.\n"
                              : "The file '" + source + "' nests its elements more than " + depth +
                                    " levels deep; it is not read.\n";
    } else {
        TiXmlDocument document;
        {
            ParseTurn turn(condenseWhiteSpace ? CONDENSED : AS_WRITTEN);
            document.Parse(input.c_str(), nullptr, TIXML_ENCODING_UTF8);
        }
        if (!document.Error()) {
            readDocument(document);
            return true;
        }
        m_readProblem = xmlErrorText(document, input.c_str());
        // Text that is not a file's (a reply from the network, say) is
        // only refused: its reader decides what to say.
        if (!source.empty())
            said = "The file '" + source + "' is not well-formed XML: " + m_readProblem + "\n";
    }
    m_unreadFile = source;
    if (message)
        *message += said;
    else if (!said.empty())
        debugPrintf("%s", said.c_str());
    return false;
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

void PropertyStore::readDocument(const TiXmlDocument& document)
{
    for (const TiXmlNode* top = document.FirstChild(); top; top = top->NextSibling()) {
        const TiXmlElement* root = top->ToElement();
        if (!root)
            continue;
        for (const TiXmlNode* child = root->FirstChild(); child; child = child->NextSibling()) {
            if (const TiXmlComment* comment = child->ToComment()) {
                if (keepComments)
                    setProperty(PropertyValue::createComment(comment->Value()));
            } else if (const TiXmlElement* element = child->ToElement()) {
                setProperty(readElement(element));
            }
        }
    }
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
        m_plainValues.emplace_back(value, name);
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
        debugPrintf("The file '%s' could not be saved: %s.\n", path.c_str(), saveFailureText(path, error).c_str());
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
        bool damaged = false;
        std::string notAFile;
        if (Kb2::loadFile(name, *buffer, static_cast<int32_t>(flags), &damaged, &notAFile)) {
            std::string text;
            text.reserve(buffer->size() + kParserPadding);
            text.assign(reinterpret_cast<const char*>(buffer->data()), buffer->size());
            buffer = nullptr;
            makeParserInput(text);
            return store->parsePrepared(text, name);
        }
        if (!notAFile.empty()) {
            uint32_t resolved = flags;
            store->m_readProblem = notAFile;
            store->m_unreadFile = resolveFileName(resolved, name);
            debugPrintf("The file '%s' could not be read: %s.\n", store->m_unreadFile.c_str(), notAFile.c_str());
            return false;
        }
        if (damaged) {
            // Like text that is not well-formed: a caller that cannot go on
            // without the file tells the user why.
            store->m_readProblem = damagedMemberText();
            store->m_unreadFile = name;
            debugPrintf("The file '%s' could not be read: %s.\n", name.c_str(), store->m_readProblem.c_str());
            return false;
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
    std::string text;
    std::string notAFile;
    // A link that leads to no file is no missing file either: someone put
    // it there for the file, and the open says what it is, as for a pipe.
    if (!readXmlFile(name, text, &notAFile)) {
        if (!notAFile.empty()) {
            // Named, like text that is not well-formed: a caller that
            // cannot go on without the file tells the user why.
            m_readProblem = notAFile;
            m_unreadFile = name;
            message += "The file '" + name + "' could not be read: " + notAFile + ".\n";
            return false;
        }
        if (!fileExists(name)) {
            message += "The file '" + name + "' could not be found.\n";
            return true;
        }
        return false;
    }
    makeParserInput(text);
    return parsePrepared(text, name, &message);
}

void PropertyStore::loadSideBySide(const KbVector<PropertyStore*>& stores)
{
    const std::size_t count = static_cast<std::size_t>(stores.size());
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
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(toNativePath(name), error);
        jobs.push_back(Job{name, error ? 0 : static_cast<std::size_t>(size), std::string()});
    }
    // One thread more than the caller's for each further CPU the process
    // may run on, up to kSideBySideHelpers.
    const unsigned usable = static_cast<unsigned>(Kb2UsableProcessorCount());
    unsigned helpers = std::min<unsigned>(usable - 1, kSideBySideHelpers);
    helpers = std::min<unsigned>(helpers, jobs.empty() ? 0 : static_cast<unsigned>(jobs.size() - 1));
    // A few small files are read sooner than threads start (on a busy
    // machine a new thread may wait long for its first turn).
    std::size_t bytes = 0;
    for (const Job& job : jobs)
        bytes += job.size;
    if (bytes < kSideBySideBytes)
        helpers = 0;
    if (helpers == 0) {
        for (std::size_t i = 0; i < count; ++i) {
            if (PropertyStore* store = stores[static_cast<int32_t>(i)])
                store->load();
        }
        return;
    }
    // The biggest files first, so that the last to finish is a small one.
    std::vector<std::size_t> order(jobs.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&jobs](std::size_t a, std::size_t b) { return jobs[a].size > jobs[b].size; });
    shareWork(order.size(), helpers, [&jobs, &order, &stores](std::size_t taken) {
        const std::size_t index = order[taken];
        stores[static_cast<int32_t>(index)]->readDiskFile(jobs[index].name, jobs[index].message);
    });
    // What the reads had to say, in the order of the files.
    for (const Job& job : jobs) {
        if (!job.message.empty())
            debugPrintf("%s", job.message.c_str());
    }
}

std::string PropertyStore::saveFailureText(const std::string& diskPath, int error)
{
    // A save never replaces what is not a file, nor a link that leads to
    // nothing; say what is there.
    if (error == EISDIR || error == EINVAL || error == ENOENT || error == ENOTDIR || error == ELOOP) {
        const std::string there = notAFile(diskPath);
        if (!there.empty())
            return there;
    }
    return error != 0 ? std::strerror(error) : "the file could not be written";
}

std::string PropertyStore::saveAgainCondition(const std::string& diskPath, int error)
{
    // Whatever the error, a save never replaces what is not a file.
    if (!notAFile(diskPath).empty())
        return "once what is in its place is moved away";
    const std::string folder = kb2layer::folderSavedInto(toNativePath(diskPath));
    if (error == ENOSPC || error == EDQUOT)
        return "once the disk that holds '" + folder + "' has room";
    return "once '" + folder + "' is a folder you may write to";
}

std::string PropertyStore::saveFailureMessage(const std::string& diskPath, int error)
{
    // Once the game is closing nothing goes on, and nothing saves it later
    // in this run.
    const std::string notKept = isApplicationRunning()
                                    ? "The game goes on, but what changed since it was last saved is not kept."
                                    : "What changed since it was last saved is lost.";
    return "The file '" + diskPath + "' could not be saved (" + saveFailureText(diskPath, error) + "). " + notKept +
           " The game can save it again " + saveAgainCondition(diskPath, error) + ".";
}

std::string PropertyStore::keptName(const std::string& diskPath, int attempt)
{
    return diskPath + ".damaged" + (attempt > 1 ? std::to_string(attempt) : std::string());
}

std::string PropertyStore::allKeptNamesTaken(const std::string& diskPath)
{
    return "the names '" + keptName(diskPath, 1) + "' to '" + keptName(diskPath, kKeptNames) + "' are all taken";
}

void PropertyStore::leaveNotAFile(const std::string& diskPath, const std::string& reason)
{
    showMessageBox("The file '" + diskPath + "' could not be read: " + reason +
                       ". It is left as it is, and nothing is saved in its place until it is moved away.",
                   "Saved data");
}

bool PropertyStore::keepDamaged(const std::string& diskPath, const std::string& reason, std::string* failure)
{
    // Something that is not a file holds nothing to recover and may be in
    // use: it is neither moved nor written over.
    const std::string there = notAFile(diskPath);
    if (!there.empty()) {
        if (failure)
            *failure = there;
        leaveNotAFile(diskPath, reason.empty() ? there : reason);
        return false;
    }
    const int kNames = kKeptNames;
    const std::string why = reason.empty() ? std::string() : ": " + reason;
    const std::string native = toNativePath(diskPath);
    std::string kept;
    bool moved = false;
    std::string failed = allKeptNamesTaken(diskPath);
    // A link stays where it is, so that the new file goes where it leads:
    // what it names is kept as a copy of its bytes, never as a link.
    const bool link = kb2layer::exactPathKind(native) == kb2layer::PathKind::LINK;
    if (link)
        moved = copyToKeptName(diskPath, kept, failed);
    for (int attempt = 1; !link && attempt <= kNames && !moved; ++attempt) {
        kept = keptName(diskPath, attempt);
        // Nothing already kept is ever replaced: a taken name sends the
        // file on to the next one.
        errno = 0;
        if (kb2layer::moveToFreeName(native, toNativePath(kept))) {
            moved = true;
        } else if (errno != EEXIST) {
            failed = errno != 0 ? std::strerror(errno) : "it could not be moved";
            break;
        }
    }
    // The box is the one message (headless, on standard error).
    if (!moved) {
        if (failure)
            *failure = failed;
        showMessageBox("The file '" + diskPath + "' could not be read" + why + ", and it could not be set aside (" +
                           failed + "). It is left as it is, and what it holds is not saved again until it is "
                           "moved away.",
                       "Saved data");
        return false;
    }
    showMessageBox("The file '" + diskPath + "' could not be read" + why + ". It was kept as '" + kept +
                       "', and a new one is started.",
                   "Saved data");
    return true;
}

bool PropertyStore::copyToKeptName(const std::string& diskPath, std::string& kept, std::string& failure)
{
    kept.clear();
    failure.clear();
    std::string bytes;
    errno = 0;
    std::string notAFile;
    if (FILE* in = openFile(diskPath, "rb", &notAFile)) {
        char buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            bytes.append(buffer, got);
        if (std::ferror(in) != 0)
            failure = errno != 0 ? std::strerror(errno) : "it could not be read again";
        std::fclose(in);
    } else {
        failure = !notAFile.empty() ? notAFile : errno != 0 ? std::strerror(errno) : "it could not be read again";
    }
    if (!failure.empty())
        return false;
    // Written whole under a temporary name and only then given a free one
    // of these names, so that a copy cut short (the program killed) leaves
    // no partial copy, only a temporary file that the next start removes;
    // an earlier copy is never written over.
    std::vector<std::string> names;
    for (int attempt = 1; attempt <= kKeptNames; ++attempt)
        names.push_back(toNativePath(keptName(diskPath, attempt)));
    errno = 0;
    const int used = kb2layer::writeToFreeName(names, bytes);
    if (used >= 0) {
        kept = keptName(diskPath, used + 1);
        return true;
    }
    failure = errno == EEXIST ? allKeptNamesTaken(diskPath)
                              : errno != 0 ? std::strerror(errno) : "it could not be written";
    return false;
}

std::string PropertyStore::damagedMemberText()
{
    FileArchive* archive = FileArchive::getInstance();
    const std::string name = archive ? archive->getArchiveName() : std::string();
    return "the archive '" + toNativePath(name) + "' holds it damaged (it fails its check)";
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
    std::string notAFile;
    if (flags != 0) {
        SmartPtr<MemoryBuffer_t<unsigned char>> buffer(new MemoryBuffer_t<unsigned char>());
        bool damaged = false;
        if (Kb2::loadFile(fileName, *buffer, static_cast<int32_t>(flags), &damaged, &notAFile)) {
            text.assign(reinterpret_cast<const char*>(buffer->data()), buffer->size());
        } else if (damaged) {
            if (detail)
                *detail = damagedMemberText();
            return LOAD_DAMAGED;
        } else if (!notAFile.empty()) {
            if (detail)
                *detail = notAFile;
            return LOAD_NOT_A_FILE;
        } else if (!(resolved & LOAD_FROM_ARCHIVE) && fileExists(name))
            text.clear(); // there, but empty or unreadable
        else
            return LOAD_FILE_MISSING;
    } else if (!readXmlFile(name, text, &notAFile) && !notAFile.empty()) {
        if (detail)
            *detail = notAFile;
        return LOAD_NOT_A_FILE;
    } else if (!fileExists(name)) {
        return LOAD_FILE_MISSING;
    }
    const std::string input = parserInput(text);
    if (!nestingAllowed(input)) {
        if (detail)
            *detail = "its elements nest more than " + std::to_string(kMaxNesting) + " levels deep";
        return LOAD_NOT_WELL_FORMED;
    }
    TiXmlDocument document;
    {
        ParseTurn turn(AS_SET);
        document.Parse(input.c_str(), nullptr, TIXML_ENCODING_UTF8);
    }
    if (detail)
        *detail = document.Error() ? xmlErrorText(document, input.c_str()) : std::string("the XML is not accepted");
    return document.Error() && document.ErrorId() == TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY ? LOAD_NOT_XML
                                                                                           : LOAD_NOT_WELL_FORMED;
}

} // namespace Kb2
