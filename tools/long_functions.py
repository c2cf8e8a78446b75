#!/usr/bin/env python3
"""Lists the functions longer than a limit (100 lines unless told) in the C++ sources under the given folders.

A function's length is counted from the first line of its declaration (after any template head) to the line of its
closing brace, both included. The sources are read without a compiler: comments, string and character literals and
preprocessor lines are blanked first, then a brace counter tracks which braces open a namespace, a class, a
function body or something else (a data table, a lambda, a member's braced initialiser). Only bodies at namespace
or class scope are reported; lambdas and local classes count towards the function that holds them.

Usage: long_functions.py [--limit N] [--check] [PATH ...]   (default: the src/ folder beside this script's folder)
Prints "lines  file:line  name", longest first. With --check it exits 1 when any function is over the limit.
"""
import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".cc", ".cxx", ".h", ".hpp", ".hh", ".inc")

# Words that may stand before a parenthesised group without the group being a parameter list.
NOT_A_NAME = {"noexcept", "alignas", "decltype", "requires", "__attribute__", "throw", "sizeof", "alignof",
              "static_assert", "explicit", "__declspec"}
# What may follow a parameter list before a function body.
TRAILER = re.compile(r"^(?:\s|const\b|volatile\b|&&|&|noexcept\b(?:\s*\([^)]*\))?|override\b|final\b|try\b|"
                     r"mutable\b|constexpr\b|->[^{;]*|requires\b[^{;]*|Q_DECL_\w+)*$")
RAW_PREFIX = re.compile(r"(?<![\w])(?:u8|u|U|L)?R$")
RAW_OPEN = re.compile(r'([^()\\\s"]{0,16})\(')
ACCESS = re.compile(r"^\s*(?:(?:public|protected|private)(?:\s+(?:slots|Q_SLOTS))?|signals|Q_SIGNALS)\s*:(?!:)")


def blank(text):
    """Returns text with comments, literals and preprocessor lines replaced by spaces (newlines kept)."""
    out = list(text)
    n = len(text)
    i = 0
    line_start = True

    def wipe(a, b):
        for k in range(a, b):
            if out[k] != "\n":
                out[k] = " "

    while i < n:
        c = text[i]
        if line_start and c in " \t":
            i += 1
            continue
        if line_start and c == "#":
            j = i
            while j < n and text[j] != "\n":
                if text[j] == "\\" and j + 1 < n and text[j + 1] == "\n":
                    j += 2
                    continue
                if text.startswith("/*", j):
                    end = text.find("*/", j + 2)
                    j = n if end < 0 else end + 2
                    continue
                j += 1
            wipe(i, j)
            i = j
            continue
        line_start = c == "\n"
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            wipe(i, j)
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            wipe(i, j)
            i = j
        elif c == '"':
            raw = RAW_OPEN.match(text, i + 1) if RAW_PREFIX.search(text[max(0, i - 5):i]) else None
            if raw:
                close = ")" + raw.group(1) + '"'
                end = text.find(close, raw.end())
                j = n if end < 0 else end + len(close)
            else:
                j = i + 1
                while j < n and text[j] != '"' and text[j] != "\n":
                    j += 2 if text[j] == "\\" else 1
                j += 1
            wipe(i + 1, min(j, n) - 1)
            i = j
        elif c == "'":
            # A digit separator (1'000) is no literal: the token it stands in starts with a digit.
            k = i
            while k > 0 and (text[k - 1].isalnum() or text[k - 1] in "_'"):
                k -= 1
            if k < i and text[k].isdigit():
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != "'" and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j += 1
            wipe(i + 1, min(j, n) - 1)
            i = j
        else:
            i += 1
    return "".join(out)


def strip_template_heads(header):
    """Removes leading 'template <...>' heads and attributes from a declaration's text."""
    while True:
        header = header.lstrip()
        m = re.match(r"template\s*<", header)
        if m:
            depth = 0
            for k in range(m.end() - 1, len(header)):
                if header[k] == "<":
                    depth += 1
                elif header[k] == ">":
                    depth -= 1
                    if depth == 0:
                        header = header[k + 1:]
                        break
            else:
                return header
            continue
        m = re.match(r"\[\[.*?\]\]", header, re.S)
        if m:
            header = header[m.end():]
            continue
        return header


def paren_groups(header):
    """Yields (open, close) index pairs of the top-level parenthesised groups of header."""
    depth = 0
    start = 0
    for k, c in enumerate(header):
        if c == "(":
            if depth == 0:
                start = k
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                yield start, k


def name_before(header, pos):
    """Returns the (qualified) name that ends just before index pos, or ''."""
    m = re.search(r"((?:[A-Za-z_]\w*\s*(?:<[^;{}()]*>)?\s*::\s*)*~?\s*(?:operator\s*(?:\(\s*\)|[^\sA-Za-z_(]+|"
                  r"[A-Za-z_][\w:<> ]*)|[A-Za-z_]\w*))\s*$", header[:pos])
    return re.sub(r"\s+", "", m.group(1)) if m else ""


def function_name(header):
    """Returns the function's name when header (the text before a '{') declares a function body, else None.

    In a constructor's initialiser list the returned name comes with the index where that list starts."""
    h = strip_template_heads(header)
    for open_, close in reversed(list(paren_groups(h))):
        name = name_before(h, open_)
        if not name or name.split("::")[-1] in NOT_A_NAME:
            continue
        rest = h[close + 1:]
        # A body after a macro in capitals (TEST(Suite, Name) { ... }) is named with the macro's arguments.
        if re.fullmatch(r"[A-Z_][A-Z0-9_]*", name) and not rest.strip():
            return name + re.sub(r"\s+", " ", h[open_:close + 1])
        if TRAILER.match(rest):
            return name
        return None
    return None


def in_initialiser_list(header):
    """True when header ends inside a constructor's member initialiser list (after ') :')."""
    h = strip_template_heads(header)
    for open_, close in paren_groups(h):
        name = name_before(h, open_)
        if not name or name.split("::")[-1] in NOT_A_NAME:
            continue
        rest = h[close + 1:]
        return re.match(r"^\s*(?:noexcept\b\s*(?:\([^)]*\))?\s*)?:(?!:)", rest) is not None
    return False


def scan(path, text):
    """Yields (lines, first_line, name) for every function body at namespace or class scope in text."""
    code = blank(text)
    line_of = []
    line = 1
    for c in code:
        line_of.append(line)
        if c == "\n":
            line += 1
    # Each entry: [kind, header_start_of_the_scope_when_entered]; kind is scope/func/other/init.
    stack = [["scope", 0]]
    header_start = 0
    paren = 0
    for i, c in enumerate(code):
        kind = stack[-1][0]
        if kind == "scope":
            if c == "(":
                paren += 1
            elif c == ")":
                paren = max(0, paren - 1)
            elif c == ";" and paren == 0:
                header_start = i + 1
        if c == "{":
            if kind != "scope" or paren > 0:
                stack.append(["other", header_start])
                continue
            header = code[header_start:i]
            header = header[ACCESS.match(header).end():] if ACCESS.match(header) else header
            offset = i - len(header)
            init = in_initialiser_list(header)
            before = header.rstrip()
            if init and before and (before[-1].isalnum() or before[-1] in "_>"):
                stack.append(["init", header_start])
                continue
            name = function_name(header.split(") :")[0] + ")" if init and ") :" in header else header)
            if init and not name:
                name = function_name(re.split(r"\)\s*:(?!:)", header)[0] + ")")
            if name:
                lead = len(header) - len(strip_template_heads(header).lstrip())
                stack.append(["func", offset + lead, name])
            elif re.search(r"\b(namespace|class|struct|union|enum)\b|\bextern\s*\"", header) and not re.search(
                    r"=\s*$|=[^=]*$", header.split("<")[0]):
                stack.append(["scope", header_start])
                header_start = i + 1
            else:
                stack.append(["other", header_start])
        elif c == "}":
            if len(stack) == 1:
                continue
            top = stack.pop()
            if top[0] == "func":
                first = line_of[top[1]]
                yield line_of[i] - first + 1, first, top[2]
            if top[0] != "init" and stack[-1][0] == "scope":
                header_start = i + 1


def source_files(paths):
    for p in paths:
        if os.path.isfile(p):
            yield p
            continue
        for root, dirs, files in os.walk(p):
            dirs.sort()
            for f in sorted(files):
                if f.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(root, f)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--limit", type=int, default=100, help="report functions longer than this many lines")
    parser.add_argument("--check", action="store_true", help="exit 1 when any function is over the limit")
    parser.add_argument("paths", nargs="*", default=[os.path.join(os.path.dirname(here), "src")])
    args = parser.parse_args()
    found = []
    for path in source_files(args.paths):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for lines, first, name in scan(path, text):
            if lines > args.limit:
                found.append((lines, os.path.relpath(path), first, name))
    found.sort(key=lambda r: (-r[0], r[1], r[2]))
    for lines, path, first, name in found:
        print(f"{lines:5d}  {path}:{first}  {name}")
    return 1 if args.check and found else 0


if __name__ == "__main__":
    sys.exit(main())
