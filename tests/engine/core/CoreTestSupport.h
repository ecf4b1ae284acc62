// Helpers for the core tests: a fresh temporary folder, whole-file I/O,
// scrambled bytes, a basic-properties instance for one test and small zip
// archives written through minizip.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <minizip/zip.h>
#include <unistd.h>

#include "engine/core/BasicProperties.h"
#include "engine/core/Scrambling.h"
#include "platform/kernel32/kernel32.h"
#include "platform/user32/user32.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WorkingFolder.h"

namespace CoreTest {

// A new folder under the system's temporary folder, removed with its contents.
using TestSupport::TempFolder;

// Makes the folder current for the scope and goes back afterwards.
using TestSupport::WorkingFolder;

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

inline std::string readBytes(const std::string& path)
{
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, got);
    std::fclose(file);
    return bytes;
}

// The bytes as the engine stores a scrambled file (scrambling is its own
// inverse).
inline std::string scrambled(std::string bytes)
{
    Kb2::descrambleBuffer(&bytes[0], bytes.size());
    return bytes;
}

// A fresh basic-properties instance for one test.
struct Basics {
    Basics() { Kb2::BasicProperties::createInstance(); }
    ~Basics() { Kb2::BasicProperties::releaseInstance(); }
    Kb2::BasicProperties* operator->() { return Kb2::BasicProperties::getInstance(); }
};

typedef std::vector<std::pair<std::string, std::string>> Members;

// Writes a zip archive; method 0 stores the members, 8 deflates them.
inline bool writeZip(const std::string& path, const Members& members, int method = 8)
{
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (const auto& member : members) {
        zip_fileinfo info = {};
        ok = ok && zipOpenNewFileInZip(zip, member.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                       method ? 6 : 0) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zip, member.second.data(), static_cast<unsigned>(member.second.size())) ==
                       ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// Collects the debug output and the message boxes (answered with OK) while
// it exists.
class CapturedOutput {
public:
    CapturedOutput()
    {
        Kb2SetDebugOutputHook(&CapturedOutput::onDebug, this);
        Kb2SetMessageBoxHook(&CapturedOutput::onBox, this);
    }
    ~CapturedOutput()
    {
        Kb2SetDebugOutputHook(nullptr, nullptr);
        Kb2SetMessageBoxHook(nullptr, nullptr);
    }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    std::string debug;
    std::vector<std::string> boxes;

private:
    static void onDebug(const char* text, void* context) { static_cast<CapturedOutput*>(context)->debug += text; }
    static int onBox(const char* text, const char* caption, UINT, void* context)
    {
        static_cast<CapturedOutput*>(context)->boxes.push_back(std::string(caption) + "|" + text);
        return IDOK;
    }
};

} // namespace CoreTest
