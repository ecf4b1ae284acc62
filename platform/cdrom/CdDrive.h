// One CD drive as the layer's callers reach it: the Linux CD-ROM requests
// (table of contents, play, pause, resume, stop, the sub-channel with the
// play position) and SCSI commands passed through (SG_IO).
#pragma once

#include <cstdint>

class CdDrive {
public:
    virtual ~CdDrive() = default;
    // A CD-ROM request (CDROMREADTOCHDR, CDROMREADTOCENTRY, CDROMPLAYMSF,
    // CDROMPAUSE, CDROMRESUME, CDROMSTOP, CDROMSUBCHNL) with its argument;
    // 0 or -1 with errno as ioctl answers.
    virtual int request(unsigned long request, void* argument) = 0;
    // A SCSI command: the command block, and the data it reads (at most
    // `length` bytes; *transferred gets the count). True on good status.
    virtual bool command(const uint8_t* cdb, int cdbLength, uint8_t* data, int length, int* transferred) = 0;
};
