-- The game's third start script: the ambient animations of the round
-- locations, which the game calls by name as the locations are added.
vellumore = vellumore or {}

-- A round location's life: light from the window breathes, birds cross the
-- sky. Called with the location's container code once the round's scene is
-- the global "scene"; the code also names the section the round's scripts
-- take their pictures from.
function animateAmbient(code)
    vellumore.round = vellumore.round or {}
    vellumore.round.code = code
    if not scene then
        return
    end
    local beam = scene:child("AMBIENT_BEAM")
    if beam then
        vellumore.repeatSteps(beam, {
            { alpha = 0.45, style = "easeInOut", duration = 2600 },
            { alpha = 0.85, style = "easeInOut", duration = 3200 },
        }, 10)
    end
    -- The birds rise from the left and leave under the top bar before they
    -- reach the shop's sign (x 250 to 550).
    local birds = scene:child("AMBIENT_BIRDS")
    if birds then
        vellumore.repeatSteps(birds, {
            { delay = 5000 },
            { x = 190, y = -40, duration = 7000 },
            { x = -80, y = 110, duration = 0 },
        }, 10)
    end
end

-- The rounds' animations. The round calls each by name with the nodes
-- involved; those it waits for answer with a command to the round scene
-- (the global "scene") or to a bubble. A command sent by an animation step
-- carries the sprite it animates, so "animateFoundItemDone" names the item.
vellumore.round = vellumore.round or {}
local round = vellumore.round

-- Where the customers' bubbles rest, and the top bar's star slots and hint
-- count.
round.BUBBLE_TOP = 528
round.STAR_X, round.STAR_STEP, round.STAR_Y = 196, 18, 2
round.HINT_COUNT_X, round.HINT_COUNT_Y = 170, 4

-- The centre of a bubble where it comes to rest (it may still be sliding
-- in from below).
function round.bubbleCentre(bubble)
    local top = math.min(bubble:top(), round.BUBBLE_TOP)
    return bubble:left() + bubble:width() / 2, top + bubble:height() / 2
end

-- The sprite's drawn size.
function round.drawnSize(sprite)
    local scale = sprite:scale()
    return sprite:width() * scale.x, sprite:height() * scale.y
end

-- A found item hops, then flies into the bubble of the customer who wants
-- it, shrinking to fit; the round then takes it ("animateFoundItemDone").
-- Blitz rounds hurry.
function animateFoundItem(item, bubble, isBlitz)
    local pace = isBlitz and 0.6 or 1.0
    local scale = item:scale().x
    local width, height = round.drawnSize(item)
    local fit = math.min(1.0, 44 / math.max(width, height, 1))
    local cx, cy = round.bubbleCentre(bubble)
    item:bringToFront()
    item:cancelAnimations()
    item:beginAnimation()
    item:addSequentialAnimation({ scale = scale * 1.2, style = "easeInOut", duration = 120 * pace })
    item:beginSimultaneousAnimation()
    item:addSequentialAnimation({ x = cx - width * fit / 2, y = cy - height * fit / 2, style = "easeInOut",
                                  duration = 520 * pace })
    item:addSequentialAnimation({ scale = scale * fit, style = "easeInOut", duration = 520 * pace })
    item:endSimultaneousAnimation()
    item:addSequentialAnimation({ command = "animateFoundItemDone", target = scene })
end

-- A star rises from a served customer's bubble to its place in the top
-- bar; the round then sets the star's frame ("animateStarDone_<count>").
function animateStar(bubble, count)
    local cx, cy = round.bubbleCentre(bubble)
    local star = scene:newChildSprite({ image = "UIBAR_Stars", section = "scenegame", x = cx - 9, y = cy - 13,
                                        pivotpoint = "center" })
    star:setFrame(2)
    star:setScale(2.5)
    star:beginAnimation()
    star:beginSimultaneousAnimation()
    star:addSequentialAnimation({ x = round.STAR_X + round.STAR_STEP * (count - 1), y = round.STAR_Y,
                                  style = "easeInOut", duration = 650 })
    star:addSequentialAnimation({ scale = 1.0, style = "easeInOut", duration = 650 })
    star:addSequentialAnimation({ rotation = "cw", duration = 650 })
    star:endSimultaneousAnimation()
    star:addSequentialAnimation({ rotation = 0, command = "animateStarDone_" .. count, target = scene })
    star:addSequentialAnimation({ call = function() star:setObsolete() end })
end

-- A hint pickup flies to the hint count in the top bar and vanishes; the
-- round then counts the hint ("animateFoundHintDone").
function animateFoundHint(item)
    local width, height = round.drawnSize(item)
    item:bringToFront()
    item:cancelAnimations()
    item:beginAnimation()
    item:addSequentialAnimation({ scale = item:scale().x * 1.5, style = "easeInOut", duration = 150 })
    item:beginSimultaneousAnimation()
    item:addSequentialAnimation({ x = round.HINT_COUNT_X - width * 0.2, y = round.HINT_COUNT_Y, style = "easeInOut",
                                  duration = 600 })
    item:addSequentialAnimation({ scale = 0.3, duration = 600 })
    item:endSimultaneousAnimation()
    item:addSequentialAnimation({ alpha = 0, duration = 150, command = "animateFoundHintDone", target = scene })
    item:addSequentialAnimation({ call = function() item:setObsolete() end })
end

-- A copy of the picked thermometer flies to a customer's bubble, which then
-- shows how warm the pointer is ("setThermModeTrue" to the bubble).
function animateThermToBubble(copy, bubble)
    local cx, cy = round.bubbleCentre(bubble)
    local width, height = round.drawnSize(copy)
    copy:bringToFront()
    copy:beginAnimation()
    copy:beginSimultaneousAnimation()
    copy:addSequentialAnimation({ x = cx - width * 0.25, y = cy - height * 0.25, style = "easeInOut", duration = 600 })
    copy:addSequentialAnimation({ scale = copy:scale().x * 0.5, duration = 600 })
    copy:endSimultaneousAnimation()
    copy:addSequentialAnimation({ alpha = 0, duration = 150 })
    copy:addSequentialAnimation({ command = "setThermModeTrue", target = bubble })
    copy:addSequentialAnimation({ call = function() copy:setObsolete() end })
end

-- An exploding can wobbles, a spring snake jumps out of it, and both are
-- gone. The round waits for nothing here.
function animateCanOSnakes(item)
    local width, height = round.drawnSize(item)
    local x, y = item:left(), item:top()
    item:setPivotPoint("center")
    item:cancelAnimations()
    item:beginAnimation()
    for i = 1, 3 do
        item:addSequentialAnimation({ rotation = 12, duration = 60 })
        item:addSequentialAnimation({ rotation = -12, duration = 60 })
    end
    item:addSequentialAnimation({ rotation = 0, duration = 40 })
    item:addSequentialAnimation({ call = function()
        local snake = scene:newChildSprite({ image = "snake", section = round.code or "", x = x + width / 2 - 36,
                                             y = y + height - 72, pivotpoint = "bottom" })
        snake:setScale(0.3)
        snake:beginAnimation()
        snake:beginSimultaneousAnimation()
        snake:addSequentialAnimation({ scale = 1.3, style = "easeInOut", duration = 220 })
        snake:addSequentialAnimation({ dy = -50, style = "easeInOut", duration = 220 })
        snake:endSimultaneousAnimation()
        snake:addSequentialAnimation({ rotation = 10, duration = 120 })
        snake:addSequentialAnimation({ rotation = -10, duration = 120 })
        snake:addSequentialAnimation({ rotation = 0, duration = 100 })
        snake:beginSimultaneousAnimation()
        snake:addSequentialAnimation({ dy = 40, duration = 400 })
        snake:addSequentialAnimation({ alpha = 0, duration = 400 })
        snake:endSimultaneousAnimation()
        snake:addSequentialAnimation({ call = function() snake:setObsolete() end })
    end })
    item:addSequentialAnimation({ delay = 500 })
    item:addSequentialAnimation({ alpha = 0, duration = 300 })
    item:addSequentialAnimation({ call = function() item:setObsolete() end })
end

-- The location's instant photo comes forward, develops (its black cover,
-- which the round lays over the photo's window, fades), rests a moment and
-- flies off to the scrapbook; then the round takes clicks again
-- ("animatePictureFrameDone").
function animatePictureFrame(picture, black)
    picture:setScale(0.2)
    picture:beginAnimation()
    picture:beginSimultaneousAnimation()
    picture:addSequentialAnimation({ x = 400, y = 290, style = "easeInOut", duration = 700 })
    picture:addSequentialAnimation({ scale = 1.0, style = "easeInOut", duration = 700 })
    picture:addSequentialAnimation({ rotation = -4, duration = 700 })
    picture:endSimultaneousAnimation()
    picture:addSequentialAnimation({ sprite = black, alpha = 0, duration = 1600 })
    picture:addSequentialAnimation({ delay = 1000 })
    picture:beginSimultaneousAnimation()
    picture:addSequentialAnimation({ x = 60, y = 40, style = "easeInOut", duration = 600 })
    picture:addSequentialAnimation({ scale = 0.1, duration = 600 })
    picture:addSequentialAnimation({ alpha = 0, duration = 600 })
    picture:endSimultaneousAnimation()
    picture:addSequentialAnimation({ command = "animatePictureFrameDone", target = scene })
    picture:addSequentialAnimation({ call = function() picture:setObsolete() end })
end
