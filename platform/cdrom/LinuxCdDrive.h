// A real drive: its device opened without blocking on a missing disc.
#pragma once

#include "platform/cdrom/CdDrive.h"

#include <string>

class LinuxCdDrive : public CdDrive {
public:
    explicit LinuxCdDrive(const std::string& device);
    ~LinuxCdDrive() override;
    bool isOpen() const { return m_fd >= 0; }
    int request(unsigned long request, void* argument) override;
    bool command(const uint8_t* cdb, int cdbLength, uint8_t* data, int length, int* transferred) override;

private:
    int m_fd = -1;
};
