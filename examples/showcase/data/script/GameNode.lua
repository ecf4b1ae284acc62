-- Script-written operations of every game node. The engine copies the
-- fields of tyx.GameNode into the class table "tyx.GameNode" the first time
-- a node is made, next to the built-in operations (child, parent,
-- setVisible, bringToFront, ...).
tyx = tyx or {}
tyx.GameNode = tyx.GameNode or {}

local GameNode = tyx.GameNode

function GameNode:show()
    self:setVisible(true)
end

function GameNode:hide()
    self:setVisible(false)
end

function GameNode:toggle()
    self:setVisible("flip")
end

-- The node at a path of child names separated by "/", each a direct child
-- of the one before; nil when a step is missing.
function GameNode:find(path)
    local node = self
    for name in string.gmatch(path, "[^/]+") do
        node = node:child(name, false)
        if not node then
            return nil
        end
    end
    return node
end

-- The root of the tree the node hangs in.
function GameNode:root()
    local node = self
    while node:parent() do
        node = node:parent()
    end
    return node
end
