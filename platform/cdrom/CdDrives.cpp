// The drive letters and their drives, from the setting KB2_CDROM.
#include "platform/cdrom/LinuxCdDrive.h"
#include "platform/cdrom/SimulatedCdDrive.h"
#include "platform/cdrom/cdrom.h"

#include <linux/cdrom.h>
#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace {

// Shared state behind one mutex: `read` tells whether `devices` was filled from the setting,
// `devices` maps an upper-case letter to its path, and `drives` caches the drive made for a
// letter, so every caller of a letter shares one drive object.
struct Table {
    std::mutex lock;
    bool read = false;
    std::map<char, std::string> devices;
    std::map<char, std::shared_ptr<CdDrive>> drives;
};

Table& TheTable()
{
    // Kept for the whole run: the window layer's device watch may still ask
    // during static destruction.
    static Table* table = new Table;
    return *table;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// Without KB2_CDROM, /dev/sr0 to /dev/sr22 map to D: through Z: in order, but only the nodes that
// exist, so a missing /dev/sr1 leaves E: unmapped. With the setting, only entries of a letter, '='
// and a non-empty path count: "D=" or "1=x" are skipped, the letter is upper-cased and a later
// entry for the same letter replaces an earlier one.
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
    // Testing `at <= size` lets the text after the last ';' be read as an entry; for
    // "D=/dev/sr0;e=x" the entries are "D=/dev/sr0" and "e=x", giving D: and E:.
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

// Reads the setting on first use, then returns the cached drive of the letter, or builds one. A
// real device that fails to open is not cached, so the next call tries to open it again; an
// unmapped letter gives null.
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
    // A device node is a real drive; anything else is the path of a disc
    // image, whose drive stays (empty) while no file is there.
    struct stat info;
    const bool exists = ::stat(device->second.c_str(), &info) == 0;
    std::shared_ptr<CdDrive> drive;
    // A path such as "/tmp/disc.img" with no file there still gets a simulated drive that stays
    // empty until a file appears, while a missing "/dev/sr5" goes to a real drive whose open
    // fails, giving null.
    if ((exists && S_ISREG(info.st_mode)) || (!exists && device->second.rfind("/dev/", 0) != 0)) {
        drive = std::make_shared<SimulatedCdDrive>(device->second);
    } else {
        auto real = std::make_shared<LinuxCdDrive>(device->second);
        if (real->isOpen())
            drive = real;
    }
    if (drive)
        table.drives[letter] = drive;
    return drive;
}

// Clears the cache as well, so drives handed out earlier live on only through their callers'
// shared pointers.
void Kb2CdDrivesReset()
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    table.read = false;
    table.drives.clear();
    table.devices.clear();
}

// Bit n stands for letter 'A' + n: D: and E: give bits 3 and 4, a mask of 0x18.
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

bool Kb2CdDiscPresent(char letter)
{
    std::shared_ptr<CdDrive> drive = Kb2CdDriveFor(letter);
    if (!drive)
        return false;
    // The slot number travels in the pointer argument itself, as this request takes it; an error
    // or CDS_NO_INFO falls through to the check below.
    const int status = drive->request(CDROM_DRIVE_STATUS, reinterpret_cast<void*>((intptr_t)CDSL_CURRENT));
    if (status != CDS_NO_INFO && status >= 0)
        return status == CDS_DISC_OK;
    // Drives that do not tell: a disc is there when its table of contents reads.
    cdrom_tochdr header{};
    return drive->request(CDROMREADTOCHDR, &header) == 0;
}

// The count is a static of the simulated drive class, so it applies to every simulated drive, the
// ones already made included.
void Kb2CdSetJitter(int frames)
{
    SimulatedCdDrive::jitter = frames;
}
