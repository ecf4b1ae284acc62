/*
 * Answers read-only questions about a small machine key tree: the root holds SOFTWARE, SOFTWARE
 * holds ASIO, and ASIO holds one key per driver that Kb2AsioDriverAt reports. Paths are lists of
 * key names compared without ASCII case. A driver key has two string values, its CLSID in braced
 * text and its name as description. Drivers are looked up by calling Kb2AsioDriverAt from index 0
 * until it fails.
 */
#include "platform/advapi32/MachineKeys.h"

#include "platform/asio/asio.h"

#include <cctype>
#include <cstdio>

namespace {

bool Same(const std::string& a, const char* b)
{
    std::string lower;
    for (char c : a)
        lower += (char)std::tolower((unsigned char)c);
    std::string other;
    for (const char* p = b; *p; p++)
        other += (char)std::tolower((unsigned char)*p);
    return lower == other;
}

std::string GuidText(const CLSID& g)
{
    char text[40];
    // Data4 prints as two bytes and then six, giving 38 characters with the braces; with the
    // terminating null this fits text[40].
    snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
             g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

bool IsAsioKey(const std::vector<std::string>& path)
{
    return path.size() >= 2 && Same(path[0], "software") && Same(path[1], "asio");
}

bool FindDriver(const std::string& name, Kb2AsioDriverEntry& entry)
{
    for (int i = 0; Kb2AsioDriverAt(i, &entry); i++)
        if (Same(name, entry.name))
            return true;
    return false;
}

}  // namespace

bool Kb2MachineKeyExists(const std::vector<std::string>& path)
{
    if (path.empty())
        return true;
    if (path.size() == 1)
        return Same(path[0], "software");
    if (!IsAsioKey(path))
        return false;
    Kb2AsioDriverEntry entry;
    // Depth 2 is the ASIO key itself, depth 3 must name a known driver, and any deeper path does
    // not exist.
    return path.size() == 2 || (path.size() == 3 && FindDriver(path[2], entry));
}

std::vector<std::string> Kb2MachineSubKeys(const std::vector<std::string>& path)
{
    std::vector<std::string> names;
    if (path.empty()) {
        names.push_back("SOFTWARE");
    } else if (path.size() == 1 && Same(path[0], "software")) {
        names.push_back("ASIO");
    } else if (path.size() == 2 && IsAsioKey(path)) {
        Kb2AsioDriverEntry entry;
        for (int i = 0; Kb2AsioDriverAt(i, &entry); i++)
            names.push_back(entry.name);
    }
    return names;
}

bool Kb2MachineValue(const std::vector<std::string>& path, const std::string& name, std::string& value)
{
    Kb2AsioDriverEntry entry;
    if (path.size() != 3 || !IsAsioKey(path) || !FindDriver(path[2], entry))
        return false;
    if (Same(name, "clsid")) {
        value = GuidText(entry.clsid);
        return true;
    }
    if (Same(name, "description")) {
        value = entry.name;
        return true;
    }
    return false;
}
