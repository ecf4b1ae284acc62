// What a dialog asks of the object that paints its background: a flag that
// says the picture is out of date, the painting itself into the dialog's own
// image, and the sizes it can offer for a requested width and height (a
// frame drawn in tiles may only fit certain sizes). The object factory makes
// painters from a dialog's "painter" description; the game defines the
// painter classes.
#pragma once

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"

namespace Kb2 {

class Graphics;

class DialogPainter : public BaseObject {
    KB2_DECLARE_CLASS_RECORD()

public:
    // A rectangle given as left, top, right, bottom.
    struct Rect {
        float left;
        float top;
        float right;
        float bottom;
    };

    DialogPainter() : needsRepaint(false) {}

    // Draws the background through the context, which draws into the
    // dialog's image.
    virtual void paint(Graphics* graphics, const Rect& area) = 0;
    // The width or height the painter makes of the one asked for; unchanged
    // here.
    virtual float adjustWidth(float width);
    virtual float adjustHeight(float height);

    // Set when the dialog's image must be painted again.
    bool needsRepaint;
};

} // namespace Kb2
