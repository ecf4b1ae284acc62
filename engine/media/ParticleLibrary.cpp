/*
 * Opens one particle file through the particle manager's library and owns it until destruction. A
 * second load on the same object is refused. Non-zero load flags take a path that reads the file's
 * bytes but never opens it in the library.
 */
#include "engine/media/ParticleLibrary.h"

#include "engine/core/FileLoading.h"
#include "engine/core/MemoryBuffer_t.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/ParticleManager.h"
#include "engine/media/ResourceFiles.h"
#include "platform/ember/ember.h"

namespace Kb2 {

ParticleLibrary::ParticleLibrary() : m_file(nullptr) {}

ParticleLibrary::~ParticleLibrary()
{
    if (m_file) {
        m_file->close();
        delete m_file;
        m_file = nullptr;
    }
}

int32_t ParticleLibrary::load(int32_t flags, const std::string& fileName)
{
    ParticleManager* manager = ParticleManager::getInstance();
    // A missing library is a normal state: nothing opens then.
    if (m_file || !manager || !manager->library())
        return -1;
    // Flags 1 are replaced by the effective defaults. If those are non-zero, the next branch still
    // applies.
    if (flags == 1)
        flags = effectiveLoadFlags(flags);
    if (flags != 0) {
        SmartPtr<MemoryBuffer_t<unsigned char>> bytes(new MemoryBuffer_t<unsigned char>());
        // The bytes read are discarded with the buffer, and this path always answers -1.
        loadFile(fileName, *bytes, flags);
        return -1;
    }
    m_file = manager->library()->openFile(fileName.c_str());
    if (!m_file)
        return -1;
    // The file's own load result is not checked; 0 is returned once the file is open.
    m_file->load();
    return 0;
}

} // namespace Kb2
