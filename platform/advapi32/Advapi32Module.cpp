// "advapi32.dll" in the layer's module table.
#include "platform/advapi32/advapi32.h"
#include "platform/kernel32/kernel32.h"

Kb2BuiltInModule advapi32Module()
{
    // Each entry pairs an exported name with its function. The array is static, so the pointer
    // handed out below stays valid after the call returns.
    static const Kb2ModuleExport exports[] = {
        {"RegCreateKeyExA", Kb2ExportProc(&RegCreateKeyExA)},
        {"RegOpenKeyExA", Kb2ExportProc(&RegOpenKeyExA)},
        {"RegQueryValueExA", Kb2ExportProc(&RegQueryValueExA)},
        {"RegSetValueExA", Kb2ExportProc(&RegSetValueExA)},
        {"RegDeleteValueA", Kb2ExportProc(&RegDeleteValueA)},
        {"RegCloseKey", Kb2ExportProc(&RegCloseKey)},
        {"RegEnumKeyExA", Kb2ExportProc(&RegEnumKeyExA)},
    };
    // The count is taken from the array's size, so adding an entry needs no other change.
    return Kb2BuiltInModule{"advapi32.dll", exports, sizeof(exports) / sizeof(exports[0]), TRUE};
}
