// The machine registry (HKEY_LOCAL_MACHINE): read only, built from what the
// layer offers the whole machine. Only "software\asio" exists, with a key
// per ASIO driver (platform/asio/asio.h) holding its "clsid" and
// "description" strings. Paths are the key names below the root.
#pragma once

#include <string>
#include <vector>

bool Kb2MachineKeyExists(const std::vector<std::string>& path);
std::vector<std::string> Kb2MachineSubKeys(const std::vector<std::string>& path);
// A string value of a key; false when there is none.
bool Kb2MachineValue(const std::vector<std::string>& path, const std::string& name, std::string& value);
