// "user32.dll" in the layer's module table.
#include "platform/kernel32/kernel32.h"
#include "platform/user32/user32.h"

Kb2BuiltInModule user32Module()
{
    // Static, so the table outlives every call; each entry pairs an export name with the layer's
    // function.
    static const Kb2ModuleExport exports[] = {
        {"MessageBoxW", Kb2ExportProc(&MessageBoxW)},
        {"GetKeyState", Kb2ExportProc(&GetKeyState)},
    };
    // The count follows from the array itself (2 here), so adding an entry needs no other change.
    return Kb2BuiltInModule{"user32.dll", exports, sizeof(exports) / sizeof(exports[0]), TRUE};
}
