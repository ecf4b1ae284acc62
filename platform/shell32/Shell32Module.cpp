// "shell32.dll" in the layer's module table.
#include "platform/kernel32/kernel32.h"
#include "platform/shell32/shell32.h"

Kb2BuiltInModule shell32Module()
{
    static const Kb2ModuleExport exports[] = {
        {"SHGetSpecialFolderPathA", Kb2ExportProc(&SHGetSpecialFolderPathA)},
    };
    // The count is derived from the array, so an added export needs no other change here.
    return Kb2BuiltInModule{"shell32.dll", exports, sizeof(exports) / sizeof(exports[0]), TRUE};
}
