// CD drives opened as devices ("\\.\X:") for SCSI pass-through; the drive
// letters are those of the CD layer (platform/cdrom/cdrom.h).
#pragma once

#include "platform/kernel32/WinTypes.h"

// True for a name of the form "\\.\X:".
bool Kb2IsCdDevicePath(const char* name);
// Opens the drive of such a name; INVALID_HANDLE_VALUE when there is none.
HANDLE Kb2OpenCdDevice(const char* name);
