// "wtsapi32.dll" in the layer's module table.
#include "platform/kernel32/kernel32.h"
#include "platform/wtsapi32/wtsapi32.h"

Kb2BuiltInModule wtsapi32Module()
{
    // GetProcAddress on this module resolves these names to the functions here.
    static const Kb2ModuleExport exports[] = {
        {"WTSRegisterSessionNotification", Kb2ExportProc(&WTSRegisterSessionNotification)},
        {"WTSUnRegisterSessionNotification", Kb2ExportProc(&WTSUnRegisterSessionNotification)},
    };
    // The export count is taken from the array's size, so a new entry needs no other change.
    return Kb2BuiltInModule{"wtsapi32.dll", exports, sizeof(exports) / sizeof(exports[0]), FALSE};
}
