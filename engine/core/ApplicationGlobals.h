// Process-wide state of the application: the running flag (true at start,
// cleared by any failing start-up step and by quitting) and the application
// name (the manifest's "gameid"; "<untitled>" until it is set), which names
// the single-instance mutex, the registry key, the save folder and several
// mutex labels.
#pragma once

#include <string>

namespace Kb2 {

bool isApplicationRunning();
void setApplicationRunning(bool running);

std::string getApplicationName();
void setApplicationName(const std::string& name);

} // namespace Kb2
