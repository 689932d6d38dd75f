#!/usr/bin/env python3
"""Every command of the released manual, typed as it says: in a command
window opened in the simulator's folder, block after block, in the
manual's order, under Wine.

    manual_commands.py SIMULATOR_FOLDER WINE_RUN

SIMULATOR_FOLDER holds a fresh unpack of the archive, and is laid out as a
simulator's: an aircraft's panel folder, aircraft\\MyPlane\\panel, holding
the sample panel as its panel.cfg (the manual's bench example names it).
The manual is the released text, Ostrel gauge pack\\Ostrel gauge pack.txt,
CR LF and all.  A command block is a run of lines indented four spaces
after a blank line whose first word is a command (cd, if, mkdir, copy) or
a program (.exe); lines ending in ^ go on on the next.  Each block starts
in the simulator's folder; its commands run in cmd (a batch file that
stops at the first that fails), but for the bench's, which serve until
stopped: those run in the folder the block's cd commands lead to, with
--no-browser and --port 0 added, and are stopped with Ctrl-C once they
serve.  Between the export of the repaint kit and its import the test
paints a pixel, as the user would.  Any command that fails fails the
test, naming the block and what it printed; so does a file of the archive
that the commands changed (they make files of their own, and write over
none the archive ships)."""
import hashlib
import os
import re
import shlex
import subprocess
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "gaugebench", "tests"))
from wine_smoke import stop  # noqa: E402

PACK = "Ostrel gauge pack"
COMMANDS = ("cd", "if", "mkdir", "copy")


def windows(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def blocks(text):
    """The manual's command blocks: lists of logical command lines."""
    lines = text.split("\r\n")
    found = []
    i = 0
    while i < len(lines):
        if lines[i].startswith("    ") and (i == 0 or lines[i - 1] == ""):
            start = i
            while i < len(lines) and lines[i].startswith("    "):
                i += 1
            block = [l[4:] for l in lines[start:i]]
            first = block[0].split()[0].lower() if block[0].split() else ""
            if first in COMMANDS or first.endswith(".exe"):
                logical = []
                for line in block:
                    if logical and logical[-1].endswith("^"):
                        logical[-1] = logical[-1][:-1] + " " + line.strip()
                    else:
                        logical.append(line.strip())
                found.append(logical)
            continue
        i += 1
    return found


def fail(what, *output):
    sys.exit("manual_commands: " + what + "".join("\n  " + o for o in output if o))


def run_batch(sim, wine_run, lines, number):
    """The lines in cmd, from the simulator's folder; stops at the first
    that fails."""
    batch = os.path.join(os.path.dirname(sim), f"block{number}.cmd")
    with open(batch, "w", encoding="ascii", newline="\r\n") as f:
        f.write("@echo off\n")
        for line in lines:
            f.write(line + "\nif errorlevel 1 exit /b 1\n")
    done = subprocess.run([wine_run, "cmd", "/c", windows(batch)], cwd=sim, capture_output=True, timeout=900)
    out, err = done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")
    if done.returncode != 0:
        fail(f"block {number} failed (exit {done.returncode}):", *lines, out, err)
    return out


def run_bench(sim, wine_run, folder, line, number):
    """A bench command, in the folder the block's cd lines lead to, until
    it serves; then Ctrl-C, which must end it with exit status 0."""
    words = shlex.split(line.replace("\\", "\\\\"), posix=True)
    exe = os.path.join(folder, words[0].replace("\\", "/"))
    process = subprocess.Popen([wine_run, windows(exe), *words[1:], "--no-browser", "--port", "0"], cwd=folder,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    lines, errors, ready = [], [], threading.Event()

    def watch():
        for raw in process.stdout:
            lines.append(raw.decode("utf-8", "replace").rstrip("\r\n"))
            if "serving http://127.0.0.1:" in lines[-1]:
                ready.set()
        ready.set()

    threading.Thread(target=watch, daemon=True).start()
    threading.Thread(target=lambda: errors.extend(l.decode("utf-8", "replace") for l in process.stderr),
                     daemon=True).start()
    ready.wait(900)
    served = any("serving http://127.0.0.1:" in l for l in lines)
    code = stop(process)
    if not served or code != 0:
        fail(f"block {number}: {line} did not serve and stop (exit {code}):", *lines, *errors)


def paint_a_pixel(folder):
    """What the user does in Paint: one pixel of the first picture of the
    paint folder another colour of its palette."""
    pictures = sorted(f for f in os.listdir(folder) if f.lower().endswith(".bmp"))
    if not pictures:
        fail("the export left no picture in " + folder)
    path = os.path.join(folder, pictures[0])
    with open(path, "rb") as f:
        b = bytearray(f.read())
    at = int.from_bytes(b[10:14], "little")
    b[at] = (b[at] + 1) % 256
    with open(path, "wb") as f:
        f.write(b)


def shipped(sim):
    """Every file under sim and its digest."""
    files = {}
    for folder, _, names in os.walk(sim):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, sim)] = hashlib.sha256(f.read()).hexdigest()
    return files


def main():
    sim, wine_run = os.path.abspath(sys.argv[1]), sys.argv[2]
    with open(os.path.join(sim, PACK, PACK + ".txt"), "rb") as f:
        manual = f.read().decode("ascii")
    found = blocks(manual)
    tools = " ".join(" ".join(b) for b in found)
    for tool in ("gaugeview.exe", "gaugebench.exe", "gaugepaint.exe", "turvane-check.exe"):
        if tool not in tools:
            fail(f"no command block of the manual runs {tool}; blocks found:", *(" | ".join(b) for b in found))

    # The previews the release archive ships (scripts/build.sh draws them;
    # a test build's archive goes without): stand-ins where they are missing,
    # so that a command drawing over one is seen.
    previews = os.path.join(sim, PACK, "previews")
    os.makedirs(previews, exist_ok=True)
    for scene in os.listdir(os.path.join(sim, PACK, "tools", "scenes")):
        if scene.endswith(".scene"):
            for name in (scene[:-6] + ".png", scene[:-6] + "-animated.png"):
                if not os.path.exists(os.path.join(previews, name)):
                    with open(os.path.join(previews, name), "wb") as f:
                        f.write(b"the archive's preview")
    archive = shipped(sim)
    # The simulator's own layout: an aircraft with the sample panel.
    panel = os.path.join(sim, "aircraft", "MyPlane", "panel")
    os.makedirs(panel)
    for source, target in (("panel.cfg.sample", "panel.cfg"), ("panel.bmp", "panel.bmp")):
        with open(os.path.join(sim, PACK, source), "rb") as f, open(os.path.join(panel, target), "wb") as g:
            g.write(f.read())

    painted = False
    for number, block in enumerate(found, 1):
        folder, pending, done_cd = sim, [], []
        for line in block:
            words = line.split()
            if words[0].lower() == "cd":
                target = line[2:].strip().strip('"')
                folder = os.path.normpath(os.path.join(folder, target.replace("\\", "/")))
                done_cd.append(line)
                pending.append(line)
            elif re.search(r"gaugebench\.exe", words[0], re.I):
                if [l for l in pending if l not in done_cd]:
                    run_batch(sim, wine_run, pending, number)
                pending = list(done_cd)
                run_bench(sim, wine_run, folder, line, number)
            else:
                if "gaugepaint.exe import" in line and not painted:
                    paint_a_pixel(os.path.join(sim, PACK, "paint"))
                    painted = True
                pending.append(line)
        if [l for l in pending if l not in done_cd]:
            run_batch(sim, wine_run, pending, number)
    now = shipped(sim)
    changed = [name for name, digest in archive.items() if now.get(name) != digest]
    if changed:
        fail("the manual's commands wrote over files the archive ships:", *changed)
    print(f"manual commands: {len(found)} blocks of the released manual ran as written in "
          f"{windows(sim)}")


if __name__ == "__main__":
    main()
