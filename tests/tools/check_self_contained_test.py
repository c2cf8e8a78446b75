#!/usr/bin/env python3
"""Test of the self-containment check itself, on a small checkout of its own: a test program whose two files are
compiled in one batch, behind a precompiled header that holds every header they use.

Each broken commit on a branch must fail the check and name the file: a file that uses a widget class while it
includes only a header that forward-declares it (the system header came from its neighbour in the batch), a file
that lost the include of a project header its neighbour includes, and a file whose own lines did not change but
whose header stopped including what the file uses (a forward declaration instead). A header that only gained a member must not send its includers
to the compiler again. A check that read the batch's flags as they are (the precompiled header hands every file
every name) would pass everything and fail here.

Usage: check_self_contained_test.py path/to/check_self_contained.py
"""
import os
import shutil
import subprocess
import sys
import tempfile

FILES = {
    # A stand-in for a widget header of a system library.
    "sys/QPushButton": "#pragma once\nclass QPushButton {\n public:\n  int Click() { return 1; }\n};\n",
    "src/model/Records.h": "#pragma once\n#include <vector>\nstruct Records {\n  std::vector<int> rows;\n};\n",
    "src/panels/Panel.h": ("#pragma once\n#include \"model/Records.h\"\nclass QPushButton;\n"
                           "struct Panel {\n  QPushButton* run = nullptr;\n  Records* shown = nullptr;\n};\n"),
    "tests/panels/first_test.cpp": ("#include <QPushButton>\n#include \"model/Records.h\"\n\n"
                                    "int First(QPushButton& b, const Records& r) { return b.Click() + int(r.rows.size()); }\n"),
    "tests/panels/second_test.cpp": ("#include <QPushButton>\n#include \"panels/Panel.h\"\n\n"
                                     "int Second(Panel& p) { return p.run->Click() + int(p.shown->rows.size()); }\n"),
    "tests/panels/third_test.cpp": ("#include \"model/Records.h\"\n\n"
                                    "int Third(Records& r) { r.rows.push_back(1); return int(r.rows.size()); }\n"),
}


def run(*args, cwd):
    return subprocess.run(list(args), cwd=cwd, capture_output=True, text=True)


def git(root, *args):
    r = run("git", "-c", "user.name=t", "-c", "user.email=t@example.invalid", *args, cwd=root)
    if r.returncode != 0:
        raise SystemExit("git %s: %s" % (" ".join(args), r.stderr))


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def make_checkout(root, check):
    for rel, text in FILES.items():
        write(root, rel, text)
    os.makedirs(os.path.join(root, "tools"))
    shutil.copy(check, os.path.join(root, "tools", "check_self_contained.py"))
    build = os.path.join(root, "build")
    unity = os.path.join(build, "tests/panels/CMakeFiles/panels_tests.dir/Unity/unity_0_cxx.cxx")
    write(root, unity, "".join('#include "%s/tests/panels/%s"\n' % (root, n) for n in ("first_test.cpp", "second_test.cpp", "third_test.cpp")))
    pch = os.path.join(build, "cmake_pch.hxx")
    write(root, pch, '#include <QPushButton>\n#include "model/Records.h"\n#include "panels/Panel.h"\n')
    command = ["c++", "-std=c++20", "-I" + os.path.join(root, "src"), "-I" + os.path.join(root, "tests"),
               "-isystem", os.path.join(root, "sys"), "-Winvalid-pch", "-include", pch, "-o", "unity.o", "-c", unity]
    write(root, "build/compile_commands.json",
          '[{"directory": "%s", "file": "%s", "arguments": [%s]}]' %
          (build, unity, ", ".join('"%s"' % a for a in command)))
    write(root, "build/CMakeCache.txt", "CCACHE_PROGRAM:FILEPATH=CCACHE_PROGRAM-NOTFOUND\n")
    write(root, ".gitignore", "build/\n")
    git(root, "init", "-q", "-b", "main")
    git(root, "add", "-A")
    git(root, "commit", "-q", "-m", "base")


def check(root, *extra):
    return run(sys.executable, "tools/check_self_contained.py", "build", "-j", "2", "--since", "main", *extra, cwd=root)


def on_branch(root, name, edits):
    """A branch NAME off main with EDITS (path: (old, new) replacements) committed."""
    git(root, "checkout", "-q", "-b", name, "main")
    for rel, (old, new) in edits.items():
        path = os.path.join(root, rel)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        assert old in text, (rel, old)
        write(root, rel, text.replace(old, new))
    git(root, "commit", "-q", "-a", "-m", name)


def main():
    checker = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as root:
        make_checkout(root, checker)
        r = run(sys.executable, "tools/check_self_contained.py", "build", "--since", "all", cwd=root)
        if r.returncode != 0:
            failures.append("the sound checkout fails: " + r.stdout)
        broken = {
            "a widget class known only by a forward declaration": ("second_test.cpp", "#include <QPushButton>\n"),
            "a project header left out": ("third_test.cpp", '#include "model/Records.h"\n'),
            # The file's own lines stay: its header forward-declares what it included before.
            "a header that stopped including what its includer uses": ("second_test.cpp", None),
        }
        for number, (name, (victim, line)) in enumerate(broken.items()):
            if line:
                on_branch(root, "broken%d" % number, {"tests/panels/" + victim: (line, "")})
            else:
                on_branch(root, "broken%d" % number, {"src/panels/Panel.h": ('#include "model/Records.h"\n',
                                                                             "struct Records;\n")})
            r = check(root)
            if r.returncode != 1 or "tests/panels/%s: does not compile on its own" % victim not in r.stdout:
                failures.append("%s passes the check (status %d): %s" % (name, r.returncode, r.stdout))
        # A header that only gains a member: its includers compile as they did, and are not compiled again.
        on_branch(root, "widened", {"src/panels/Panel.h": ("  Records* shown = nullptr;\n",
                                                           "  Records* shown = nullptr;\n  int count = 0;\n")})
        r = check(root, "--list")
        if "tests/panels/second_test.cpp" in r.stdout or r.returncode != 0:
            failures.append("a header that only gained a member sends its includers again: " + r.stdout)
    for f in failures:
        print("FAIL: " + f)
    print("%d failure(s)" % len(failures) if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
