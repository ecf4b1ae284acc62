#include "engine/scene/ModifierContainer.h"

namespace Kb2 {

ModifierContainer::ModifierContainer(bool removeWhenEmpty, const std::string& name)
    : m_removeWhenEmpty(removeWhenEmpty)
{
    setFinishedBit();
    setName(name);
}

std::string ModifierContainer::describe() const
{
    std::string text = Modifier::describe();
    if (m_removeWhenEmpty)
        text += "Remove when empty";
    return text;
}

void ModifierContainer::setDisabled(bool disabled)
{
    Modifier::setDisabled(disabled);
    if (disabled)
        disableDescendants();
}

bool ModifierContainer::isFinished() const
{
    return m_removeWhenEmpty && !firstChild();
}

void ModifierContainer::update(int32_t) {}

void ModifierContainer::disableDescendants()
{
    // Depth first without recursion: down to the first child, else on to
    // the next sibling, else up until an ancestor below this one has one.
    Modifier* m = firstChild();
    while (m) {
        m->Modifier::setDisabled(true);
        if (m->firstChild()) {
            m = m->firstChild();
            continue;
        }
        while (m && m != this && !m->nextSibling())
            m = m->parent();
        if (!m || m == this)
            break;
        m = m->nextSibling();
    }
}

} // namespace Kb2
