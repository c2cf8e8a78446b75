#!/usr/bin/env python3
"""Checks that every file compiled in a batch also compiles on its own, and that every header does.

The libraries' and the test programs' files are compiled in batches (TARVEX_UNITY_LIBS, TARVEX_UNITY_TESTS): one
translation unit includes several files, so a file that uses a name without including its header still compiles
when a file before it in its batch includes that header. Any later change of the batches (a file added or removed,
another batch size, a build without batches) then breaks the build. This compiles each file of each batch alone,
and each header of src/, tests/ and bench/ as the only line of a file, with its target's own flags and
-fsyntax-only (no code is generated), in parallel and through the compiler cache when the build uses one.

A file that compiled on its own still does while neither it nor a header it includes (directly or through other
headers of the checkout) changes, and while the build's flags stay. So only those files are compiled that differ
from where the branch left the base (--since, default origin/main, else main; on the base itself its last commit,
which for a merge is what the merge brought in), uncommitted changes included, together with every file that
includes a changed header. A base that cannot be found checks everything, as --since all does; so should a change
of the compile flags (cmake/, CMakeLists.txt, CMakePresets.json), which is not looked for: such a change is rare,
and the whole check costs as much CPU time as the build.

Usage: check_self_contained.py [BUILD_DIR] [-j JOBS] [--since REF|all] [--only REGEX] [--list]
  (default: build/ beside this script's folder, all cores)
Prints each failing file with the compiler's first lines and exits 1 when any fails, 0 otherwise.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
UNITY_FILE = re.compile(r"/Unity/unity_\d+_cxx\.cxx$")
UNITY_INCLUDE = re.compile(r'^#include\s+"([^"]+)"', re.M)


def entry_args(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def syntax_only(args, source):
    """The compile command ARGS (of some source) turned into a syntax check of SOURCE."""
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-MD", "-MMD"):
            continue
        out.append(a)
    return out + ["-fsyntax-only", source]


def launcher(build_dir):
    """The compiler cache the build runs its compiler through (compile_commands.json leaves it out), or none."""
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as f:
        m = re.search(r"^CCACHE_PROGRAM:[A-Z]+=(.+)$", f.read(), re.M)
    return [m.group(1)] if m and not m.group(1).endswith("NOTFOUND") else []


def collect(build_dir):
    """(sources, headers): each a list of (path, command); commands are those of the batches' own targets."""
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    cache = launcher(build_dir)
    sources, by_dir, by_includer = [], {}, {}
    for e in entries:
        path = os.path.normpath(os.path.join(e["directory"], e["file"]))
        args = cache + entry_args(e)
        members = [path]
        if UNITY_FILE.search(path):
            with open(path, encoding="utf-8") as f:
                members = [os.path.normpath(m) for m in UNITY_INCLUDE.findall(f.read())]
            for m in members:
                sources.append((m, syntax_only(args, m)))
        for m in members:
            by_dir.setdefault(os.path.dirname(m), args)
            # A header is compiled with the flags of a file that includes it: a folder can hold the files of
            # targets with different include paths (a test program with Qt Test beside one without).
            try:
                with open(m, encoding="utf-8", errors="replace") as f:
                    included = INCLUDE.findall(f.read())
            except OSError:
                continue
            for name in included:
                for base in (os.path.dirname(m),) + tuple(os.path.join(ROOT, r) for r in SOURCE_ROOTS):
                    target = os.path.normpath(os.path.join(base, name))
                    if os.path.exists(target):
                        by_includer.setdefault(target, args)
                        break
    headers = []
    listed = subprocess.run(["git", "-C", ROOT, "ls-files", "-z", "--", "src/*.h", "tests/*.h", "bench/*.h"],
                            check=True, capture_output=True).stdout.decode().split("\0")
    stub_dir = os.path.join(build_dir, "self_contained")
    os.makedirs(stub_dir, exist_ok=True)
    for rel in filter(None, listed):
        header = os.path.join(ROOT, rel)
        folder, args = os.path.dirname(header), by_includer.get(header)
        while args is None and folder.startswith(ROOT) and folder != ROOT:
            args = by_dir.get(folder)
            folder = os.path.dirname(folder)
        if args is None:
            headers.append((header, None))
            continue
        # The header as the only line of a file of its own (a header as the main file draws a warning of its
        # "#pragma once"); the stub's path stays the same from run to run, so the compiler cache serves it.
        stub = os.path.join(stub_dir, rel.replace("/", "__") + ".cpp")
        text = '#include "%s"\n' % header
        if not os.path.exists(stub) or open(stub, encoding="utf-8").read() != text:
            with open(stub, "w", encoding="utf-8") as f:
                f.write(text)
        headers.append((header, syntax_only(args, stub)))
    return sources, headers


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCE_ROOTS = ("src", "tests", "bench")


def git(*args):
    r = subprocess.run(["git", "-C", ROOT] + list(args), capture_output=True, text=True)
    return r.stdout if r.returncode == 0 else None


def changed_since(ref):
    """The paths (from the checkout) that differ from the base of REF, or None: check everything."""
    if ref == "all":
        return None
    for candidate in ([ref] if ref else ["origin/main", "main"]):
        if git("rev-parse", "--verify", "--quiet", candidate + "^{commit}") is None:
            continue
        head = git("rev-parse", "HEAD").strip()
        base = git("merge-base", "HEAD", candidate)
        if base is None:
            return None
        base = base.strip()
        if base == head:
            # On the base itself: what its last commit brought in (a merge: against its first parent).
            parent = git("rev-parse", "--verify", "--quiet", "HEAD^1")
            if parent is None:
                return None
            base = parent.strip()
        diff = git("diff", "--name-only", "--no-renames", base)
        others = git("ls-files", "--others", "--exclude-standard")
        if diff is None or others is None:
            return None
        return set(filter(None, diff.splitlines() + others.splitlines()))
    return None


def affected(changed):
    """The changed files of the checkout and every file that includes one of them, directly or through headers."""
    listed = git("ls-files", "--cached", "--others", "--exclude-standard", "--", *SOURCE_ROOTS)
    includers = {}
    for rel in (listed or "").splitlines():
        if not rel.endswith((".h", ".cpp")) or not os.path.exists(os.path.join(ROOT, rel)):
            continue
        with open(os.path.join(ROOT, rel), encoding="utf-8", errors="replace") as f:
            names = INCLUDE.findall(f.read())
        for name in names:
            for base in (os.path.dirname(rel), "src", "tests", "bench"):
                target = os.path.normpath(os.path.join(base, name))
                if os.path.exists(os.path.join(ROOT, target)):
                    includers.setdefault(target, set()).add(rel)
                    break
    result, todo = set(), [c for c in changed if c.startswith(SOURCE_ROOTS)]
    while todo:
        path = todo.pop()
        if path in result:
            continue
        result.add(path)
        todo.extend(includers.get(path, ()))
    return result


def check(item, build_dir):
    path, args = item
    if args is None:
        return path, "no compile command of a target in its folder or above"
    r = subprocess.run(args, cwd=build_dir, capture_output=True, text=True)
    if r.returncode == 0:
        return path, None
    return path, (r.stderr or r.stdout or "exit status %d" % r.returncode)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("build_dir", nargs="?", default=os.path.join(ROOT, "build"))
    p.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1)
    p.add_argument("--only", metavar="REGEX", help="only the files whose path (from the checkout) it finds")
    p.add_argument("--since", metavar="REF", help="the base the branch is compared with, or all")
    p.add_argument("--list", action="store_true", help="name the files it would compile, and compile none")
    o = p.parse_args()
    build_dir = os.path.abspath(o.build_dir)
    start = time.monotonic()
    sources, headers = collect(build_dir)
    changed = changed_since(o.since)
    selected = affected(changed) if changed is not None else None
    scope = "every file" if selected is None else "%d changed or including a changed file" % len(selected)
    if selected is not None:
        sources = [i for i in sources if os.path.relpath(i[0], ROOT) in selected]
        headers = [i for i in headers if os.path.relpath(i[0], ROOT) in selected]
    if o.only:
        only = re.compile(o.only)
        sources = [i for i in sources if only.search(os.path.relpath(i[0], ROOT))]
        headers = [i for i in headers if only.search(os.path.relpath(i[0], ROOT))]
    if o.list:
        for path, _ in sources + headers:
            print(os.path.relpath(path, ROOT))
        print("check_self_contained (%s): %d batched files and %d headers" % (scope, len(sources), len(headers)))
        return 0
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, o.jobs)) as pool:
        for path, error in pool.map(lambda i: check(i, build_dir), sources + headers):
            if error:
                failures.append(path)
                lines = error.splitlines()
                print("%s: does not compile on its own\n  %s" % (os.path.relpath(path, ROOT), "\n  ".join(lines[:12])))
    print("check_self_contained (%s): %d batched files and %d headers compiled alone, %d fail (%.0f s)" %
          (scope, len(sources), len(headers), len(failures), time.monotonic() - start))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
