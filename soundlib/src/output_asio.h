// The ASIO output (output type 7): no mixer thread; the driver's buffer
// switch asks for each block, which is mixed at once and written into the
// driver's left and right output buffers in the driver's sample type.
// Device names are "<driver>: Left = ASIO CH <l> Right = ASIO CH <r>".
#pragma once

#include "soundlib/src/sound_software.h"

bool SNDX_ASIO_Enumerate();
bool SNDX_ASIO_Open(int mixrate);
void SNDX_ASIO_Close();
void SNDX_ASIO_InitSample(SNDX_SAMPLE* sample);
void SNDX_ASIO_InitChannel(SNDX_CHANNEL* channel);
void* SNDX_ASIO_GetHandle();
// The answers of the host's message callback.
long SNDX_ASIO_Message(long selector, long value, void* message, double* opt);
// Splits a device name into the driver name and its two channels; false
// when the name carries no channels (then both stay as given).
bool SNDX_ASIO_ParseDeviceName(const char* device, char* driver, int driversize, int* left, int* right);
// Writes `frames` values of one side of the 16-bit stereo mix into a
// driver buffer of that sample type.
void SNDX_ASIO_Convert(long type, const int16_t* mix, int side, void* out, int frames);
