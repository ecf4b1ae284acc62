// The entry points of "ember.dll" and its place in the module table.
#include "platform/ember/EmberLibrary.h"
#include "platform/ember/ember.h"
#include "platform/kernel32/kernel32.h"

namespace {

EmberParticles::IParticleLibrary* CreateParticleLibrary(int32_t version)
{
    // The caller owns the new library and gives it back through DestroyParticleLibrary.
    if (version != EmberParticles::INTERFACE_VERSION)
        return nullptr;
    return new EmberLibrary();
}

void DestroyParticleLibrary(EmberParticles::IParticleLibrary* library)
{
    delete library;
}

} // namespace

Kb2BuiltInModule emberModule()
{
    // The two entry points are found by these names.
    static const Kb2ModuleExport exports[] = {
        {"CreateParticleLibrary", Kb2ExportProc(&CreateParticleLibrary)},
        {"DestroyParticleLibrary", Kb2ExportProc(&DestroyParticleLibrary)},
    };
    // The count comes from the array itself, so adding an export needs no other change.
    return Kb2BuiltInModule{"ember.dll", exports, sizeof(exports) / sizeof(exports[0]), FALSE};
}
