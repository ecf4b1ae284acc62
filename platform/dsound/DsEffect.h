// One standard buffer effect of a DirectSound buffer: the DSP the mixer
// runs over the buffer's signal (stereo floats at the output rate), behind
// the COM object the program sets its parameters through.
#pragma once

#include "platform/dsound/dsound.h"

class DsEffect {
public:
    virtual ~DsEffect() = default;
    // The COM object (holding one reference for the buffer).
    virtual IUnknown* object() = 0;
    // Starts over at this output rate (called before the first block and
    // whenever the rate changes).
    virtual void prepare(int rate) = 0;
    // Processes interleaved stereo frames in place.
    virtual void process(float* stereo, int frames) = 0;
};
