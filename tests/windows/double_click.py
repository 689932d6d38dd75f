#!/usr/bin/env python3
"""A tool started as Explorer starts it, alone on a console of its own,
keeps its window until Enter; started from a console window (cmd), it never
waits.  Under Wine a program started on a terminal owns a console alone,
as a double-clicked one does, and one that cmd starts shares cmd's.

    double_click.py WINE_RUN EXPECTED TOOL.exe [ARGUMENT...]

EXPECTED is text the tool shows either way (its report or usage)."""
import os
import pty
import select
import subprocess
import sys
import time

PROMPT = b"Press Enter to close this window."


def on_terminal(command, answer):
    """Runs command on a terminal of its own; once it shows the prompt,
    answer is typed.  Returns (exit status, everything it showed)."""
    controller, terminal = pty.openpty()
    process = subprocess.Popen(command, stdin=terminal, stdout=terminal, stderr=terminal, start_new_session=True)
    os.close(terminal)
    shown, answered, deadline = b"", False, time.monotonic() + 600
    while time.monotonic() < deadline:
        ready, _, _ = select.select([controller], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(controller, 4096)
            except OSError:
                chunk = b""
            shown += chunk
            if not chunk and process.poll() is not None:
                break
        elif process.poll() is not None:
            break
        if PROMPT in shown and answer is None:   # it waits, and would wait for ever
            process.kill()
            break
        if PROMPT in shown and not answered and answer is not None:
            time.sleep(0.5)
            os.write(controller, answer)
            answered = True
    else:
        process.kill()
        sys.exit("double_click: %s did not end; it showed:\n%s" % (command, shown.decode("utf-8", "replace")))
    os.close(controller)
    return process.wait(), shown.decode("utf-8", "replace")


def main():
    wine_run, expected, tool, arguments = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    tool = "Z:" + os.path.abspath(tool).replace("/", "\\")   # the Windows name, for cmd too
    # Double-clicked: its report or usage, then the prompt, and it ends on Enter.
    code, shown = on_terminal([wine_run, tool, *arguments], b"\r")
    if PROMPT.decode() not in shown or expected not in shown:
        sys.exit("double_click: %s alone on its console did not wait for Enter:\n%s" % (tool, shown))
    # From a console window: it never waits (nothing is typed; a wait would
    # hang until the deadline).
    code, shown = on_terminal([wine_run, "cmd", "/c", tool, *arguments], None)
    if PROMPT.decode() in shown or expected not in shown:
        sys.exit("double_click: %s started from cmd waited for Enter:\n%s" % (tool, shown))
    print("double click: %s waits for Enter alone on its console, and not from cmd" % os.path.basename(tool))


if __name__ == "__main__":
    main()
