// Modules looked up by name, answered from the table of modules built into
// the layer (BUILT_IN_MODULES) and those registered at run time.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/advapi32/advapi32.h"
#include "platform/d3d9/d3d9.h"
#include "platform/dsound/dsound.h"
#include "platform/ember/ember.h"
#include "platform/kernel32/LayerSupport.h"
#include "platform/kernel32/kernel32.h"
#include "platform/shell32/shell32.h"
#include "platform/user32/user32.h"
#include "platform/winmm/winmm.h"
#include "platform/wnaspi32/wnaspi32.h"
#include "platform/wtsapi32/wtsapi32.h"

namespace {

// One entry of the table; its HMODULE is the address of this struct.
struct Module {
    std::string name; // lower case, with its extension
    std::vector<Kb2ModuleExport> exports;
    // True when GetModuleHandleA finds the module without a LoadLibrary first.
    bool builtIn = false;
    // LoadLibrary calls minus FreeLibrary calls, floored at 0; nothing is unloaded when it reaches
    // 0.
    int loadCount = 0;
};

struct ModuleTable {
    std::mutex mutex;
    std::vector<Module*> modules; // never freed: handles stay valid
    // The handle GetModuleHandleA(nullptr) answers; it is not in modules, so no name finds it, and
    // it has no exports, so GetProcAddress on it fails with ERROR_PROC_NOT_FOUND.
    Module program;
};

// Example: "C:\\Windows\\D3D9" becomes "d3d9.dll" and "Foo.DLL" becomes "foo.dll"; only ASCII
// letters are lowered, and a name ending in a separator gives ".dll".
std::string canonicalName(const char* name)
{
    std::string out;
    for (const char* p = name; *p; ++p) {
        char c = *p;
        if (c == '\\' || c == '/') {
            out.clear(); // only the file name counts
            continue;
        }
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        out += c;
    }
    // Any dot counts as an extension, so "foo." stays "foo." and gets no ".dll".
    if (out.find('.') == std::string::npos)
        out += ".dll";
    return out;
}

// Every module built into the layer: each part that stands in for a library
// looked up by name gives its module through the function listed here.
Kb2BuiltInModule (*const BUILT_IN_MODULES[])() = {
    &kernel32Module, &advapi32Module, &shell32Module, &user32Module, &winmmModule,
    &wtsapi32Module, &d3d9Module, &emberModule,
    &dsoundModule, &dsound3dModule,
    &wnaspi32Module,
};

// Calls each module function again and compares canonical names; when nothing matches, found is
// false and the entry is all null.
Kb2BuiltInModule builtInModule(const std::string& canonical, bool& found)
{
    for (Kb2BuiltInModule (*module)() : BUILT_IN_MODULES) {
        const Kb2BuiltInModule entry = module();
        if (canonicalName(entry.name) == canonical) {
            found = true;
            return entry;
        }
    }
    found = false;
    return Kb2BuiltInModule{nullptr, nullptr, 0, FALSE};
}

ModuleTable& moduleTable()
{
    // Built once on first use and never destroyed, so handles handed out stay valid; each
    // built-in's loadedAtStart sets whether it counts as loaded without LoadLibrary.
    static ModuleTable* table = [] {
        auto* t = new ModuleTable;
        t->program.name = "<program>";
        t->program.builtIn = true;
        for (Kb2BuiltInModule (*module)() : BUILT_IN_MODULES) {
            const Kb2BuiltInModule entry = module();
            Module* made = new Module;
            made->name = canonicalName(entry.name);
            made->exports.assign(entry.exports, entry.exports + entry.count);
            made->builtIn = entry.loadedAtStart != FALSE;
            // If two built-ins share a canonical name, findModule only ever finds the first.
            t->modules.push_back(made);
        }
        return t;
    }();
    return *table;
}

// Exact match on an already canonical name; callers hold table.mutex.
Module* findModule(ModuleTable& table, const std::string& name)
{
    for (Module* module : table.modules) {
        if (module->name == name)
            return module;
    }
    return nullptr;
}

// The handle is only compared with known addresses, so an unknown handle is never dereferenced.
Module* moduleOf(ModuleTable& table, HMODULE handle)
{
    if (handle == &table.program)
        return &table.program;
    for (Module* module : table.modules) {
        if (module == handle)
            return module;
    }
    return nullptr;
}

} // namespace

// For a name already in the table the exports are replaced while the handle, builtIn and loadCount
// stay; a count of 0 with null exports leaves an empty export list.
BOOL Kb2RegisterModule(LPCSTR name, const Kb2ModuleExport* exports, SIZE_T count)
{
    if (!name || !*name || (count > 0 && !exports)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ModuleTable& table = moduleTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    std::string canonical = canonicalName(name);
    Module* module = findModule(table, canonical);
    // A module added here is not built in, so GetModuleHandleA finds it only after a LoadLibrary.
    if (!module) {
        module = new Module;
        module->name = canonical;
        table.modules.push_back(module);
    }
    module->exports.assign(exports, exports + count);
    return TRUE;
}

BOOL Kb2RestoreModule(LPCSTR name)
{
    bool found = false;
    // A null name leaves found false.
    const Kb2BuiltInModule entry = name ? builtInModule(canonicalName(name), found) : Kb2BuiltInModule{};
    if (!found) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    // Registering the built-in's own exports again replaces what an earlier Kb2RegisterModule put
    // under that name.
    return Kb2RegisterModule(entry.name, entry.exports, entry.count);
}

HMODULE WINAPI LoadLibraryA(LPCSTR fileName)
{
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ModuleTable& table = moduleTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    // Only names already in the table load; nothing is read from disk.
    Module* module = findModule(table, canonicalName(fileName));
    if (!module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    ++module->loadCount;
    return module;
}

HMODULE WINAPI LoadLibraryW(LPCWSTR fileName)
{
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // An empty wide name becomes empty UTF-8 text, which LoadLibraryA refuses.
    return LoadLibraryA(kb2layer::wideToUtf8(fileName).c_str());
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName)
{
    ModuleTable& table = moduleTable();
    // Answered without the lock, since the program entry's address never changes.
    if (!moduleName)
        return &table.program;
    std::lock_guard<std::mutex> lock(table.mutex);
    Module* module = findModule(table, canonicalName(moduleName));
    // A module registered at run time counts as not loaded until a LoadLibrary, and again once
    // every load has been freed.
    if (!module || (!module->builtIn && module->loadCount == 0)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return module;
}

FARPROC WINAPI GetProcAddress(HMODULE handle, LPCSTR procName)
{
    ModuleTable& table = moduleTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    Module* module = moduleOf(table, handle);
    if (!module || !procName) {
        // An unknown handle gives ERROR_MOD_NOT_FOUND; a known one with a null name gives
        // ERROR_INVALID_PARAMETER.
        SetLastError(module ? ERROR_INVALID_PARAMETER : ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Lookup is by name only; the first matching entry wins.
    for (const Kb2ModuleExport& entry : module->exports) {
        if (entry.name && std::strcmp(entry.name, procName) == 0)
            return entry.proc;
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

BOOL WINAPI FreeLibrary(HMODULE handle)
{
    ModuleTable& table = moduleTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    Module* module = moduleOf(table, handle);
    // The program's handle is never freed.
    if (!module || module == &table.program) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    // Freeing a module with no loads left still succeeds.
    if (module->loadCount > 0)
        --module->loadCount;
    return TRUE;
}
