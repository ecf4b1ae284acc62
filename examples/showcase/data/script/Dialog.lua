-- Script-written operations of dialogs, on top of the sprite's.
tyx = tyx or {}
tyx.Dialog = tyx.Dialog or {}

local Dialog = tyx.Dialog

-- The component of that name, searched below the dialog.
function Dialog:component(name)
    return self:child(name)
end
