#!/usr/bin/env python3
"""The Windows gaugebench.exe under Wine with the real .gau files: it starts,
serves the page and a frame of a gauge, and refuses a foreign Host header.

    wine_smoke.py GAUGEBENCH_EXE MODULE_DIR TABLE_FILE WINE_RUN WINEPREFIX

The bench runs in a fresh folder holding gauges/turvane.cfg (the boost
gauge reads it), in its own Wine prefix."""
import http.client
import os
import re
import shutil
import signal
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


def main():
    exe, modules, table, wine_run, prefix = sys.argv[1:6]
    home = tempfile.mkdtemp(prefix="gaugebench-wine-")
    os.makedirs(os.path.join(home, "gauges"))
    shutil.copy(table, os.path.join(home, "gauges", "turvane.cfg"))
    # A copy of the prefix every Windows run uses (made once), so that ending
    # this test's wineserver disturbs no other Wine process.
    subprocess.run([wine_run, "--copy", prefix], check=True)
    env = dict(os.environ, WINEPREFIX=prefix)
    bench = subprocess.Popen([wine_run, exe, "--modules", modules, "--port", "0", "--no-browser"], cwd=home,
                             env=env, stdout=subprocess.PIPE, text=True, start_new_session=True)
    port = []
    found = threading.Event()

    def watch():
        for line in bench.stdout:
            m = re.search(r"serving http://127\.0\.0\.1:(\d+)/", line)
            if m:
                port.append(int(m.group(1)))
                found.set()

    threading.Thread(target=watch, daemon=True).start()
    try:
        if not found.wait(180):
            sys.exit("gaugebench.exe did not start serving")
        p = port[0]
        status, page = fetch(p, "/")
        assert status == 200 and re.search(rb'name="bench-token" content="[0-9a-f]{32}"', page), (status, page[:200])
        status, layout = fetch(p, "/api/layout")
        assert status == 200 and layout.count(b'"missing":false') == 8, layout[:400]
        status, state = fetch(p, "/api/state")
        assert status == 200 and b'"error":"' not in state.replace(b'"error":""', b""), state[:600]
        status, frame = fetch(p, "/frame/0.png")
        assert status == 200 and frame[:8] == b"\x89PNG\r\n\x1a\n" and len(frame) > 10000, (status, len(frame))
        status, _ = fetch(p, "/api/state", host=f"attacker.example:{p}")
        assert status == 403, status
        print(f"gaugebench.exe under Wine: page, layout of 8 gauges, a {len(frame)}-byte frame, foreign host refused")
    finally:
        os.killpg(bench.pid, signal.SIGTERM)
        bench.wait(30)
        subprocess.run(["wineserver", "-k"], env=env, check=False)
        shutil.rmtree(home, ignore_errors=True)


main()
