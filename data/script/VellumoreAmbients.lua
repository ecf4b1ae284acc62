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
    local birds = scene:child("AMBIENT_BIRDS")
    if birds then
        vellumore.repeatSteps(birds, {
            { delay = 5000 },
            { x = 880, y = 34, duration = 12000 },
            { x = -80, y = 44, duration = 0 },
        }, 10)
    end
end
