// The picture the renderer shows as soon as it has started, before the
// first scene draws: a plain background with the picture file (a PNG of
// the data folder) in the middle. Shown once; every frame the game draws
// replaces it.
#pragma once

#include <string>

namespace Kb2 {

// Draws and presents the startup picture through the renderer singleton.
// False when there is no renderer or the picture cannot be read (the
// background is shown all the same).
bool showStartupPicture(const std::string& file);

} // namespace Kb2
