// Files dropped on the game window: their paths as the system gives them,
// and the drop point in game coordinates. The paths come from outside the
// program: whoever opens them must treat them as untrusted.
#pragma once

#include <string>

#include "engine/core/KbVector.h"
#include "engine/core/MessageData.h"
#include "engine/core/Point_t.h"

namespace Kb2 {

class DragDropMessageData : public MessageData {
    KB2_CLASS_RECORD(DragDropMessageData)

public:
    DragDropMessageData(const KbVector<std::string>& files, const Point_t<float>& position);

    const KbVector<std::string>& getFiles() const { return m_files; }
    const Point_t<float>& getPosition() const { return m_position; }

private:
    KbVector<std::string> m_files;
    Point_t<float> m_position;
};

} // namespace Kb2
