#include "engine/core/PropertyStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <tinyxml.h>

#include "engine/core/FileArchive.h"
#include "engine/core/FileLoading.h"
#include "engine/core/Paths.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/Scrambling.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/SystemServices.h"
#include "engine/core/UTF8String.h"
#include "engine/core/XmlNesting.h"
#include "platform/kernel32/FileReplacing.h"

namespace Kb2 {

namespace {

// TinyXML's whitespace switch is one global: it is set and used under this
// lock, so parses on the loader thread and the main thread do not mix.
std::mutex s_tinyXmlMutex;

// TinyXML reads text up to its first NUL, and it takes the bytes after a
// UTF-8 lead byte as that character's own without looking at them, so a
// broken sequence swallows the "<" or the quote after it (and a NUL, reading
// on past it). The text is therefore cut at its first NUL, its ill-formed
// sequences are replaced by U+FFFD, and it is followed by enough NULs to stop
// any step past its end.
std::string parserInput(const std::string& text)
{
    std::string input = UTF8String::validated(std::string(text.c_str()));
    input.append(8, '\0');
    return input;
}

// True when the text nests no deeper than the parser and the reader may
// recurse.
bool nestingAllowed(const std::string& input)
{
    return xmlNestingDepth(input, PropertyStore::kMaxNesting) <= PropertyStore::kMaxNesting;
}

// Reads a whole file from disk through the whole-file loader and, as
// TinyXML's LoadFile does, turns the line ends "\r\n" and "\r" into "\n".
// False for a missing, empty or unreadable file (none is well-formed XML).
bool readXmlFile(const std::string& path, std::string& text)
{
    SmartPtr<MemoryBuffer_t<unsigned char>> buffer(new MemoryBuffer_t<unsigned char>());
    if (!Kb2::loadFile(path, *buffer, LOAD_FROM_DISK))
        return false;
    const char* bytes = reinterpret_cast<const char*>(buffer->data());
    const std::size_t size = buffer->size();
    text.clear();
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == '\r') {
            text += '\n';
            if (i + 1 < size && bytes[i + 1] == '\n')
                ++i;
        } else {
            text += bytes[i];
        }
    }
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
    const std::string input = parserInput(text);
    if (!nestingAllowed(input)) {
        if (source.empty())
            debugPrintf("XML text nests its elements more than %d levels deep; it is not read.\n",
                        static_cast<int>(kMaxNesting));
        else
            debugPrintf("The file '%s' nests its elements more than %d levels deep; it is not read.\n",
                        source.c_str(), static_cast<int>(kMaxNesting));
        return false;
    }
    TiXmlDocument document;
    {
        std::lock_guard<std::mutex> lock(s_tinyXmlMutex);
        TiXmlBase::SetCondenseWhiteSpace(condenseWhiteSpace);
        document.Parse(input.c_str(), nullptr, TIXML_ENCODING_UTF8);
    }
    return readDocument(document);
}

bool PropertyStore::isWellFormedXml(const std::string& text)
{
    const std::string input = parserInput(text);
    if (!nestingAllowed(input))
        return false;
    TiXmlDocument document;
    std::lock_guard<std::mutex> lock(s_tinyXmlMutex);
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
                setProperty(readElement(element));
            }
        }
    }
    return true;
}

AbstractProperty* PropertyStore::readElement(const TiXmlElement* element) const
{
    const std::string tag = element->ValueStr();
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
            const std::string attributeName = attribute->NameTStr();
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
    return result;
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
            return store->parseFrom(std::string(reinterpret_cast<const char*>(buffer->data()), buffer->size()), name);
        }
        debugPrintf("The %s file '%s' wasn't found.\n", (flags & LOAD_SCRAMBLED) ? "ENCRYPTED" : "ZIP", name.c_str());
        return false;
    }

    if (!fileExists(name)) {
        debugPrintf("%s", ("The file '" + name + "' could not be found.").c_str());
        return true;
    }
    std::string text;
    return readXmlFile(name, text) && store->parseFrom(text, name);
}

bool PropertyStore::keepDamaged(const std::string& diskPath)
{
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
    if (!moved) {
        debugPrintf("The file '%s' is damaged and could not be set aside; it is left as it is.\n", diskPath.c_str());
        showMessageBox("The file '" + diskPath +
                           "' could not be read, and it could not be set aside. It is left as it is, and "
                           "what it holds is not saved again until it is moved away.",
                       "Saved data");
        return false;
    }
    debugPrintf("The file '%s' is damaged; it was kept as '%s'.\n", diskPath.c_str(), kept.c_str());
    showMessageBox("The file '" + diskPath + "' could not be read. It was kept as '" + kept +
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
            std::lock_guard<std::mutex> lock(s_tinyXmlMutex);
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
