-- Script-written operations of sprites, on top of the game node's. The
-- class table "tyx.Sprite" takes the game node's entries, then these, then
-- the built-in sprite operations (new, setAlpha, beginAnimation, ...).
tyx = tyx or {}
tyx.Sprite = tyx.Sprite or {}

local Sprite = tyx.Sprite

-- Fades the sprite to the alpha over the duration in milliseconds, as one
-- step of a new animation sequence.
function Sprite:fadeTo(alpha, duration)
    self:beginAnimation()
    self:addSequentialAnimation({ alpha = alpha, duration = duration or 0 })
end

function Sprite:fadeIn(duration)
    self:setAlpha(0)
    self:show()
    self:fadeTo(1, duration)
end

-- Fades out, then hides the sprite.
function Sprite:fadeOut(duration)
    self:beginAnimation()
    self:addSequentialAnimation({ alpha = 0, duration = duration or 0 })
    self:addSequentialAnimation({ visible = false })
end

-- Moves the sprite to (x, y) over the duration along the eased curve.
function Sprite:glideTo(x, y, duration)
    self:beginAnimation()
    self:addSequentialAnimation({ x = x, y = y, style = "easeInOut", duration = duration or 0 })
end

-- Plays the frames from the first to the last once.
function Sprite:playOnce(frameTime)
    self:beginAnimation()
    self:addSequentialAnimation({
        startframe = 0,
        endframe = self:frameCount() - 1,
        frametime = frameTime or 100,
        loops = 1,
    })
end
