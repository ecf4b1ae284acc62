// The attenuation the library hands to the system's audio objects for a
// volume of 0..255, in hundredths of a decibel: -10000 at 0 rising to 0 at
// 255, about -1000 per halving of the volume. The DirectSound buffers and
// the DirectShow graphs use this one table.
#pragma once

int SNDX_VolumeTable_Attenuation(int volume);
