#!/usr/bin/env python3
"""Draws every module's bitmaps.

    python3 resources/draw.py            regenerate resources/<module>/<n>.bmp
    python3 resources/draw.py --check    fail if the committed bitmaps are stale

Each file resources/artwork/<name>.py (other than common.py and files starting
with "_") is one module's artwork.  It defines

    MODULE = "<module file name without .gau>"
    SIZES  = {resource number: (width, height), ...}
    def draw() -> {resource number: PIL.Image.Image}

and this program saves each image as an 8-bit palette BMP named by its
resource number in decimal, after checking it against SIZES.  An artwork
that is not a module's bitmaps (the sample panel's background) names its
folder in MODULE and its files in NAMES = {number: "<file name>.bmp"}.
"""
import argparse
import importlib.util
import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True

try:
    from PIL import Image
except ImportError:
    # A Python without Pillow (a private interpreter earlier on PATH, say):
    # hand over to the system one, which the setup script gives Pillow.
    system = "/usr/bin/python3"
    if os.path.exists(system) and os.path.realpath(sys.executable) != os.path.realpath(system):
        os.execv(system, [system] + sys.argv)
    sys.exit("draw.py: Pillow is not installed (Debian: apt-get install python3-pil)")

HERE = os.path.dirname(os.path.abspath(__file__))
ARTWORK = os.path.join(HERE, "artwork")


class ArtworkError(Exception):
    pass


def artwork_files():
    names = sorted(n for n in os.listdir(ARTWORK)
                   if n.endswith(".py") and n != "common.py" and not n.startswith("_"))
    return [os.path.join(ARTWORK, n) for n in names]


def load(path):
    name = "artwork_" + os.path.splitext(os.path.basename(path))[0]
    spec = importlib.util.spec_from_file_location(name, path)
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    for attr in ("MODULE", "SIZES", "draw"):
        if not hasattr(mod, attr):
            raise ArtworkError(f"{path}: defines no {attr}")
    return mod


def render(mod, path):
    """The module's images as {number: P image}, checked against SIZES."""
    images = mod.draw()
    if set(images) != set(mod.SIZES):
        raise ArtworkError(f"{path}: draw() gives bitmaps {sorted(images)}, "
                           f"SIZES declares {sorted(mod.SIZES)}")
    out = {}
    for number in sorted(images):
        img = images[number]
        if not isinstance(number, int) or not 0 < number < 65536:
            raise ArtworkError(f"{path}: {number!r} is not a resource number")
        if img.size != tuple(mod.SIZES[number]):
            raise ArtworkError(f"{path}: bitmap {number} is {img.size[0]} x {img.size[1]}, "
                               f"SIZES declares {mod.SIZES[number][0]} x {mod.SIZES[number][1]}")
        if img.mode != "P":
            raise ArtworkError(f"{path}: bitmap {number} is mode {img.mode}, not P "
                               "(convert it with common.to_palette)")
        out[number] = img
    return out


def file_name(mod, number):
    return getattr(mod, "NAMES", {}).get(number, f"{number}.bmp")


def generate(dest):
    """Writes every artwork's bitmaps under `dest`; returns {folder: [file names]}."""
    sys.path.insert(0, ARTWORK)
    try:
        made = {}
        for path in artwork_files():
            mod = load(path)
            if mod.MODULE in made:
                raise ArtworkError(f"{path}: module {mod.MODULE} is drawn twice")
            images = render(mod, path)
            folder = os.path.join(dest, mod.MODULE)
            os.makedirs(folder, exist_ok=True)
            for number, img in images.items():
                img.save(os.path.join(folder, file_name(mod, number)), format="BMP")
            made[mod.MODULE] = sorted(file_name(mod, n) for n in images)
        return made
    finally:
        sys.path.remove(ARTWORK)


def bitmaps_in(folder):
    """The .bmp files in an artwork's folder."""
    if not os.path.isdir(folder):
        return set()
    return {n for n in os.listdir(folder) if n.endswith(".bmp")}


def remove_stale(made):
    for module, names in made.items():
        folder = os.path.join(HERE, module)
        for name in bitmaps_in(folder) - set(names):
            os.remove(os.path.join(folder, name))
            print(f"removed stale {module}/{name}")


def check(made, fresh):
    """Differences between the bitmaps under `fresh` and the committed ones."""
    problems = []
    for module, names in made.items():
        folder = os.path.join(HERE, module)
        for name in names:
            committed = os.path.join(folder, name)
            if not os.path.exists(committed):
                problems.append(f"{module}/{name} is missing")
                continue
            with open(committed, "rb") as a, open(os.path.join(fresh, module, name), "rb") as b:
                if a.read() != b.read():
                    problems.append(f"{module}/{name} differs from what the artwork draws")
        for name in sorted(bitmaps_in(folder) - set(names)):
            problems.append(f"{module}/{name} is drawn by no artwork")
    return problems


def main(argv=None):
    ap = argparse.ArgumentParser(description="Draw every module's bitmaps.")
    ap.add_argument("--check", action="store_true",
                    help="draw into a temporary folder and fail if the committed "
                         "bitmaps differ")
    args = ap.parse_args(argv)
    try:
        if args.check:
            tmp = tempfile.mkdtemp(prefix="ostrel-draw-")
            try:
                made = generate(tmp)
                problems = check(made, tmp)
            finally:
                shutil.rmtree(tmp)
            for p in problems:
                print(f"draw.py --check: {p}", file=sys.stderr)
            if problems:
                print("draw.py --check: run python3 resources/draw.py and commit the "
                      "bitmaps", file=sys.stderr)
                return 1
            count = sum(len(v) for v in made.values())
            print(f"draw.py --check: {count} bitmaps in {len(made)} modules are current")
            return 0
        made = generate(HERE)
        remove_stale(made)
        for module, names in made.items():
            print(f"{module}: {', '.join(names)}")
        return 0
    except ArtworkError as e:
        print(f"draw.py: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
