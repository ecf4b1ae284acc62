// The ASIO driver host: the installed drivers as the registry lists them
// (HKEY_LOCAL_MACHINE "software\asio"), and the one driver object in use,
// created as an in-process COM object by its class identifier.
#pragma once

#include "platform/asio/asio.h"

struct SNDX_ASIODRIVERINFO {
    long asioversion;
    long driverversion;
    char name[32];
    char errormessage[124];
    void* systemhandle;
};

// Reads the driver list; false without memory.
bool SNDX_ASIOHost_Create();
void SNDX_ASIOHost_Free();
bool SNDX_ASIOHost_Exists();
int SNDX_ASIOHost_Count();
// The driver's name (its "description", else its key name), or null.
const char* SNDX_ASIOHost_Name(int index);
// Creates the driver of that name and makes it the current one.
bool SNDX_ASIOHost_Load(const char* name);
// Releases the current driver.
void SNDX_ASIOHost_Unload();
IASIO* SNDX_ASIOHost_Driver();
// Starts the current driver: ASE_NotPresent (-1000) without one, keeping
// the record's preset texts; a failing start copies the driver's message
// into the record and releases the driver.
ASIOError SNDX_ASIOHost_Init(SNDX_ASIODRIVERINFO* info);
