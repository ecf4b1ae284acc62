/*
 * Records the painter class; its default width and height adjustments return the requested size
 * unchanged.
 */
#include "engine/scene/DialogPainter.h"

namespace Kb2 {

KB2_DEFINE_CLASS_RECORD(DialogPainter, "DialogPainter", &BaseObject::classInfo())

float DialogPainter::adjustWidth(float width)
{
    return width;
}

float DialogPainter::adjustHeight(float height)
{
    return height;
}

} // namespace Kb2
