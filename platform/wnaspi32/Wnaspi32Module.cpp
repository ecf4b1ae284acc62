// "wnaspi32.dll" in the layer's module table: loaded by name only.
#include "platform/wnaspi32/wnaspi32.h"

Kb2BuiltInModule wnaspi32Module()
{
    static const Kb2ModuleExport exports[] = {
        {"GetASPI32SupportInfo", Kb2ExportProc(&GetASPI32SupportInfo)},
        {"SendASPI32Command", Kb2ExportProc(&SendASPI32Command)},
    };
    return Kb2BuiltInModule{"wnaspi32.dll", exports, sizeof(exports) / sizeof(exports[0]), FALSE};
}
