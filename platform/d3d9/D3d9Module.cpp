// "d3d9.dll" in the layer's module table.
#include "platform/d3d9/d3d9.h"
#include "platform/kernel32/kernel32.h"

Kb2BuiltInModule d3d9Module()
{
    static const Kb2ModuleExport exports[] = {
        {"Direct3DCreate9", Kb2ExportProc(&Direct3DCreate9)},
    };
    // The count follows from the array, so an export added to the table needs no other change.
    return Kb2BuiltInModule{"d3d9.dll", exports, sizeof(exports) / sizeof(exports[0]), FALSE};
}
