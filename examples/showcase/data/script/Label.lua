-- Script-written operations of labels, on top of the sprite's.
tyx = tyx or {}
tyx.Label = tyx.Label or {}
