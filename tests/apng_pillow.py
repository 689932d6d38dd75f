#!/usr/bin/python3
"""gaugeview's animated pictures read by another decoder than the project's:
Pillow's.  A scene that shoots after every frame gives both the contact sheet
(the stills, side by side) and the animation; every frame Pillow decodes,
for as long as it is shown, must be the still of its moment, pixel for
pixel.  pngcheck, strict about chunks and their CRCs, checks both files.

  apng_pillow.py FOLDER MODULES GAUGEVIEW [RUNNER...]

FOLDER is made for the files; MODULES is passed to gaugeview as it is
(a Windows path under Wine).  Exit status 0 when every frame matches.
"""
import os
import subprocess
import sys

from PIL import Image, ImageChops

GAP = 16          # the contact sheet's gap around its cells (gaugeview/pictures.cpp)
PACE = 18         # pictures a second
SHOT_HOLD = 18    # a shot's second


def main():
    folder, modules, program = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(folder, exist_ok=True)
    scene = os.path.join(folder, "stills.scene")
    # The airspeed needle swinging, then sinking with its failure; the
    # captions empty so that each cell is the picture's width.
    lines = ["module Pelk.Ostrel_MPH", "start", "set 0x3d 250"]
    for n in range(12):
        if n == 6:
            lines.append("failure 6 on")
        lines += ["frames 1", "shot"]
    with open(scene, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    subprocess.run(program + ["--modules", modules, "-o", ".", "--animated", "stills.scene"],
                   cwd=folder, check=True, stdout=subprocess.DEVNULL)
    sheet = Image.open(os.path.join(folder, "stills.png")).convert("RGB")
    animation = Image.open(os.path.join(folder, "stills-animated.png"))
    width, height = animation.size
    stills = [sheet.crop((GAP + k * (width + GAP), GAP, GAP + k * (width + GAP) + width, GAP + height))
              for k in range(12)]
    expected = []
    for still in stills:
        expected += [still] * (1 + SHOT_HOLD)
    shown = []
    for index in range(animation.n_frames):
        animation.seek(index)
        ticks = round(animation.info["duration"] * PACE / 1000)
        shown += [animation.convert("RGB")] * ticks
    failures = []
    if len(shown) != len(expected):
        failures.append("%d picture times shown, %d drawn" % (len(shown), len(expected)))
    for t, (a, b) in enumerate(zip(shown, expected)):
        if ImageChops.difference(a, b).getbbox() is not None:
            failures.append("picture time %d differs from its still" % t)
    if animation.n_frames >= len(stills):
        failures.append("%d frames for %d stills: nothing was merged" % (animation.n_frames, len(stills)))
    check = subprocess.run(["pngcheck", "-q", "stills.png", "stills-animated.png"], cwd=folder,
                           capture_output=True, text=True)
    if check.returncode != 0:
        failures.append("pngcheck: " + check.stdout + check.stderr)
    if len(set(still.tobytes() for still in stills)) < 6:
        failures.append("the needle hardly moved: the scene shows too little")
    for f in failures:
        print(f)
    if not failures:
        print("%d picture times, %d frames: each its still" % (len(shown), animation.n_frames))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
