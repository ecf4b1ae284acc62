// The object-factory registrations of the media library.
#pragma once

namespace Kb2 {

class ObjectFactory;

// The resource kinds of section files ("Image", "Font", "Mask", ...).
void registerMediaTypes(ObjectFactory& factory);

} // namespace Kb2
