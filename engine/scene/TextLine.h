// The word labels of one line of styled text, left to right.
#pragma once

#include "engine/core/BaseObject.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/KbVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/scene/Label.h"

namespace Kb2 {

class TextLine : public BaseObject, public KbVector<SmartPtr<Label>> {
    KB2_DECLARE_CLASS_RECORD()

public:
    TextLine() {}
    TextLine(const TextLine&) = delete;
    TextLine& operator=(const TextLine&) = delete;
    ~TextLine() override;
};

} // namespace Kb2
