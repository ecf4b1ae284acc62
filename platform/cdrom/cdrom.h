// CD drives of the system layer, by drive letter. The setting KB2_CDROM
// maps letters to devices: "D=/dev/sr0;E=/dev/sr1" (the default is D: for
// /dev/sr0, E: for /dev/sr1 and so on, for the devices that exist). A
// device that is a regular file, or a path outside /dev where no file is, is
// a disc image, played by a simulated drive that answers the same requests
// as a real one; the file at that path is the disc in the drive (no file: an
// empty drive, so removing or renaming the file ejects the disc and putting
// one there inserts it).
// The image is the layer's own format:
//   "KB2CDIMG", track count N (uint32 little-endian), N times the track's
//   first sector and its flags (uint32 each; flag 1 = data track), the
//   lead-out sector (uint32), then every 2352-byte sector from sector 0 up
//   to the lead-out (audio: 588 frames of 16-bit little-endian stereo).
// Sectors here are logical block addresses: the time address of sector s
// is s + 150 frames (75 frames a second).
#pragma once

#include <memory>
#include <string>

class CdDrive;

// The drive of a letter (A-Z, any case), or null.
std::shared_ptr<CdDrive> Kb2CdDriveFor(char letter);
// Forgets the drives, so the setting is read again (tests change it).
void Kb2CdDrivesReset();
// Letters of the mapped drives, as a bit mask (bit 0 = A:).
unsigned Kb2CdDriveMask();
// Whether the drive of a letter holds a disc (its media status).
bool Kb2CdDiscPresent(char letter);

// For tests: simulated drives start every read `frames` stereo frames off
// the asked sector (alternately early and late), as drives without
// accurate streaming do; 0 reads exactly.
void Kb2CdSetJitter(int frames);
