// CD drives as kernel objects: drive types and SCSI pass-through.
#include "platform/kernel32/CdDevices.h"

#include "platform/cdrom/CdDrive.h"
#include "platform/cdrom/cdrom.h"
#include "platform/kernel32/LayerSupport.h"
#include "platform/kernel32/kernel32.h"

#include <cctype>
#include <cstring>

namespace {

// The kernel object behind a handle from Kb2OpenCdDevice. It holds a share of the drive, so the
// drive lives at least as long as the object.
class CdDeviceObject : public kb2layer::KernelObject {
public:
    explicit CdDeviceObject(std::shared_ptr<CdDrive> drive) : drive(std::move(drive)) {}
    std::shared_ptr<CdDrive> drive;
};

}  // namespace

bool Kb2IsCdDevicePath(const char* name)
{
    // The name must be exactly six characters: the prefix, a letter, then a colon. For example
    // "\\.\d:" passes, but "\\.\D:\" does not.
    return name && strlen(name) == 6 && strncmp(name, "\\\\.\\", 4) == 0 && std::isalpha((unsigned char)name[4])
        && name[5] == ':';
}

HANDLE Kb2OpenCdDevice(const char* name)
{
    // A name of the wrong form and a letter with no CD drive both end as file not found.
    std::shared_ptr<CdDrive> drive = Kb2IsCdDevicePath(name) ? Kb2CdDriveFor(name[4]) : nullptr;
    if (!drive) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return kb2layer::registerHandle(std::make_shared<CdDeviceObject>(drive));
}

UINT WINAPI GetDriveTypeA(LPCSTR rootPath)
{
    if (!rootPath || !std::isalpha((unsigned char)rootPath[0]) || rootPath[1] != ':')
        return DRIVE_NO_ROOT_DIR;
    // Letters are taken without regard to case, and A is bit 0 of the mask. For example "d:" tests
    // bit 3.
    const unsigned letter = (unsigned)(std::toupper((unsigned char)rootPath[0]) - 'A');
    return (Kb2CdDriveMask() & (1u << letter)) ? DRIVE_CDROM : DRIVE_NO_ROOT_DIR;
}

BOOL WINAPI DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID, DWORD, LPDWORD returned,
                            LPOVERLAPPED)
{
    auto object = kb2layer::lookup<CdDeviceObject>(device);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Only a direct SCSI pass-through is answered, and the input must hold a whole request record.
    if (code != IOCTL_SCSI_PASS_THROUGH_DIRECT || !in || inSize < sizeof(SCSI_PASS_THROUGH_DIRECT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SCSI_PASS_THROUGH_DIRECT* request = (SCSI_PASS_THROUGH_DIRECT*)in;
    // The command block must be 6 to 16 bytes, and a non-zero transfer length needs a buffer.
    if (request->CdbLength < 6 || request->CdbLength > 16 || (request->DataTransferLength && !request->DataBuffer)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int transferred = 0;
    // Only a data-in request passes its length to the drive; any other direction passes 0.
    const bool good = object->drive->command(request->Cdb, request->CdbLength, (uint8_t*)request->DataBuffer,
                                             request->DataIn == SCSI_IOCTL_DATA_IN ? (int)request->DataTransferLength
                                                                                    : 0,
                                             &transferred);
    // A failed command still returns TRUE. The failure shows as SCSI status 2 in the request,
    // whose transfer length is then left as the caller set it.
    request->ScsiStatus = good ? 0 : 2;
    if (good)
        request->DataTransferLength = (ULONG)transferred;
    if (returned)
        *returned = sizeof(SCSI_PASS_THROUGH_DIRECT);
    return TRUE;
}
