// The built-in in-process ASIO drivers and those tests add, as the machine
// registry's ASIO key lists them.
#include "platform/asio/JackAsioDriver.h"
#include "platform/asio/asio.h"

#include <cctype>
#include <mutex>
#include <string>
#include <vector>

// The driver's fixed class id, used to register its creator and answered by
// JackAsioDriver::QueryInterface.
const CLSID CLSID_Kb2JackAsio = {0x4B32A510, 0x5D50, 0x4B32, {0x80, 0x41, 0x53, 0x49, 0x4F, 0x4A, 0x41, 0x4B}};

namespace {

// One listed driver: the name it is looked up by (compared without regard to ASCII case) and the
// class created for it.
struct Driver {
    std::string name;
    CLSID clsid;
};

// Every driver built into the layer: its name and class.
struct BuiltInDriver {
    const char* name;
    const CLSID* clsid;
    Kb2ClassCreator creator;
};
// Read only once, on first use of the list, to seed it.
const BuiltInDriver BUILT_IN_ASIO_DRIVERS[] = {
    {"JACK", &CLSID_Kb2JackAsio, &JackAsioDriver::Create},
};

// The one lock around the list. Every exported function takes it before touching Drivers().
std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

// Built on the first call: each built-in driver's class is registered with Kb2RegisterClass and
// its entry appended. Registration therefore happens once, however often the list is reached.
std::vector<Driver>& Drivers()
{
    static std::vector<Driver> drivers = [] {
        std::vector<Driver> made;
        for (const BuiltInDriver& d : BUILT_IN_ASIO_DRIVERS) {
            Kb2RegisterClass(*d.clsid, d.creator);
            made.push_back(Driver{d.name, *d.clsid});
        }
        return made;
    }();
    return drivers;
}

// Lengths are compared first, so "jack" matches "JACK" but not "JACK2". The unsigned char cast
// keeps tolower defined for bytes above 127.
bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i]))
            return false;
    return true;
}

}  // namespace

// The class is registered first. An entry of the same name is then pointed at the new class,
// keeping its place and its spelling; otherwise a new entry goes at the end.
void Kb2AddAsioDriver(const char* name, REFCLSID clsid, Kb2ClassCreator creator)
{
    std::lock_guard<std::mutex> guard(Lock());
    Kb2RegisterClass(clsid, creator);
    for (Driver& d : Drivers())
        if (SameName(d.name, name)) {
            d.clsid = clsid;
            return;
        }
    Drivers().push_back(Driver{name, clsid});
}

// Drops the first entry of that name, built-in ones included. An unknown name changes nothing.
void Kb2RemoveAsioDriver(const char* name)
{
    std::lock_guard<std::mutex> guard(Lock());
    std::vector<Driver>& drivers = Drivers();
    for (size_t i = 0; i < drivers.size(); i++)
        if (SameName(drivers[i].name, name)) {
            drivers.erase(drivers.begin() + (long)i);
            return;
        }
}

int Kb2AsioDriverCount()
{
    std::lock_guard<std::mutex> guard(Lock());
    return (int)Drivers().size();
}

// Fails for an index outside 0..count-1 or a null entry. The name handed back points into the
// list's own string, not a copy.
bool Kb2AsioDriverAt(int index, Kb2AsioDriverEntry* entry)
{
    std::lock_guard<std::mutex> guard(Lock());
    std::vector<Driver>& drivers = Drivers();
    if (index < 0 || index >= (int)drivers.size() || !entry)
        return false;
    entry->name = drivers[(size_t)index].name.c_str();
    entry->clsid = drivers[(size_t)index].clsid;
    return true;
}
