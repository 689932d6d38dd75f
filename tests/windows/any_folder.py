#!/usr/bin/env python3
"""The unpacked release under Wine, as a Windows user starts it: from a
command prompt in the simulator's folder, and by a double-click (the
program's own folder current).  The folder's name has a space and letters
outside the ANSI code page.

    any_folder.py SIMULATOR_FOLDER WINE_RUN MODULE_LIST [NESTED]

SIMULATOR_FOLDER holds the unpacked archive (gauges/ and the pack's folder);
MODULE_LIST is the build's modules.txt, the pack's modules in load order;
the sample table is copied into gauges/ as the manual says.  Each tool must
find the modules and the table file by itself and name them with full
paths; the bench's layout of the sample panel lists no missing gauge.
NESTED, a folder in SIMULATOR_FOLDER named like the archive, holds the
archive unpacked once more, as Explorer's "Extract all" does: its tools say
which folder they took and where the pack belongs."""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "gaugebench", "tests"))
from wine_smoke import fetch, stop  # noqa: E402

PACK = "Ostrel gauge pack"


def windows(path):
    """The Windows name of a path of this machine, through Wine's Z: drive."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run(wine_run, cwd, tool, *args, sim=None):
    """Runs a tool of the archive; its output is UTF-8 when redirected."""
    exe = windows(os.path.join(sim or SIM, PACK, "tools", tool))
    done = subprocess.run([wine_run, exe, *args], cwd=cwd, capture_output=True, timeout=900,
                          env={**os.environ, "LC_ALL": "C.UTF-8"})
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


def expect(condition, what, *output):
    if not condition:
        sys.exit("any_folder: " + what + "".join("\n  " + o for o in output if o))


def bench(wine_run, cwd, *args):
    """gaugebench.exe started in cwd; returns its two report lines and the
    layout it serves, after stopping it."""
    exe = windows(os.path.join(SIM, PACK, "tools", "gaugebench.exe"))
    process = subprocess.Popen([wine_run, exe, "--port", "0", "--no-browser", *args], cwd=cwd,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True,
                               env={**os.environ, "LC_ALL": "C.UTF-8"})
    lines, errors = [], []
    ready = threading.Event()

    def watch():
        for raw in process.stdout:
            lines.append(raw.decode("utf-8").rstrip("\r\n"))
            if lines[-1].startswith("gaugebench: gauges from"):
                ready.set()
        ready.set()

    threading.Thread(target=watch, daemon=True).start()
    threading.Thread(target=lambda: errors.extend(l.decode("utf-8") for l in process.stderr), daemon=True).start()
    try:
        ready.wait(900)
        served = [re.search(r"127\.0\.0\.1:(\d+)/", l) for l in lines]
        port = next((int(m.group(1)) for m in served if m), None)
        expect(port, "gaugebench.exe did not serve", *lines, *errors)
        status, layout = fetch(port, "/api/layout")
        expect(status == 200, f"the layout answered {status}")
        status, table = fetch(port, "/api/table")
        expect(status == 200, f"the table answered {status}")
        lines.append("page: table file " + json.loads(table)["path"])
    finally:
        code = stop(process)
    expect(code == 0, f"gaugebench.exe stopped with {code}", *errors)
    return lines, "".join(errors), layout.decode("utf-8")


def main():
    global SIM
    SIM, wine_run = os.path.abspath(sys.argv[1]), sys.argv[2]
    with open(sys.argv[3], encoding="utf-8") as f:
        modules = f.read().split()
    sim_w = windows(SIM)
    tools = os.path.join(SIM, PACK, "tools")
    table_w = sim_w + "\\gauges\\turvane.cfg"
    # As the manual says: the sample table goes into gauges\ by hand.
    shutil.copy(os.path.join(SIM, PACK, "turvane.cfg"), os.path.join(SIM, "gauges", "turvane.cfg"))
    with open(os.path.join(SIM, "all.scene"), "w", newline="\r\n") as f:
        f.write("".join(f"module {m}\nstart\nframes 2\n" for m in modules) + "shot loaded\n")

    # gaugeview from the simulator's folder, no --modules: every module
    # loads, the boost gauge reads the simulator's table and writes its
    # report beside it, and the picture is named in full.
    code, out, err = run(wine_run, SIM, "gaugeview.exe", "-o", "shots", "all.scene")
    expect(code == 0, "gaugeview.exe from the simulator's folder failed", out, err)
    expect(out.strip() == sim_w + "\\shots\\all.png", "gaugeview.exe named its picture otherwise", out)
    with open(os.path.join(SIM, "gauges", "turvane.dat")) as f:
        expect("alt6 = 65535, lo = 0.0, hi = 0.0" in f.read(), "the boost gauge did not load the simulator's table 0")
    # ... and with its own folder current, as a double-click starts it.
    os.remove(os.path.join(SIM, "gauges", "turvane.dat"))
    code, out, err = run(wine_run, tools, "gaugeview.exe", "-o", "shots", "scenes\\airspeed.scene",
                         "..\\..\\all.scene")
    expect(code == 0, "gaugeview.exe from its own folder failed", out, err)
    expect(out.splitlines() == [f"{sim_w}\\{PACK}\\tools\\shots\\{n}.png" for n in ("airspeed", "all")],
           "gaugeview.exe from its own folder named its pictures otherwise", out)
    expect(os.path.exists(os.path.join(SIM, "gauges", "turvane.dat")),
           "gaugeview.exe from its own folder ran the gauges elsewhere than the simulator's folder")
    # A module folder that is not there is a usage error that names it.
    code, out, err = run(wine_run, SIM, "gaugeview.exe", "--modules", "nosuch", "all.scene")
    expect(code == 2 and sim_w + "\\nosuch" in err, "gaugeview.exe took a missing module folder", err)

    # A module described: named in full, every letter of the folder intact.
    code, out, err = run(wine_run, SIM, "gaugeview.exe", "--info", "gauges\\boostgauge.gau")
    expect(code == 0 and out.startswith(sim_w + "\\gauges\\boostgauge.gau: gauge "),
           "gaugeview.exe --info named its module otherwise", out, err)

    # turvane-check without a file: the simulator's table, named in full,
    # from either folder.
    for cwd in (SIM, tools):
        code, out, err = run(wine_run, cwd, "turvane-check.exe")
        expect(code == 0 and out.splitlines()[:1] == ["table file " + table_w],
               f"turvane-check.exe in {cwd} checked another file", out, err)

    # Command lines that cannot be meant: exit 2, saying why.
    for args, said in ((["--window", "01"], "--window chooses a window of the --panel file"),
                       (["--modules", "C:\\nosuch"], "C:\\nosuch: no such folder"),
                       (["--modules", "scenes"], "holds no gauge module")):
        code, out, err = run(wine_run, tools, "gaugebench.exe", "--no-browser", *args)
        expect(code == 2 and said in err, f"gaugebench.exe {' '.join(args)} was taken", out, err)
    # A path with spaces left unquoted: a hint to quote it.
    split = ("..\\" + os.path.basename(SIM) + "\\gauges\\turvane.cfg").split(" ")
    code, out, err = run(wine_run, SIM, "turvane-check.exe", *split)
    expect(code == 2 and "goes in double quotes" in err, "turvane-check.exe gave no hint to quote", err)

    # The bench, double-clicked: the simulator's modules and table, the
    # sample panel laid out with every gauge found and its background read.
    lines, errors, layout = bench(wine_run, tools, "--panel", "..\\panel.cfg.sample")
    expect(f"gaugebench: gauges from {sim_w}\\gauges, table file {table_w}" in lines,
           "gaugebench.exe from its own folder found other files", *lines)
    expect(f"page: table file {table_w}" in lines, "the bench's page names another table file", *lines)
    expect(errors == "", "gaugebench.exe warned", errors)
    expect(layout.count('"missing":false') == len(modules) and '"missing":true' not in layout,
           "the sample panel's layout misses gauges", layout[:600])
    if len(sys.argv) > 4:
        # Unpacked one level too deep: the tool takes the nested folder, and
        # says so, naming the folder the pack belongs in.
        nested = os.path.abspath(sys.argv[4])
        code, out, err = run(wine_run, os.path.join(nested, PACK, "tools"), "turvane-check.exe", sim=nested)
        expect(f"turvane-check: note: took {windows(nested)} as the simulator's folder" in err and
               f"unpack the archive into {sim_w} itself" in err and "Ostrel gauge pack\\ belong there" in err,
               "turvane-check.exe unpacked one level too deep did not say so", out, err)
    print(f"any folder: the tools find {sim_w}\\gauges and its turvane.cfg started from the simulator's "
          "folder and from their own")


if __name__ == "__main__":
    main()
