// The media tests make resources by type name: the factory knows the media
// library's types.
#include "engine/core/ObjectFactory.h"
#include "engine/media/MediaTypeRegistrations.h"

namespace {

const bool typesRegistered = (Kb2::ObjectFactory::addRegistrations(&Kb2::registerMediaTypes), true);

} // namespace
