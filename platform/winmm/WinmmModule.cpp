// "winmm.dll" in the layer's module table.
#include "platform/kernel32/kernel32.h"
#include "platform/winmm/Mci.h"
#include "platform/winmm/Mixer.h"
#include "platform/winmm/winmm.h"

Kb2BuiltInModule winmmModule()
{
    // Export names paired with the layer's functions; a lookup by name in "winmm.dll" finds only
    // these fourteen. The table is static, so it outlives each call and the module record can
    // point into it.
    static const Kb2ModuleExport exports[] = {
        {"timeGetTime", Kb2ExportProc(&timeGetTime)},
        {"timeBeginPeriod", Kb2ExportProc(&timeBeginPeriod)},
        {"timeEndPeriod", Kb2ExportProc(&timeEndPeriod)},
        {"mciSendCommandA", Kb2ExportProc(&mciSendCommandA)},
        {"mciGetErrorStringA", Kb2ExportProc(&mciGetErrorStringA)},
        {"timeSetEvent", Kb2ExportProc(&timeSetEvent)},
        {"timeKillEvent", Kb2ExportProc(&timeKillEvent)},
        {"mixerGetNumDevs", Kb2ExportProc(&mixerGetNumDevs)},
        {"mixerOpen", Kb2ExportProc(&mixerOpen)},
        {"mixerClose", Kb2ExportProc(&mixerClose)},
        {"mixerGetLineInfoA", Kb2ExportProc(&mixerGetLineInfoA)},
        {"mixerGetLineControlsA", Kb2ExportProc(&mixerGetLineControlsA)},
        {"mixerGetControlDetailsA", Kb2ExportProc(&mixerGetControlDetailsA)},
        {"mixerSetControlDetails", Kb2ExportProc(&mixerSetControlDetails)},
    };
    // The count comes from the array's size, so adding an entry above needs no other change.
    return Kb2BuiltInModule{"winmm.dll", exports, sizeof(exports) / sizeof(exports[0]), TRUE};
}
