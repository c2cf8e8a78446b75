#!/usr/bin/env python3
"""Checks that every file compiled in a batch also compiles on its own, and that every header does.

The libraries' and the test programs' files are compiled in batches (TARVEX_UNITY_LIBS, TARVEX_UNITY_TESTS): one
translation unit includes several files, so a file that uses a name without including its header still compiles
when a file before it in its batch includes that header. Any later change of the batches (a file added or removed,
another batch size, a build without batches) then breaks the build. This compiles each file of each batch alone,
and each header of src/, tests/ and bench/ as the only line of a file, with its target's own flags and
-fsyntax-only (no code is generated), in parallel and through the compiler cache when the build uses one.

A file that compiled on its own still does while neither it nor a header it includes (directly or through other
headers of the checkout) offers fewer names, and while the build's flags stay. So only those files are compiled that
differ from where the branch left the base (--since, default origin/main, else main; on the base itself its last
commit, which for a merge is what the merge brought in), uncommitted changes included, together with every file that
includes a changed file whose names may have narrowed: an include or a forward declaration gone, a type's definition
gone, or a name of a removed line that the file no longer mentions. A header that only gained names or changed its
bodies cannot make an includer fail alone while its batch compiles, so its includers are not compiled again. A
header is not compiled by itself where a file compiled alone includes it before anything else: the build's compile
of a file outside any batch, or this check's compile of a batched file, parses it alone already. A base that cannot
be found checks everything, as --since all does; so should a change of the compile flags (cmake/, CMakeLists.txt,
CMakePresets.json), which is not looked for: such a change is rare, and the whole check costs as much CPU time as
the build. A precompiled header of a target is left out of each compile: it would hand each file every name it
holds.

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
UNITY_FILE = re.compile(r"/Unity/unity_\d+_cxx\.cxx$|/bench/benchmarks_\d+\.cxx$")
UNITY_INCLUDE = re.compile(r'^#include\s+"([^"]+)"', re.M)


def entry_args(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def syntax_only(args, source):
    """The compile command ARGS (of some source) turned into a syntax check of SOURCE. A precompiled header the
    target includes before each file is left out: it would hand the file the names of every header it holds."""
    out, skip = [], 0
    for i, a in enumerate(args):
        if skip:
            skip -= 1
            continue
        if a in ("-o", "-c", "-MF", "-MT", "-MQ", "-include", "-include-pch"):
            skip = 1
            continue
        if a == "-Xclang" and i + 1 < len(args) and args[i + 1] in ("-include", "-include-pch"):
            skip = 3  # -Xclang -include -Xclang FILE
            continue
        if a in ("-MD", "-MMD", "-Winvalid-pch") or a.startswith("-include"):
            continue
        out.append(a)
    return out + ["-fsyntax-only", source]


def forced_include(args):
    """Whether the compile command ARGS includes a file (a precompiled header) before its source's own lines."""
    return any(a.startswith(("-include", "-include-pch")) or a == "-Winvalid-pch" for a in args)


LEADING = re.compile(r'\A(?:\s|//[^\n]*|/\*.*?\*/|#[ \t]*pragma[ \t]+once[ \t]*$)*#[ \t]*include[ \t]+"([^"]+)"', re.S | re.M)


def resolve(includer, name):
    """The file that the line #include "NAME" of INCLUDER names, or None."""
    for base in (os.path.dirname(includer),) + tuple(os.path.join(ROOT, r) for r in SOURCE_ROOTS):
        target = os.path.normpath(os.path.join(base, name))
        if os.path.exists(target):
            return target
    return None


def launcher(build_dir):
    """The compiler cache the build runs its compiler through (compile_commands.json leaves it out), or none."""
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as f:
        m = re.search(r"^CCACHE_PROGRAM:[A-Z]+=(.+)$", f.read(), re.M)
    return [m.group(1)] if m and not m.group(1).endswith("NOTFOUND") else []


def collect(build_dir):
    """(sources, headers, first, proven): sources and headers each a list of (path, command), with the commands
    of the batches' own targets; FIRST maps a batched file to the header it includes before anything else, which
    compiling the file alone compiles alone too; PROVEN holds the headers that a file the build compiles alone
    (outside any batch, without a precompiled header) includes first."""
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    cache = launcher(build_dir)
    sources, by_dir, by_includer, first, proven = [], {}, {}, {}, set()
    for e in entries:
        path = os.path.normpath(os.path.join(e["directory"], e["file"]))
        args = cache + entry_args(e)
        members = [path]
        batched = bool(UNITY_FILE.search(path))
        if batched:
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
                    text = f.read()
            except OSError:
                continue
            for name in INCLUDE.findall(text):
                target = resolve(m, name)
                if target:
                    by_includer.setdefault(target, args)
            lead = LEADING.match(text)
            target = resolve(m, lead.group(1)) if lead else None
            if target and batched:
                first[m] = target
            elif target and not forced_include(args):
                proven.add(target)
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
    return sources, headers, first, proven


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCE_ROOTS = ("src", "tests", "bench")


def git(*args):
    r = subprocess.run(["git", "-C", ROOT] + list(args), capture_output=True, text=True)
    return r.stdout if r.returncode == 0 else None


def changed_since(ref):
    """(base, paths): the base commit of REF and the paths (from the checkout) that differ from it, or None:
    check everything."""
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
        return base, set(filter(None, diff.splitlines() + others.splitlines()))
    return None


COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
IDENTIFIER = re.compile(r"[A-Za-z_]\w*")
ANY_INCLUDE = re.compile(r"^\s*#\s*include\s*([<\"][^>\"]+[>\"])", re.M)
# A type's definition (its name followed by a base list or its body), as opposed to a forward declaration.
DEFINITION = re.compile(r"\b(?:class|struct|union|enum(?:\s+class|\s+struct)?)\s+(?:\[\[[^\]]*\]\]\s*)?"
                        r"(\w+)\s*(?:final\s*)?(?:[{]|:(?!:))")


def narrowed(base, rel):
    """Whether the file REL may offer its includers fewer names than it did at BASE: an include or a forward
    declaration gone, a type's definition turned into a declaration, or any name of a removed line that the file
    no longer mentions. Only then can a file that includes it stop compiling on its own while it still compiles
    in its batch (a neighbour before it providing the name); a file that only gained names or changed bodies
    cannot, as whatever breaks an includer alone then breaks its batch too."""
    old = git("show", "%s:%s" % (base, rel))
    path = os.path.join(ROOT, rel)
    if old is None or not os.path.exists(path):
        return old is not None
    with open(path, encoding="utf-8", errors="replace") as f:
        new = f.read()
    old_code, new_code = COMMENT.sub(" ", old), COMMENT.sub(" ", new)
    if set(ANY_INCLUDE.findall(old_code)) - set(ANY_INCLUDE.findall(new_code)):
        return True
    forward = re.compile(r"\b(?:class|struct|union|enum(?:\s+class|\s+struct)?)\s+(\w+)\s*;")
    if set(forward.findall(old_code)) - set(forward.findall(new_code)):
        return True
    if set(DEFINITION.findall(old_code)) - set(DEFINITION.findall(new_code)):
        return True
    new_names = set(IDENTIFIER.findall(new_code))
    old_lines, new_lines = set(old_code.splitlines()), set(new_code.splitlines())
    return any(set(IDENTIFIER.findall(line)) - new_names for line in old_lines - new_lines)


def includers_of():
    """{path: the files that include it}, paths from the checkout."""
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
    return includers


def affected(base, changed):
    """The changed files of the checkout, and every file that includes (directly or through headers) one whose
    names may have narrowed."""
    includers = includers_of()
    result = set(c for c in changed if c.startswith(SOURCE_ROOTS))
    todo = [c for c in result if narrowed(base, c)]
    seen = set()
    while todo:
        path = todo.pop()
        if path in seen:
            continue
        seen.add(path)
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
    sources, headers, first, proven = collect(build_dir)
    changed = changed_since(o.since)
    selected = affected(*changed) if changed is not None else None
    scope = "every file" if selected is None else "%d changed or including a changed file" % len(selected)
    if selected is not None:
        sources = [i for i in sources if os.path.relpath(i[0], ROOT) in selected]
        headers = [i for i in headers if os.path.relpath(i[0], ROOT) in selected]
    if o.only:
        only = re.compile(o.only)
        sources = [i for i in sources if only.search(os.path.relpath(i[0], ROOT))]
        headers = [i for i in headers if only.search(os.path.relpath(i[0], ROOT))]
    # A header that a compiled-alone file includes first needs no compile of its own: the build's compile of that
    # file, or this check's, parses it alone already.
    covered = proven | set(first[path] for path, _ in sources if path in first)
    shared = len(headers)
    headers = [i for i in headers if i[0] not in covered]
    scope += ", %d headers parsed alone as a file's first include" % (shared - len(headers))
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
