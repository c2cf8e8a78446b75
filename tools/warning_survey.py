#!/usr/bin/env python3
"""Lists every distinct compiler warning of the project without building it.

Runs each command of build/compile_commands.json with -fsyntax-only (no code is generated, the compiler cache is
not touched) and prints each warning once as "path:line:col [-Wflag] message". Warnings that need optimisation
(-Wmaybe-uninitialized and the like) only show in a real build.

  python3 tools/warning_survey.py [--build DIR] [--jobs N] [PATH_PART...]

PATH_PART limits the pass to the files whose path holds one of them (e.g. src/editor/ tests/panels/).
"""
import argparse
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

WARNING = re.compile(r"^(\S+?:\d+:\d+): (warning|error): (.*)$", re.M)


def syntax_check(entry):
    args = shlex.split(entry["command"])
    if os.path.basename(args[0]) == "ccache":
        args = args[1:]
    if "-o" in args:
        at = args.index("-o")
        del args[at : at + 2]
    run = subprocess.run(args + ["-fsyntax-only"], capture_output=True, text=True, cwd=entry["directory"])
    found = []
    for loc, kind, message in WARNING.findall(run.stderr):
        if not loc.startswith("/"):
            loc = os.path.normpath(os.path.join(entry["directory"], loc))
        flag = re.search(r"\[(-W[\w=+-]+)\]$", message)
        found.append((loc, flag.group(1) if flag else "[" + kind + "]", message))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("parts", nargs="*")
    options = parser.parse_args()
    with open(os.path.join(options.build, "compile_commands.json")) as f:
        entries = json.load(f)
    # Generated moc files and files compiled without the project's warnings say nothing about our code.
    entries = [
        e
        for e in entries
        if "_autogen/" not in e["file"]
        and "-Wall" in e["command"]
        and (not options.parts or any(p in e["file"] for p in options.parts))
    ]
    seen = set()
    with ThreadPoolExecutor(options.jobs) as pool:
        for found in pool.map(syntax_check, entries):
            for loc, flag, message in found:
                if (loc, message) not in seen:
                    seen.add((loc, message))
                    print(loc, flag, message, flush=True)
    print(f"{len(entries)} files, {len(seen)} warnings", file=sys.stderr)
    return 1 if seen else 0


if __name__ == "__main__":
    sys.exit(main())
