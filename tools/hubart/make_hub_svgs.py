#!/usr/bin/env python3
# Writes the SVG sources of blitz mode (art/blitz/), the trophy room
# (art/trophy/) and the scrapbook (art/scrapbook/); tools/render-art then
# turns them into the pictures under data/.
import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))
for script, folder in (("blitz.py", "art/blitz"), ("trophy.py", "art/trophy"), ("scrapbook.py", "art/scrapbook")):
    subprocess.run([sys.executable, os.path.join(here, script), os.path.join(root, folder)], check=True)
