/*
 * Stores the dropped file paths and the drop point given at construction.
 */
#include "engine/core/DragDropMessageData.h"

namespace Kb2 {

DragDropMessageData::DragDropMessageData(const KbVector<std::string>& files, const Point_t<float>& position)
    : m_files(files), m_position(position)
{
}

} // namespace Kb2
