/*
 * Keeps one process-wide Host. Create fills it from the registry subkeys, each with a description
 * and its class identifier parsed. Load picks the first entry whose description matches, releases
 * any current driver and creates the new one as a COM object. Init starts it, and Unload releases
 * it. Create must come before Count, Name or Load. Free unloads the driver and deletes the host.
 */
#include "soundlib/src/asio_host.h"

#include "platform/advapi32/advapi32.h"
#include "platform/ole32/ole32.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// clsidValid stays false when the subkey has no "clsid" string or the string doesn't parse, and
// Load then passes over that driver.
struct InstalledDriver {
    std::string key;
    std::string description;
    CLSID clsid;
    bool clsidValid;
};

struct Host {
    std::vector<InstalledDriver> drivers;
    // The index into drivers of the loaded driver, or -1 when none is loaded.
    int open = -1;
    IASIO* driver = nullptr;
};

Host* g_host = nullptr;

bool ReadString(HKEY key, const char* name, std::string& out)
{
    char buffer[256];
    // Values that don't fit the 256-byte buffer, or that aren't REG_SZ, fail. The last byte is
    // forced to 0 so the text always ends.
    DWORD size = sizeof(buffer);
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, (LPBYTE)buffer, &size) != ERROR_SUCCESS || type != REG_SZ)
        return false;
    buffer[sizeof(buffer) - 1] = 0;
    out = buffer;
    return true;
}

}  // namespace

bool SNDX_ASIOHost_Create()
{
    // A second Create keeps the existing list.
    if (g_host)
        return true;
    g_host = new (std::nothrow) Host;
    if (!g_host)
        return false;
    HKEY root = nullptr;
    // Without the key, the host exists with an empty list and the call still succeeds.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\asio", 0, KEY_READ, &root) != ERROR_SUCCESS)
        return true;
    char name[129];
    for (DWORD index = 0;; index++) {
        DWORD length = sizeof(name);
        if (RegEnumKeyExA(root, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY key = nullptr;
        if (RegOpenKeyExA(root, name, 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        InstalledDriver driver;
        driver.key = name;
        std::string text;
        driver.clsidValid = false;
        if (ReadString(key, "clsid", text)) {
            // Each char is widened into its own wide char, which is enough for the identifier's
            // ASCII text.
            std::wstring wide(text.begin(), text.end());
            driver.clsidValid = SUCCEEDED(CLSIDFromString(wide.c_str(), &driver.clsid));
        }
        if (!ReadString(key, "description", driver.description))
            driver.description = name;
        RegCloseKey(key);
        g_host->drivers.push_back(driver);
    }
    RegCloseKey(root);
    return true;
}

void SNDX_ASIOHost_Free()
{
    if (!g_host)
        return;
    SNDX_ASIOHost_Unload();
    delete g_host;
    g_host = nullptr;
}

bool SNDX_ASIOHost_Exists()
{
    return g_host != nullptr;
}

int SNDX_ASIOHost_Count()
{
    return g_host ? (int)g_host->drivers.size() : 0;
}

const char* SNDX_ASIOHost_Name(int index)
{
    if (!g_host || index < 0 || index >= (int)g_host->drivers.size())
        return nullptr;
    return g_host->drivers[(size_t)index].description.c_str();
}

bool SNDX_ASIOHost_Load(const char* name)
{
    if (!g_host || !name)
        return false;
    // The current driver is released first, even when no entry matches and the call returns false.
    SNDX_ASIOHost_Unload();
    for (size_t i = 0; i < g_host->drivers.size(); i++) {
        const InstalledDriver& d = g_host->drivers[i];
        if (d.description != name || !d.clsidValid)
            continue;
        // Each Load initializes COM on the calling thread, and the result is not checked.
        CoInitialize(nullptr);
        void* object = nullptr;
        // The class identifier is also the interface's.
        if (FAILED(CoCreateInstance(d.clsid, nullptr, CLSCTX_INPROC_SERVER, d.clsid, &object)) || !object)
            return false;
        g_host->driver = (IASIO*)object;
        g_host->open = (int)i;
        return true;
    }
    return false;
}

void SNDX_ASIOHost_Unload()
{
    if (!g_host)
        return;
    if (g_host->driver)
        g_host->driver->Release();
    g_host->driver = nullptr;
    g_host->open = -1;
}

IASIO* SNDX_ASIOHost_Driver()
{
    return g_host ? g_host->driver : nullptr;
}

ASIOError SNDX_ASIOHost_Init(SNDX_ASIODRIVERINFO* info)
{
    if (info) {
        strcpy(info->name, "No ASIO Driver");
        strcpy(info->errormessage, "No ASIO Driver Error");
    }
    IASIO* driver = SNDX_ASIOHost_Driver();
    if (!driver)
        return ASE_NotPresent;
    if (!driver->init(info ? info->systemhandle : nullptr)) {
        if (info)
            driver->getErrorMessage(info->errormessage);
        // After a failed start the driver is released, so SNDX_ASIOHost_Driver returns null.
        SNDX_ASIOHost_Unload();
        return ASE_NotPresent;
    }
    if (info) {
        info->driverversion = driver->getDriverVersion();
        driver->getDriverName(info->name);
    }
    return ASE_OK;
}
