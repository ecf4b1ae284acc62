// Modules looked up by name, answered from a table of modules built into
// the layer.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/advapi32/advapi32.h"
#include "platform/kernel32/LayerSupport.h"
#include "platform/kernel32/kernel32.h"
#include "platform/shell32/shell32.h"
#include "platform/user32/user32.h"
#include "platform/winmm/winmm.h"

namespace {

struct Module {
    std::string name; // lower case, with its extension
    std::vector<Kb2ModuleExport> exports;
    bool builtIn = false;
    int loadCount = 0;
};

struct ModuleTable {
    std::mutex mutex;
    std::vector<Module*> modules; // never freed: handles stay valid
    Module program;
};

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
    if (out.find('.') == std::string::npos)
        out += ".dll";
    return out;
}

void addBuiltIn(ModuleTable& table, const char* name, std::vector<Kb2ModuleExport> exports)
{
    Module* module = new Module;
    module->name = name;
    module->exports = std::move(exports);
    module->builtIn = true;
    table.modules.push_back(module);
}

ModuleTable& moduleTable()
{
    static ModuleTable* table = [] {
        auto* t = new ModuleTable;
        t->program.name = "<program>";
        t->program.builtIn = true;
        addBuiltIn(*t, "kernel32.dll",
                   {{"GetTickCount", Kb2ExportProc(&GetTickCount)},
                    {"QueryPerformanceCounter", Kb2ExportProc(&QueryPerformanceCounter)},
                    {"QueryPerformanceFrequency", Kb2ExportProc(&QueryPerformanceFrequency)},
                    {"OutputDebugStringA", Kb2ExportProc(&OutputDebugStringA)},
                    {"Sleep", Kb2ExportProc(&Sleep)}});
        addBuiltIn(*t, "advapi32.dll",
                   {{"RegCreateKeyExA", Kb2ExportProc(&RegCreateKeyExA)},
                    {"RegOpenKeyExA", Kb2ExportProc(&RegOpenKeyExA)},
                    {"RegQueryValueExA", Kb2ExportProc(&RegQueryValueExA)},
                    {"RegSetValueExA", Kb2ExportProc(&RegSetValueExA)},
                    {"RegDeleteValueA", Kb2ExportProc(&RegDeleteValueA)},
                    {"RegCloseKey", Kb2ExportProc(&RegCloseKey)}});
        addBuiltIn(*t, "shell32.dll", {{"SHGetSpecialFolderPathA", Kb2ExportProc(&SHGetSpecialFolderPathA)}});
        addBuiltIn(*t, "user32.dll",
                   {{"MessageBoxW", Kb2ExportProc(&MessageBoxW)}, {"GetKeyState", Kb2ExportProc(&GetKeyState)}});
        addBuiltIn(*t, "winmm.dll",
                   {{"timeGetTime", Kb2ExportProc(&timeGetTime)},
                    {"timeBeginPeriod", Kb2ExportProc(&timeBeginPeriod)},
                    {"timeEndPeriod", Kb2ExportProc(&timeEndPeriod)}});
        return t;
    }();
    return *table;
}

Module* findModule(ModuleTable& table, const std::string& name)
{
    for (Module* module : table.modules) {
        if (module->name == name)
            return module;
    }
    return nullptr;
}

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
    if (!module) {
        module = new Module;
        module->name = canonical;
        table.modules.push_back(module);
    }
    module->exports.assign(exports, exports + count);
    return TRUE;
}

HMODULE WINAPI LoadLibraryA(LPCSTR fileName)
{
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ModuleTable& table = moduleTable();
    std::lock_guard<std::mutex> lock(table.mutex);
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
    return LoadLibraryA(kb2layer::wideToUtf8(fileName).c_str());
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName)
{
    ModuleTable& table = moduleTable();
    if (!moduleName)
        return &table.program;
    std::lock_guard<std::mutex> lock(table.mutex);
    Module* module = findModule(table, canonicalName(moduleName));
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
        SetLastError(module ? ERROR_INVALID_PARAMETER : ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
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
    if (!module || module == &table.program) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    if (module->loadCount > 0)
        --module->loadCount;
    return TRUE;
}
