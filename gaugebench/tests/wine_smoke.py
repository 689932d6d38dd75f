#!/usr/bin/env python3
"""The Windows gaugebench.exe under Wine with the real .gau files: it starts,
serves the page and a frame of a gauge, refuses a foreign Host header, and
stops cleanly (exit status 0) on Ctrl-C; started again at once, with a
connection of the first still open, it takes the same port; on a port another
program holds it says so, and what to do, exit 1.

    wine_smoke.py GAUGEBENCH_EXE MODULE_DIR TABLE_FILE WINE_RUN

The bench runs in a fresh folder holding gauges/turvane.cfg (the boost
gauge reads it), in the prefix every Windows run uses, through WINE_RUN; it
holds the prefix's lock from its start to its stop, so it does its few
requests and stops."""
import http.client
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading


def fetch(port, path, host=None):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    c.request("GET", path, headers={"Host": host or f"127.0.0.1:{port}"})
    r = c.getresponse()
    body = r.read()
    c.close()
    return r.status, body


def program(lock_holder):
    """The Wine process of the bench: wine-run's lock is held by a flock
    process, whose one child runs the program."""
    with open(f"/proc/{lock_holder}/task/{lock_holder}/children") as f:
        children = f.read().split()
    return int(children[0]) if len(children) == 1 else None


def stop(bench):
    """Ctrl-C for the bench: Wine turns SIGINT into the console's Ctrl-C
    event.  Returns its exit status, or None when it had to be killed."""
    if bench.poll() is not None:
        return bench.returncode
    pid = program(bench.pid)
    if pid is None:  # still waiting for the lock: nothing of Wine runs yet
        bench.kill()
        bench.wait()
        return None
    os.kill(pid, signal.SIGINT)
    try:
        return bench.wait(30)
    except subprocess.TimeoutExpired:
        os.kill(pid, signal.SIGKILL)
        bench.wait()
        return None


def start(wine_run, exe, modules, home, port):
    """The bench on a port (0: any); returns the process and the port it
    serves on, or None when it did not start serving."""
    bench = subprocess.Popen([wine_run, exe, "--modules", modules, "--port", str(port), "--no-browser"], cwd=home,
                             stdout=subprocess.PIPE, text=True, start_new_session=True)
    port = []
    found = threading.Event()

    def watch():
        for line in bench.stdout:
            m = re.search(r"serving http://127\.0\.0\.1:(\d+)/", line)
            if m:
                port.append(int(m.group(1)))
                found.set()
        found.set()

    threading.Thread(target=watch, daemon=True).start()
    # Other Wine processes' turns on the prefix come first; wine-run gives
    # up on the lock after 15 minutes.
    found.wait()
    return bench, port[0] if port else None


def main():
    exe, modules, table, wine_run = sys.argv[1:5]
    home = tempfile.mkdtemp(prefix="gaugebench-wine-")
    os.makedirs(os.path.join(home, "gauges"))
    shutil.copy(table, os.path.join(home, "gauges", "turvane.cfg"))
    bench, p = start(wine_run, exe, modules, home, 0)
    again = None
    try:
        if p is None:
            sys.exit(f"gaugebench.exe did not start serving (exit status {bench.wait()})")
        status, page = fetch(p, "/")
        assert status == 200 and re.search(rb'name="bench-token" content="[0-9a-f]{32}"', page), (status, page[:200])
        status, editor = fetch(p, "/assets/editor_edits.js")
        assert status == 200 and b"/api/panel/layout" in editor and b"/assets/app.js" in page, status
        status, layout = fetch(p, "/api/layout")
        gauges = sum(name.lower().endswith(".gau") for name in os.listdir(modules))
        assert status == 200 and gauges and layout.count(b'"missing":false') == gauges, (gauges, layout[:400])
        status, state = fetch(p, "/api/state")
        assert status == 200 and b'"error":"' not in state.replace(b'"error":""', b""), state[:600]
        status, frame = fetch(p, "/frame/0.png")
        assert status == 200 and frame[:8] == b"\x89PNG\r\n\x1a\n" and len(frame) > 10000, (status, len(frame))
        status, _ = fetch(p, "/api/state", host=f"attacker.example:{p}")
        assert status == 403, status
        # A page's connection, still open when the bench stops: the bench
        # closes it, and its successor must take the port all the same.
        held = http.client.HTTPConnection("127.0.0.1", p, timeout=30)
        held.request("GET", "/api/state", headers={"Host": f"127.0.0.1:{p}"})
        held.getresponse().read()
        code = stop(bench)
        held.close()
        assert code == 0, f"gaugebench.exe stopped with {code} on Ctrl-C, not 0"
        again, second = start(wine_run, exe, modules, home, p)
        assert second == p, f"a restarted gaugebench.exe did not take port {p} again (exit status {again.wait()})"
        status, page = fetch(p, "/")
        assert status == 200, status
    finally:
        code = stop(bench)
        if again is not None:
            code = stop(again)
        shutil.rmtree(home, ignore_errors=True)
    assert code == 0, f"gaugebench.exe stopped with {code} on Ctrl-C, not 0"
    # A port another program holds (Windows' WSAEADDRINUSE) is named, with what to do, exit 1.
    elsewhere = tempfile.mkdtemp(prefix="gaugebench-wine-")
    try:
        with socket.socket() as holder:
            holder.bind(("127.0.0.1", 0))
            holder.listen()
            busy = holder.getsockname()[1]
            run = subprocess.run([wine_run, exe, "--modules", modules, "--port", str(busy), "--no-browser"],
                                 cwd=elsewhere, capture_output=True, text=True, timeout=900)
    finally:
        shutil.rmtree(elsewhere, ignore_errors=True)
    said = f"cannot serve on 127.0.0.1:{busy}: the port is in use; another gauge bench may be running"
    assert run.returncode == 1 and said in run.stderr and "--port N" in run.stderr, (run.returncode, run.stderr)
    print(f"gaugebench.exe under Wine: page, layout of {gauges} gauges, a {len(frame)}-byte frame, foreign host refused, "
          "stopped cleanly, its port taken again at once, a busy port named")


if __name__ == "__main__":
    main()
