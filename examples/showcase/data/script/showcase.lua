-- The showcase's scripts. Its scenes run this file when they are first set
-- up and call their start function when they are first shown; its buttons
-- call the others with "call:showcase.NAME" (with the dialog or scene that
-- holds the button, and the button).
--
-- Animation sequences begun here run under the current scene's container,
-- so they rest while their scene is not shown. A sequence that repeats is
-- laid out in advance for a few minutes of its steps and only then starts
-- itself again: a restart that fell in a scene transition would land under
-- the incoming scene's container, so it is kept rare. Each step laid out
-- costs the start function a little, so the first scene's sequence is not
-- laid out for longer than that.
showcase = showcase or {}
showcase.homes = showcase.homes or {}

-- Begins a sequence on the sprite that runs the steps (animation tables)
-- in order, round after round for about the minutes given, then begins it
-- again.
function showcase.repeatSteps(sprite, steps, minutes)
    local cycle = 0
    for _, step in ipairs(steps) do
        cycle = cycle + (step.duration or 0)
    end
    local rounds = math.max(1, math.ceil(minutes * 60000 / math.max(cycle, 1)))
    sprite:beginAnimation()
    for round = 1, rounds do
        for _, step in ipairs(steps) do
            sprite:addSequentialAnimation(step)
        end
    end
    sprite:addSequentialAnimation({
        call = function()
            showcase.repeatSteps(sprite, steps, minutes)
        end,
    })
end

-- The meadow: the emblem turns about its middle, the gem glides to and fro
-- over the hills and the caption fades in.
function showcase.startMeadow(scene)
    local emblem = scene:child("emblem")
    if emblem then
        emblem:beginAnimation()
        emblem:addSequentialAnimation({ rotation = "cw", duration = 24000 })
    end
    local glider = scene:child("glider")
    if glider then
        showcase.repeatSteps(glider, {
            { x = 900, y = 520, style = "easeInOut", duration = 4000 },
            { drotation = 180, duration = 600 },
            { x = 460, y = 440, style = "easeInOut", duration = 4000 },
            { drotation = 180, duration = 600 },
        }, 3)
    end
    local caption = scene:child("caption")
    if caption then
        caption:fadeIn(2000)
    end
end

-- The night: the stars twinkle, each at its own pace, and the moon rises.
function showcase.startNight(scene)
    local pace = { star1 = 900, star2 = 1300, star3 = 1700 }
    for name, duration in pairs(pace) do
        local star = scene:child(name)
        if star then
            showcase.repeatSteps(star, {
                { alpha = 0.2, duration = duration },
                { alpha = 1, duration = duration },
            }, 10)
        end
    end
    local moon = scene:child("moon")
    if moon then
        moon:glideTo(160, 40, 6000)
    end
end

-- A button that hops once when clicked (from where it was first clicked,
-- so quick clicks do not walk it away).
function showcase.bounce(dialog, button)
    if not button then
        return
    end
    local home = showcase.homes[button]
    if not home then
        home = { x = button:left(), y = button:top() }
        showcase.homes[button] = home
    end
    button:beginAnimation()
    button:addSequentialAnimation({ x = home.x, y = home.y - 16, style = "easeInOut", duration = 150 })
    button:addSequentialAnimation({ x = home.x, y = home.y, style = "easeInOut", duration = 150 })
end
