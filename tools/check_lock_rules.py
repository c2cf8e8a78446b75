#!/usr/bin/env python3
"""Checks the lock rules of the libraries with threads with Clang's thread-safety analysis.

The state that a lock guards is declared TV_GUARDED_BY and the functions that expect a lock held TV_REQUIRES
(src/platform/lockrules.h), and a lock taken while another is held names it (TV_ACQUIRED_AFTER); GCC ignores those
attributes, Clang's -Wthread-safety checks them (-Wthread-safety-beta the lock order). This runs clang++
syntax-only (nothing is compiled or linked, so it costs seconds) over the sources of the folders given, with the
flags that the build's compile_commands.json records for each, and -Wthread-safety as an error. Every other warning
is off: the build itself runs the project's warnings with its own compiler.

Usage: tools/check_lock_rules.py [--clang CLANG] [--jobs N] COMPILE_COMMANDS [FOLDER ...]
  FOLDER: folders under src/ whose .cpp files are checked (default: core).
Exit status 0 when every file passes, 1 when the analysis reports a broken rule, 2 when it cannot run.
"""
import argparse
import concurrent.futures
import json
import os
import shlex
import shutil
import subprocess
import sys

# Flags of the build's compiler that clang does not know or that would change what is checked (code layout flags of
# GCC mean nothing to a syntax-only run).
DROPPED_FLAGS = {"-c", "-Werror", "-Wall", "-Wextra", "-fno-reorder-blocks-and-partition"}


def clang_arguments(entry, clang):
    """The clang++ command for one compile_commands entry (a source, or a batch of sources in a unity build): its preprocessor and language flags, syntax-only."""
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    args = [clang]
    skip_next = False
    for word in words[1:]:
        if skip_next:
            skip_next = False
            continue
        if word == "-o":
            skip_next = True
            continue
        if word in DROPPED_FLAGS or word.startswith("-W") or word == entry["file"]:
            continue
        args.append(word)
    return args + ["-fsyntax-only", "-Wno-everything", "-Wthread-safety", "-Wthread-safety-beta", "-Werror", "-ferror-limit=0",
                   entry["file"]]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--clang", default=os.environ.get("CLANGXX", "clang++"))
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("JOBS", "2")))
    parser.add_argument("compile_commands")
    parser.add_argument("folders", nargs="*", default=["core"])
    options = parser.parse_args()

    clang = shutil.which(options.clang)
    if not clang:
        print(f"check_lock_rules: {options.clang} not found (tools/deps.sh installs clang)", file=sys.stderr)
        return 2
    try:
        with open(options.compile_commands, encoding="utf-8") as f:
            entries = json.load(f)
    except (OSError, ValueError) as error:
        print(f"check_lock_rules: cannot read {options.compile_commands}: {error}", file=sys.stderr)
        return 2

    wanted = tuple(f"/src/{folder.strip('/')}/" for folder in options.folders)
    chosen = sorted({e["file"]: e for e in entries if e["file"].endswith((".cpp", ".cxx")) and any(w in e["file"] for w in wanted)}
                    .values(), key=lambda e: e["file"])
    if not chosen:
        print(f"check_lock_rules: no source of {', '.join(options.folders)} in {options.compile_commands}",
              file=sys.stderr)
        return 2

    def check(entry):
        run = subprocess.run(clang_arguments(entry, clang), cwd=entry["directory"], capture_output=True, text=True)
        return entry["file"], run.returncode, run.stdout + run.stderr

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        for name, code, output in pool.map(check, chosen):
            if code != 0:
                failed += 1
                sys.stdout.write(output)
    print(f"check_lock_rules: {len(chosen) - failed} of {len(chosen)} files keep their lock rules")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
