/*
 * Wraps a Linux CD device node: the constructor opens it once, `request` hands CD-ROM ioctls
 * through unchanged and `command` sends a SCSI command block through SG_IO, reporting how many
 * bytes came back.
 */
#include "platform/cdrom/LinuxCdDrive.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

LinuxCdDrive::LinuxCdDrive(const std::string& device)
{
    // O_NONBLOCK lets the open succeed with no disc in the drive; a failed open leaves m_fd at -1,
    // which isOpen reports.
    m_fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

LinuxCdDrive::~LinuxCdDrive()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int LinuxCdDrive::request(unsigned long request, void* argument)
{
    return ::ioctl(m_fd, request, argument);
}

bool LinuxCdDrive::command(const uint8_t* cdb, int cdbLength, uint8_t* data, int length, int* transferred)
{
    sg_io_hdr_t io;
    memset(&io, 0, sizeof(io));
    uint8_t sense[32];
    io.interface_id = 'S';
    io.cmdp = const_cast<uint8_t*>(cdb);
    io.cmd_len = (unsigned char)cdbLength;
    io.dxferp = data;
    io.dxfer_len = (unsigned)length;
    io.dxfer_direction = length > 0 ? SG_DXFER_FROM_DEV : SG_DXFER_NONE;
    io.sbp = sense;
    io.mx_sb_len = sizeof(sense);
    // SG_IO counts the timeout in milliseconds, so a command gets ten seconds.
    io.timeout = 10000;
    if (::ioctl(m_fd, SG_IO, &io) < 0)
        return false;
    if (transferred)
        *transferred = length - io.resid;
    return io.status == 0 && io.host_status == 0 && io.driver_status == 0;
}
