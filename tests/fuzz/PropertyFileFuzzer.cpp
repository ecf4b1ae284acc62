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
#include "engine/core/UTF8String.h"
#include "platform/kernel32/kernel32.h"
#include "platform/user32/user32.h"

namespace {

void ignoreDebugOutput(const char*, void*) {}

int answerMessageBox(const char*, const char*, UINT, void*)
{
    return IDOK;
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

    // What the store writes (as valid UTF-8, as saving makes it) must read
    // again.
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", ""));
    store->write(store.get(), &document, false);
    TiXmlPrinter printer;
    document.Accept(&printer);
    Kb2::SmartPtr<Kb2::PropertyStore> again(new Kb2::PropertyStore());
    again->attributesAsChildren = store->attributesAsChildren;
    again->keepComments = store->keepComments;
    if (!again->parse(Kb2::UTF8String::validated(printer.Str())))
        __builtin_trap();
    return 0;
}
