// archivemaker: makes the engine's data archive and scrambled data files.
//
//   archivemaker pack FOLDER ARCHIVE [--scramble PATTERN]... [--skip PATTERN]...
//       Packs every file under FOLDER into the zip ARCHIVE (for example
//       data.dat), members named by their path below FOLDER with "/"
//       separators. A file whose path matches a --scramble pattern (shell
//       wildcards, as in "images/*.jpg" or "*.xml") is stored scrambled
//       under its name followed by ".!", the form the engine reads with the
//       "encryptzip" load flags. Files matching --skip are left out.
//   archivemaker scramble FILE...
//       Writes FILE.! next to each FILE: the scrambled copy that the
//       "encryptfile" load flags read from the disk.
//
// Scrambling is the engine's own (engine/core/Scrambling.h): applying it to
// the scrambled bytes gives the original back.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fnmatch.h>
#include <minizip/zip.h>

#include "engine/core/Scrambling.h"

namespace {

namespace fs = std::filesystem;

bool readWhole(const fs::path& path, std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bytes.clear();
    char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, got);
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool writeWhole(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

bool matchesAny(const std::string& path, const std::vector<std::string>& patterns)
{
    for (const std::string& pattern : patterns) {
        if (fnmatch(pattern.c_str(), path.c_str(), 0) == 0)
            return true;
    }
    return false;
}

void scramble(std::string& bytes)
{
    if (!bytes.empty())
        Kb2::descrambleBuffer(&bytes[0], bytes.size());
}

int pack(const std::string& folder, const std::string& archive, const std::vector<std::string>& scrambled,
         const std::vector<std::string>& skipped)
{
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        std::fprintf(stderr, "archivemaker: '%s' is no folder\n", folder.c_str());
        return 1;
    }
    std::vector<std::string> members;
    fs::path archivePath = fs::absolute(archive, error);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, error)) {
        if (!entry.is_regular_file())
            continue;
        if (fs::absolute(entry.path(), error) == archivePath)
            continue;
        std::string relative = entry.path().lexically_relative(folder).generic_string();
        if (!matchesAny(relative, skipped))
            members.push_back(relative);
    }
    std::sort(members.begin(), members.end());

    zipFile zip = zipOpen(archive.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        std::fprintf(stderr, "archivemaker: cannot create '%s'\n", archive.c_str());
        return 1;
    }
    int failures = 0;
    for (const std::string& relative : members) {
        std::string bytes;
        if (!readWhole(fs::path(folder) / relative, bytes)) {
            std::fprintf(stderr, "archivemaker: cannot read '%s'\n", relative.c_str());
            ++failures;
            continue;
        }
        std::string name = relative;
        if (matchesAny(relative, scrambled)) {
            scramble(bytes);
            name += ".!";
        }
        zip_fileinfo info = {};
        if (zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION) != ZIP_OK ||
            zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) != ZIP_OK ||
            zipCloseFileInZip(zip) != ZIP_OK) {
            std::fprintf(stderr, "archivemaker: cannot store '%s'\n", name.c_str());
            ++failures;
            continue;
        }
        std::printf("%s\n", name.c_str());
    }
    if (zipClose(zip, nullptr) != ZIP_OK) {
        std::fprintf(stderr, "archivemaker: cannot finish '%s'\n", archive.c_str());
        return 1;
    }
    return failures == 0 ? 0 : 1;
}

int scrambleFiles(const std::vector<std::string>& files)
{
    int failures = 0;
    for (const std::string& path : files) {
        std::string bytes;
        if (!readWhole(path, bytes) || (scramble(bytes), !writeWhole(path + ".!", bytes))) {
            std::fprintf(stderr, "archivemaker: cannot scramble '%s'\n", path.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

void usage()
{
    std::fprintf(stderr, "usage: archivemaker pack FOLDER ARCHIVE [--scramble PATTERN]... [--skip PATTERN]...\n"
                         "       archivemaker scramble FILE...\n");
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 3 && args[0] == "pack") {
        std::vector<std::string> scrambled, skipped;
        for (std::size_t i = 3; i < args.size(); ++i) {
            if (i + 1 < args.size() && args[i] == "--scramble")
                scrambled.push_back(args[++i]);
            else if (i + 1 < args.size() && args[i] == "--skip")
                skipped.push_back(args[++i]);
            else {
                usage();
                return 2;
            }
        }
        return pack(args[1], args[2], scrambled, skipped);
    }
    if (args.size() >= 2 && args[0] == "scramble")
        return scrambleFiles(std::vector<std::string>(args.begin() + 1, args.end()));
    usage();
    return 2;
}
