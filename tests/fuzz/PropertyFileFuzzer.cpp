// Feeds arbitrary bytes to the property-file reader: parsing (plain or
// scrambled), the typed entries and setups they create, and writing the tree
// back, whose output must read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <tinyxml.h>

#include "engine/core/BasicProperties.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/Scrambling.h"
#include "engine/core/SmartPtr.h"
#include "platform/kernel32/kernel32.h"
#include "platform/user32/user32.h"

namespace {

void ignoreDebugOutput(const char*, void*) {}

int answerMessageBox(const char*, const char*, UINT, void*)
{
    return IDOK;
}

// Strict UTF-8: the parser reads multi-byte sequences by their lead byte, so
// only trees whose texts are valid UTF-8 are expected to survive a write and
// a read.
bool validUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || (length == 2 && c < 0xC2) || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

bool validTree(const Kb2::AbstractProperty* property)
{
    if (!validUtf8(property->getName()) || !validUtf8(property->getTypeName()))
        return false;
    if (property->getKind() <= Kb2::AbstractProperty::KIND_VALUE)
        return validUtf8(static_cast<const Kb2::PropertyValue*>(property)->getText());
    if (property->getKind() == Kb2::AbstractProperty::KIND_VECTOR) {
        for (const auto& element : static_cast<const Kb2::PropertyVector*>(property)->getElements()) {
            if (!validTree(element.get()))
                return false;
        }
        return true;
    }
    for (const auto& child : static_cast<const Kb2::PropertyNode*>(property)->getChildren()) {
        if (!validTree(child.get()))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("KB2_HEADLESS", "1", 1);
    Kb2SetDebugOutputHook(&ignoreDebugOutput, nullptr);
    Kb2SetMessageBoxHook(&answerMessageBox, nullptr);
    Kb2::ObjectFactory::get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t switches = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (switches & 0x08)
        Kb2::descrambleBuffer(&text[0], text.size());

    Kb2::SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
    store->attributesAsChildren = (switches & 0x01) != 0;
    store->condenseWhiteSpace = (switches & 0x02) != 0;
    store->keepComments = (switches & 0x04) != 0;
    if (!store->parse(text))
        return 0;

    // Typed entries and setups, as the data manager runs them.
    Kb2::BasicProperties::createInstance();
    Kb2::ObjectFactory::get()->createObjectsFromNode(store->getNode("setups"));
    Kb2::ObjectFactory::get()->createObjectsFromNode(store.get());
    store->applySetups();
    Kb2::SmartPtr<Kb2::AbstractProperty> copy(store->clone());
    Kb2::BasicProperties::releaseInstance();

    // What the store writes must read again.
    if (!validTree(store.get()))
        return 0;
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", ""));
    store->write(store.get(), &document, false);
    TiXmlPrinter printer;
    document.Accept(&printer);
    Kb2::SmartPtr<Kb2::PropertyStore> again(new Kb2::PropertyStore());
    again->attributesAsChildren = store->attributesAsChildren;
    again->keepComments = store->keepComments;
    if (!again->parse(printer.Str()))
        __builtin_trap();
    return 0;
}
