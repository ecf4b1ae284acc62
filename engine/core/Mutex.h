// A named, recursive mutex behind an abstract interface.
#pragma once

namespace Kb2 {

class Mutex {
public:
    // A new mutex with the label (for identification only); null when it
    // cannot be made. The caller owns it.
    static Mutex* create(const char* label);

    virtual ~Mutex() = default;
    virtual bool unlock() = 0;
    virtual bool lock() = 0;
};

} // namespace Kb2
