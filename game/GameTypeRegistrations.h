// The game's class table: every game class's record and, for a class that
// can be created by name, its object-factory name and create function, in
// one table. The program registers them before the application runs its
// manifest (the engine's types are registered when the factory is made).
#pragma once

#include <vector>

#include "engine/core/ObjectFactory.h"

namespace Kb2 {
class ClassInfo;
} // namespace Kb2

struct GameClassEntry {
    const char* className;
    // The class's record; built when the table is first walked.
    const Kb2::ClassInfo& (*record)();
    // Null for a class that is never created by name.
    const char* factoryName;
    Kb2::ObjectFactory::CreateFunction create;
};

// The table, in registration order.
const std::vector<GameClassEntry>& gameClasses();

// Builds every record and registers every entry that has a factory name.
void registerGameTypes(Kb2::ObjectFactory& factory);
