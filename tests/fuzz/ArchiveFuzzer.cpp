// Feeds arbitrary bytes to the data archive as a zip file: walking the
// members, reading each whole, and loading a member through the whole-file
// loader (plain and scrambled).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "engine/core/FileArchive.h"
#include "engine/core/FileLoading.h"
#include "engine/core/SmartPtr.h"

namespace {

// The path is built once per process; the process id in the name keeps fuzzer processes running
// side by side from writing the same file.
std::string archivePath()
{
    static const std::string path = "/tmp/kb2-archive-fuzz-" + std::to_string(static_cast<long>(getpid())) + ".zip";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = archivePath();
    // The archive is read from a file, so each input is written to disk first; if the file cannot
    // be opened the input is skipped.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    Kb2::FileArchive::createInstance(path, Kb2::LOAD_FROM_ARCHIVE);
    Kb2::FileArchive* archive = Kb2::FileArchive::getInstance();
    std::string firstName;
    int members = 0;
    // At most 64 members are walked, so an input that claims a huge member count cannot stall a
    // run.
    for (bool more = archive->firstEntry(); more && members < 64; more = archive->nextEntry(), ++members) {
        if (members == 0)
            firstName = archive->getEntryName();
        // A member that cannot be opened is skipped, so later members are still read.
        if (archive->openEntry()) {
            Kb2::SmartPtr<Kb2::MemoryBuffer_t<unsigned char>> buffer(new Kb2::MemoryBuffer_t<unsigned char>());
            archive->readAll(*buffer);
            archive->closeEntry();
        }
    }
    Kb2::SmartPtr<Kb2::MemoryBuffer_t<unsigned char>> loaded(new Kb2::MemoryBuffer_t<unsigned char>());
    // The first member's name is loaded through the whole-file loader twice, with the default
    // flags and scrambled from the archive.
    if (!firstName.empty()) {
        Kb2::loadFile(firstName, *loaded, Kb2::LOAD_USE_DEFAULTS);
        Kb2::loadFile(firstName, *loaded, Kb2::LOAD_FROM_ARCHIVE | Kb2::LOAD_SCRAMBLED);
    }
    // Releasing the archive and deleting the file leaves nothing behind for the next input.
    Kb2::FileArchive::releaseInstance();
    std::remove(path.c_str());
    return 0;
}
