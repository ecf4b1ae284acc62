// "kernel32.dll" in the layer's module table.
#include "platform/kernel32/kernel32.h"

Kb2BuiltInModule kernel32Module()
{
    // A static array, so the exports pointer handed out in the module stays valid after this
    // function returns.
    static const Kb2ModuleExport exports[] = {
        {"GetTickCount", Kb2ExportProc(&GetTickCount)},
        {"QueryPerformanceCounter", Kb2ExportProc(&QueryPerformanceCounter)},
        {"QueryPerformanceFrequency", Kb2ExportProc(&QueryPerformanceFrequency)},
        {"OutputDebugStringA", Kb2ExportProc(&OutputDebugStringA)},
        {"Sleep", Kb2ExportProc(&Sleep)},
    };
    // The count comes from the array itself, so adding or removing an entry above keeps it right.
    return Kb2BuiltInModule{"kernel32.dll", exports, sizeof(exports) / sizeof(exports[0]), TRUE};
}
