// The game's own object-factory registrations, made by the program before
// the application runs its manifest (the engine's are made when the factory
// is created).
#pragma once

namespace Kb2 {
class ObjectFactory;
} // namespace Kb2

// The player profile, the score entry, the game dialogs and the keepsake.
void registerGameTypes(Kb2::ObjectFactory& factory);
