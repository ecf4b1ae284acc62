// Whole files as bytes, for tests that look at what was written.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace TestSupport {

// The file's bytes; empty when it cannot be read.
inline std::string readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void writeFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace TestSupport
