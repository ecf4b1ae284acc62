// Every test program runs headless: no display, no sound device, no modal
// dialogs. Values already set in the environment are kept.
#include <cstdlib>

namespace {

struct HeadlessEnvironment {
    HeadlessEnvironment()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("KB2_HEADLESS", "1", 0);
    }
};

const HeadlessEnvironment headlessEnvironment;

} // namespace
