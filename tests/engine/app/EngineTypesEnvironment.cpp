// These tests make engine objects by type name without always making an
// application first: the factory knows every engine library's types.
#include "engine/app/AppTypeRegistrations.h"

namespace {

const bool typesRegistered = (Kb2::registerEngineTypes(), true);

} // namespace
