// The drive letters and their drives, from the setting KB2_CDROM.
#include "platform/cdrom/LinuxCdDrive.h"
#include "platform/cdrom/SimulatedCdDrive.h"
#include "platform/cdrom/cdrom.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace {

struct Table {
    std::mutex lock;
    bool read = false;
    std::map<char, std::string> devices;
    std::map<char, std::shared_ptr<CdDrive>> drives;
};

Table& TheTable()
{
    static Table table;
    return table;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

void ReadSetting(Table& table)
{
    table.read = true;
    table.devices.clear();
    const char* setting = std::getenv("KB2_CDROM");
    if (!setting) {
        for (int i = 0; i < 23; i++) {
            const std::string device = "/dev/sr" + std::to_string(i);
            if (Exists(device))
                table.devices[(char)('D' + i)] = device;
        }
        return;
    }
    std::string text = setting;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(';', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string entry = text.substr(at, end - at);
        if (entry.size() > 2 && entry[1] == '=' && std::isalpha((unsigned char)entry[0]))
            table.devices[(char)std::toupper((unsigned char)entry[0])] = entry.substr(2);
        at = end + 1;
    }
}

}  // namespace

std::shared_ptr<CdDrive> Kb2CdDriveFor(char letter)
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    if (!table.read)
        ReadSetting(table);
    letter = (char)std::toupper((unsigned char)letter);
    auto known = table.drives.find(letter);
    if (known != table.drives.end())
        return known->second;
    auto device = table.devices.find(letter);
    if (device == table.devices.end())
        return nullptr;
    struct stat info;
    std::shared_ptr<CdDrive> drive;
    if (::stat(device->second.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        auto simulated = std::make_shared<SimulatedCdDrive>(device->second);
        if (simulated->isOpen())
            drive = simulated;
    } else {
        auto real = std::make_shared<LinuxCdDrive>(device->second);
        if (real->isOpen())
            drive = real;
    }
    if (drive)
        table.drives[letter] = drive;
    return drive;
}

void Kb2CdDrivesReset()
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    table.read = false;
    table.drives.clear();
    table.devices.clear();
}

unsigned Kb2CdDriveMask()
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    if (!table.read)
        ReadSetting(table);
    unsigned mask = 0;
    for (const auto& entry : table.devices)
        mask |= 1u << (entry.first - 'A');
    return mask;
}

void Kb2CdSetJitter(int frames)
{
    SimulatedCdDrive::jitter = frames;
}
