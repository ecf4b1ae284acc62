/*
 * Opens particle files as effects and keeps the device they draw through in one shared slot.
 * openFile reads the text, parses it into an EmberEffectDescription and gives the new effect a
 * share of the slot. setDevice fills the slot and shutdown empties it, so whatever holds the slot
 * sees the change.
 */
#include "platform/ember/EmberLibrary.h"

#include <cstdio>
#include <string>

#include "platform/ember/EmberEffect.h"
#include "platform/ember/EmberEffectDescription.h"
#include "platform/kernel32/RegularFiles.h"

// The slot exists from construction and holds null until setDevice is called.
EmberLibrary::EmberLibrary() : m_device(std::make_shared<EmberParticles::EmberGraphics::IDevice*>(nullptr)) {}

EmberLibrary::~EmberLibrary()
{
    shutdown();
}

EmberParticles::IParticleFile* EmberLibrary::openFile(const char* fileName)
{
    if (!fileName || !*fileName)
        return nullptr;
    std::string path(fileName);
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    // Only a regular file: a named pipe would keep the open waiting.
    FILE* file = kb2layer::openRegularStream(path, "rb");
    if (!file)
        return nullptr;
    std::string text;
    char buffer[4096];
    std::size_t n = 0;
    // Reading stops once the text passes MAX_FILE_BYTES, and the check below then refuses it. A
    // file of exactly 65536 bytes is accepted; one of 65537 is not.
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0 && text.size() <= EmberEffectDescription::MAX_FILE_BYTES)
        text.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    EmberEffectDescription description;
    if (failed || text.size() > EmberEffectDescription::MAX_FILE_BYTES || !description.parse(text))
        return nullptr;
    return new EmberEffect(description, m_device);
}

void EmberLibrary::setDevice(EmberParticles::EmberGraphics::IDevice* device)
{
    *m_device = device;
}

void EmberLibrary::shutdown()
{
    *m_device = nullptr;
}
