-- The game's first start script: shared helpers and the animations of the
-- menus. The game calls the functions below by name; none of them answers.
--
-- Animation sequences begun here run under the current scene's container,
-- so they rest while their scene is not shown. A sequence that repeats is
-- laid out in advance for many rounds of its steps and only then starts
-- itself again.
vellumore = vellumore or {}

-- Begins a sequence on the sprite that runs the steps (animation tables)
-- in order, round after round for about the minutes given, then begins it
-- again.
function vellumore.repeatSteps(sprite, steps, minutes)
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
            vellumore.repeatSteps(sprite, steps, minutes)
        end,
    })
end

-- The main menu's play button swells and settles, again and again.
function throbStartButton(button, scene)
    if not button then
        return
    end
    vellumore.repeatSteps(button, {
        { scale = 1.06, style = "easeInOut", duration = 700 },
        { scale = 1.0, style = "easeInOut", duration = 700 },
        { delay = 1200 },
    }, 10)
end

-- The projector's reels turn, the back one a little slower.
function moveReels(scene)
    local pace = { REEL_BACK = 2600, REEL_FRONT = 2000 }
    for name, duration in pairs(pace) do
        local reel = scene:child(name)
        if reel then
            vellumore.repeatSteps(reel, { { rotation = "cw", duration = duration } }, 10)
        end
    end
end

-- The picture on the screen flickers like old film.
function animateProjectorScreen(scene)
    local glow = scene:child("PROJECTOR_SCREEN")
    if glow then
        vellumore.repeatSteps(glow, {
            { alpha = 0.55, duration = 180 },
            { alpha = 0.35, duration = 120 },
            { alpha = 0.5, duration = 260 },
            { alpha = 0.3, duration = 90 },
            { alpha = 0.45, duration = 400 },
        }, 10)
    end
end

-- The light from the lens breathes.
function animateProjectionLight(scene)
    local beam = scene:child("PROJECTOR_BEAM")
    if beam then
        vellumore.repeatSteps(beam, {
            { alpha = 0.75, style = "easeInOut", duration = 900 },
            { alpha = 1.0, style = "easeInOut", duration = 1100 },
        }, 10)
    end
end
