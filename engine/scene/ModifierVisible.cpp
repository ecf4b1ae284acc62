/*
 * Applies its visibility mode to the client in finish, which its first update calls.
 */
#include "engine/scene/ModifierVisible.h"

#include "engine/scene/GameNode.h"

namespace Kb2 {

ModifierVisible::ModifierVisible() : m_mode(1) {}

ModifierVisible::ModifierVisible(int32_t mode) : m_mode(mode) {}

std::string ModifierVisible::describe() const
{
    // Any mode other than 0 and 1 is described as flip, as finish treats it.
    const char* what = m_mode == 0 ? "hide" : (m_mode == 1 ? "show" : "flip");
    return Modifier::describe() + what + " ";
}

void ModifierVisible::update(int32_t)
{
    finish();
}

void ModifierVisible::finish()
{
    Modifier::finish();
    GameNode* node = client();
    if (!node)
        return;
    if (m_mode == 0)
        node->setVisible(false);
    else if (m_mode == 1)
        node->setVisible(true);
    else
        node->setVisible(!node->isVisible());
}

} // namespace Kb2
