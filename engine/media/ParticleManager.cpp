/*
 * Loads the particle library module at construction, fetches its create and destroy entry points,
 * makes the library and hands it the engine's particle device. The module handle and entry points
 * are file globals. The destructor undoes the steps in reverse order and clears them.
 */
#include "engine/media/ParticleManager.h"

#include "platform/ember/ember.h"
#include "platform/kernel32/kernel32.h"

namespace Kb2 {

namespace {

// The library's module and its two entry points.
HMODULE g_module = nullptr;
EmberParticles::CreateParticleLibraryProc g_create = nullptr;
EmberParticles::DestroyParticleLibraryProc g_destroy = nullptr;

} // namespace

ParticleManager* ParticleManager::createInstance()
{
    ParticleManager* manager = new ParticleManager();
    setInstance(manager);
    return manager;
}

ParticleManager::ParticleManager() : m_device(new ParticleDevice()), m_library(nullptr)
{
    // The layer answers the name from its module table; no file is read.
    g_module = LoadLibraryA(LIBRARY_NAME);
    if (g_module) {
        g_create = reinterpret_cast<EmberParticles::CreateParticleLibraryProc>(
            GetProcAddress(g_module, "CreateParticleLibrary"));
        g_destroy = reinterpret_cast<EmberParticles::DestroyParticleLibraryProc>(
            GetProcAddress(g_module, "DestroyParticleLibrary"));
    }
    // A missing module or entry point leaves m_library null, which ParticleLibrary::load answers
    // with -1.
    if (g_create)
        m_library = g_create(EmberParticles::INTERFACE_VERSION);
    if (m_library)
        m_library->setDevice(m_device.get());
}

ParticleManager::~ParticleManager()
{
    if (m_library) {
        // The library shuts down before it is destroyed, while the device it was given still
        // exists.
        m_library->shutdown();
        if (g_destroy)
            g_destroy(m_library);
        m_library = nullptr;
    }
    // The device goes after the library that holds a pointer to it. The module is freed last,
    // because the library object was made by that module's entry point.
    m_device = nullptr;
    if (g_module)
        FreeLibrary(g_module);
    g_module = nullptr;
    g_create = nullptr;
    g_destroy = nullptr;
}

} // namespace Kb2
