// ASIO drivers of the system layer: the driver interface as a program's
// driver host calls it, and the built-in in-process drivers. The machine
// registry lists each built-in driver under HKEY_LOCAL_MACHINE
// "software\asio\<name>" with its "clsid" and "description"; the driver is
// created through CoCreateInstance with that class identifier.
//
// The built-in driver "JACK" is a client of the JACK audio server: its
// output channels are JACK ports (as many as the server has physical
// playback ports, at least 2, or KB2_ASIO_JACK_OUTPUTS), its buffers are
// 32-bit float and one JACK period long, and JACK's process callback
// drives the buffer switch. Without a running server its init fails.
#pragma once

#include "platform/kernel32/WinTypes.h"
#include "platform/ole32/ole32.h"

typedef long ASIOError;
typedef long ASIOBool;
typedef long ASIOSampleType;
typedef double ASIOSampleRate;

enum {
    ASE_OK = 0,
    ASE_SUCCESS = 0x3f4847a0,
    ASE_NotPresent = -1000,
    ASE_HWMalfunction = -999,
    ASE_InvalidParameter = -998,
    ASE_InvalidMode = -997,
    ASE_SPNotAdvancing = -996,
    ASE_NoClock = -995,
    ASE_NoMemory = -994
};

enum {
    ASIOSTInt16MSB = 0,
    ASIOSTInt24MSB = 1,
    ASIOSTInt32MSB = 2,
    ASIOSTFloat32MSB = 3,
    ASIOSTFloat64MSB = 4,
    ASIOSTInt32MSB16 = 8,
    ASIOSTInt32MSB18 = 9,
    ASIOSTInt32MSB20 = 10,
    ASIOSTInt32MSB24 = 11,
    ASIOSTInt16LSB = 16,
    ASIOSTInt24LSB = 17,
    ASIOSTInt32LSB = 18,
    ASIOSTFloat32LSB = 19,
    ASIOSTFloat64LSB = 20,
    ASIOSTInt32LSB16 = 24,
    ASIOSTInt32LSB18 = 25,
    ASIOSTInt32LSB20 = 26,
    ASIOSTInt32LSB24 = 27
};

// Message selectors of the host's message callback.
enum {
    kAsioSelectorSupported = 1,
    kAsioEngineVersion = 2,
    kAsioResetRequest = 3,
    kAsioBufferSizeChange = 4,
    kAsioResyncRequest = 5,
    kAsioLatenciesChanged = 6,
    kAsioSupportsTimeInfo = 7,
    kAsioSupportsTimeCode = 8,
    kAsioMMCCommand = 9
};

struct ASIOSamples {
    unsigned long hi;
    unsigned long lo;
};
struct ASIOTimeStamp {
    unsigned long hi;
    unsigned long lo;
};

enum { kSystemTimeValid = 1, kSamplePositionValid = 2, kSampleRateValid = 4 };

struct AsioTimeInfo {
    double speed;
    ASIOTimeStamp systemTime;
    ASIOSamples samplePosition;
    ASIOSampleRate sampleRate;
    unsigned long flags;
    char reserved[12];
};

struct ASIOTime {
    long reserved[4];
    AsioTimeInfo timeInfo;
    char timeCode[64];
};

struct ASIOCallbacks {
    void (*bufferSwitch)(long doubleBufferIndex, ASIOBool directProcess);
    void (*sampleRateDidChange)(ASIOSampleRate rate);
    long (*asioMessage)(long selector, long value, void* message, double* opt);
    ASIOTime* (*bufferSwitchTimeInfo)(ASIOTime* params, long doubleBufferIndex, ASIOBool directProcess);
};

struct ASIOBufferInfo {
    ASIOBool isInput;
    long channelNum;
    void* buffers[2];
};

struct ASIOChannelInfo {
    long channel;
    ASIOBool isInput;
    ASIOBool isActive;
    long channelGroup;
    ASIOSampleType type;
    char name[32];
};

// The driver interface (its identifier is the driver's class identifier).
struct IASIO : IUnknown {
    virtual ASIOBool init(void* systemHandle) = 0;
    virtual void getDriverName(char* name) = 0;
    virtual long getDriverVersion() = 0;
    virtual void getErrorMessage(char* message) = 0;
    virtual ASIOError start() = 0;
    virtual ASIOError stop() = 0;
    virtual ASIOError getChannels(long* inputs, long* outputs) = 0;
    virtual ASIOError getLatencies(long* input, long* output) = 0;
    virtual ASIOError getBufferSize(long* minimum, long* maximum, long* preferred, long* granularity) = 0;
    virtual ASIOError canSampleRate(ASIOSampleRate rate) = 0;
    virtual ASIOError getSampleRate(ASIOSampleRate* rate) = 0;
    virtual ASIOError setSampleRate(ASIOSampleRate rate) = 0;
    virtual ASIOError getSamplePosition(ASIOSamples* position, ASIOTimeStamp* time) = 0;
    virtual ASIOError getChannelInfo(ASIOChannelInfo* info) = 0;
    virtual ASIOError createBuffers(ASIOBufferInfo* infos, long count, long size, ASIOCallbacks* callbacks) = 0;
    virtual ASIOError disposeBuffers() = 0;
    virtual ASIOError controlPanel() = 0;
    virtual ASIOError future(long selector, void* option) = 0;
    virtual ASIOError outputReady() = 0;
};

// The built-in JACK driver's class identifier.
extern const CLSID CLSID_Kb2JackAsio;

// Adds an in-process driver under that name to the machine registry's
// ASIO key and to the class table (tests add drivers of their own this
// way); Kb2RemoveAsioDriver takes a name out again.
void Kb2AddAsioDriver(const char* name, REFCLSID clsid, Kb2ClassCreator creator);
void Kb2RemoveAsioDriver(const char* name);
// The ASIO key's drivers as "clsid" strings and descriptions, in order;
// the registry reads them from here.
struct Kb2AsioDriverEntry {
    const char* name;
    CLSID clsid;
};
int Kb2AsioDriverCount();
bool Kb2AsioDriverAt(int index, Kb2AsioDriverEntry* entry);
