-- The game's second start script: the animations of the rounds and of the
-- attic, which the game calls by name as those scenes are added.
vellumore = vellumore or {}
