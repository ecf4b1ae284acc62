/*
 * Defines the class record and the destructor of a text line.
 */
#include "engine/scene/TextLine.h"

namespace Kb2 {

KB2_DEFINE_CLASS_RECORD(TextLine, "TextLine", &BaseObject::classInfo())

TextLine::~TextLine() {}

} // namespace Kb2
