#!/usr/bin/env python3
"""Time from the start of Tarvex4 to its shown window, on Qt's offscreen platform.

The window starts listening for later starts right after it is shown, so the moment its socket appears in the
runtime folder is the moment the window stands. Each run gets HOME and XDG folders of its own, with an empty
settings folder or a full one (a large settings file with long histories, toolbar and docking files, saved
layouts); the window is ended with SIGTERM after each run.

Usage: tarvex4_start_bench.py path/to/Tarvex4 [RUNS]   (run it pinned: taskset -c 2-7)
Prints the median, the fastest and the slowest start of each case in milliseconds.
"""
import glob
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

SETTINGS = os.path.join("Velmora", "Tarvex 4")


def utf16_ini(sections):
    lines = []
    for name, keys in sections:
        lines.append("[%s]" % name)
        lines.extend("%s=%s" % kv for kv in keys)
        lines.append("")
    return b"\xff\xfe" + "\r\n".join(lines).encode("utf-16-le")


def fill_settings(folder):
    """A settings folder as a long-used installation has it."""
    os.makedirs(os.path.join(folder, "DockingLayouts"), exist_ok=True)
    sections = [("MainForm", [("Max", "0"), ("Left", "40"), ("Top", "30"), ("Width", "1200"), ("Height", "800")])]
    for panel in ("Action", "FileSelector", "Results", "Editor", "Sequence", "Library", "Undo", "Forum"):
        history = [("Item%d" % i, "/home/user/projects/p%d/src/file%d.txt" % (i, i)) for i in range(200)]
        sections.append((panel + "History", history))
        sections.append((panel, [("Key%d" % i, str(i)) for i in range(100)]))
    with open(os.path.join(folder, "Tarvex4.ini"), "wb") as f:
        f.write(utf16_ini(sections))
    blob = utf16_ini([("Toolbar%d" % i, [("Data", "A" * 400)]) for i in range(40)])
    for name in ("Bars.ini", "Dock.ini"):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(blob)
    for i in range(1, 10):
        for name in ("Bars%d.ini" % i, "Dock%d.ini" % i):
            with open(os.path.join(folder, "DockingLayouts", name), "wb") as f:
                f.write(blob)


def one_start(program, full):
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ)
        for var in ("DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(var, None)
        env.update(HOME=os.path.join(work, "home"), XDG_CONFIG_HOME=os.path.join(work, "config"),
                   XDG_CACHE_HOME=os.path.join(work, "cache"), XDG_DATA_HOME=os.path.join(work, "data"),
                   XDG_RUNTIME_DIR=os.path.join(work, "runtime"), QT_QPA_PLATFORM="offscreen")
        os.makedirs(env["HOME"])
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        settings = os.path.join(env["XDG_CONFIG_HOME"], SETTINGS)
        os.makedirs(settings)
        if full:
            fill_settings(settings)
        pattern = os.path.join(env["XDG_RUNTIME_DIR"], "tarvex4", "main.*.sock")
        start = time.perf_counter()
        proc = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            while not glob.glob(pattern):
                if proc.poll() is not None:
                    raise SystemExit("Tarvex4 ended with status %d before its window stood" % proc.returncode)
                if time.perf_counter() - start > 60:
                    raise SystemExit("no window within a minute")
                time.sleep(0.0005)
            elapsed = time.perf_counter() - start
        finally:
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=60)
        return elapsed * 1000


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    program = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    one_start(program, False)  # warms the file cache
    for name, full in (("empty settings", False), ("full settings", True)):
        times = [one_start(program, full) for _ in range(runs)]
        print("start to shown window, %-14s: median %7.1f ms  min %7.1f ms  max %7.1f ms  (%d runs)" %
              (name, statistics.median(times), min(times), max(times), runs))


if __name__ == "__main__":
    main()
