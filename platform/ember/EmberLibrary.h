// Our particle library object: opens particle files and hands every effect
// the device it was given.
#pragma once

#include <memory>

#include "platform/ember/ember.h"

class EmberLibrary : public EmberParticles::IParticleLibrary {
public:
    EmberLibrary();
    ~EmberLibrary() override;
    EmberLibrary(const EmberLibrary&) = delete;
    EmberLibrary& operator=(const EmberLibrary&) = delete;

    // Reads the file ("\" counts as "/"); null when it is missing, larger
    // than the format allows, or not a valid particle file.
    EmberParticles::IParticleFile* openFile(const char* fileName) override;
    void setDevice(EmberParticles::EmberGraphics::IDevice* device) override;
    void shutdown() override;

    EmberParticles::EmberGraphics::IDevice* device() const { return *m_device; }

private:
    // Shared with the effects, which outlive neither the slot nor its
    // emptying at shutdown.
    std::shared_ptr<EmberParticles::EmberGraphics::IDevice*> m_device;
};
