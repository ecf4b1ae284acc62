-- Script-written operations of buttons, on top of the sprite's.
tyx = tyx or {}
tyx.Button = tyx.Button or {}
