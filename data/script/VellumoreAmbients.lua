-- The game's third start script: the ambient animations of the round
-- locations, which the game calls by name as the locations are added.
vellumore = vellumore or {}
