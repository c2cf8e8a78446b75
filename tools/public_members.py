#!/usr/bin/env python3
"""Counts the data members of the classes in src/, public and not, per library.

A panel's face is what other panels and tests use; a data member that is public lets anyone reach into it. This
reads every header and source file of a library as text (comments and strings removed), finds the bodies of the
classes and structs, follows the access specifiers, and counts the data members each declares: a declaration that
is not a function, a type, a using, a friend or a static assertion. A declaration with several names counts each.
Members of a "struct" are counted apart from those of a "class": a plain record of values is public by design.

Usage: public_members.py [SRC_DIR] [--lib NAME] [--classes]
  --lib NAME   only that library (a folder of SRC_DIR)
  --classes    one line per class with its counts, most public first
Prints a table: library, classes' public / all data members (percent), structs' data members.
"""
import argparse
import os
import re
import sys

KEYWORDS_NOT_MEMBERS = ("using ", "typedef ", "friend ", "static_assert", "enum ", "template ", "namespace ",
                        "class ", "struct ", "union ", "Q_OBJECT", "Q_PROPERTY", "Q_ENUM", "Q_DISABLE_COPY")


def strip_code(text):
    """The text without comments, string and character literals and preprocessor lines (lengths kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == '"' or c == "'":
            # Raw strings are rare in headers; a u"..." prefix is left as an identifier before the quote.
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * max(0, j - i - 1) + c)
            i = j + 1
        elif c == "#" and (i == 0 or text[i - 1] == "\n"):
            j = i
            while True:
                k = text.find("\n", j)
                if k < 0:
                    k = n
                    break
                if text[k - 1] != "\\":
                    break
                j = k + 1
            out.append(re.sub(r"[^\n]", " ", text[i:k]))
            i = k
        else:
            out.append(c)
            i += 1
    return "".join(out)


def matching(text, i, open_ch, close_ch):
    """The index after the bracket that closes the one at i."""
    depth = 0
    for j in range(i, len(text)):
        if text[j] == open_ch:
            depth += 1
        elif text[j] == close_ch:
            depth -= 1
            if depth == 0:
                return j + 1
    return len(text)


def top_level_statements(body):
    """The statements of a class body at its own depth: text up to ';', or a nested block with what precedes it."""
    stmts = []
    cur = []
    i = 0
    while i < len(body):
        c = body[i]
        if c == "{":
            j = matching(body, i, "{", "}")
            cur.append(body[i:j])
            head = "".join(cur)
            i = j
            # A function body or a nested type ends the statement; a braced initialiser does not.
            k = i
            while k < len(body) and body[k] in " \t\n":
                k += 1
            before = "".join(cur[:-1]).strip()
            if k < len(body) and body[k] == ";" or re.search(r"(=|\w)\s*$", before) and not re.search(r"\)\s*(const)?\s*(noexcept)?\s*(override|final)?\s*$", before):
                if re.search(r"^\s*(class|struct|union|enum)\b", before):
                    stmts.append(("type", head))
                    cur = []
                continue
            stmts.append(("block", head))
            cur = []
            continue
        if c == ";":
            stmts.append(("stmt", "".join(cur)))
            cur = []
        elif c == "(":
            j = matching(body, i, "(", ")")
            cur.append(body[i:j])
            i = j
            continue
        else:
            cur.append(c)
        i += 1
    return stmts


ACCESS = re.compile(r"\b(public|protected|private)\s*(?:Q_SLOTS|slots|Q_SIGNALS|signals)?\s*:(?!:)")


def data_members(stmt):
    """How many data members a statement declares (0: none)."""
    s = " ".join(stmt.split())
    if not s:
        return 0
    s = ACCESS.sub("", s).strip()
    if not s or s.startswith(KEYWORDS_NOT_MEMBERS) or s.startswith(("Q_", "signals", "slots")):
        return 0
    if re.match(r"^(static\s+)?constexpr\b", s) or re.match(r"^static\b", s) and "(" not in s:
        return 0  # constants and class-wide values are no instance state
    # Without its initialisers, a declaration with a parameter list is a function.
    decl = re.split(r"=|\{", s, maxsplit=1)[0]
    if "(" in decl:
        # A pointer to function or std::function in the type keeps the parentheses inside angle brackets.
        outside = re.sub(r"<[^<>]*(<[^<>]*>[^<>]*)*>", "", decl)
        if "(" in outside:
            return 0
    if "operator" in decl or "~" in decl:
        return 0
    # Several declarators: commas at the top level of the declaration outside angle brackets.
    depth = 0
    count = 1
    for ch in s:
        if ch in "<({[":
            depth += 1
        elif ch in ">)}]":
            depth -= 1
        elif ch == "," and depth == 0:
            count += 1
    return count


CLASS_HEAD = re.compile(r"\b(class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?(?:[A-Z_]+_EXPORT\s+)?(\w+)(\s+final)?\s*(:[^;{]*)?\{")


def classes_in(text):
    """(kind, name, body) of every class or struct defined in text, nested ones included."""
    found = []
    for m in CLASS_HEAD.finditer(text):
        # "enum class X {" is no class.
        if re.search(r"\benum\s+$", text[max(0, m.start() - 6):m.start()]):
            continue
        start = m.end() - 1
        end = matching(text, start, "{", "}")
        found.append((m.group(1), m.group(2), text[start + 1:end - 1]))
    return found


def count_class(kind, body):
    """(public, all) data members of a class body, nested types left to their own count."""
    access = "public" if kind == "struct" else "private"
    public = total = 0
    for what, stmt in top_level_statements(body):
        labels = list(ACCESS.finditer(stmt))
        if labels:
            access = labels[-1].group(1)
        if what != "stmt":
            continue
        n = data_members(stmt)
        total += n
        if access == "public":
            public += n
    return public, total


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("src", nargs="?", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src"))
    ap.add_argument("--lib")
    ap.add_argument("--classes", action="store_true")
    args = ap.parse_args()
    libs = sorted(d for d in os.listdir(args.src) if os.path.isdir(os.path.join(args.src, d)))
    if args.lib:
        libs = [args.lib]
    rows = []
    per_class = []
    for lib in libs:
        folder = os.path.join(args.src, lib)
        cls_pub = cls_all = st_all = 0
        for name in sorted(os.listdir(folder)):
            if not name.endswith((".h", ".cpp")):
                continue
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                text = strip_code(f.read())
            for kind, cname, body in classes_in(text):
                pub, total = count_class(kind, body)
                if kind == "class":
                    cls_pub += pub
                    cls_all += total
                    if total:
                        per_class.append((pub, total, f"{lib}/{name}", cname))
                else:
                    st_all += total
        rows.append((lib, cls_pub, cls_all, st_all))
    if args.classes:
        for pub, total, where, cname in sorted(per_class, key=lambda r: (-r[0], r[2])):
            print(f"{pub:4d} / {total:4d}  {cname}  ({where})")
        return 0
    print(f"{'library':16} {'class public':>12} {'of':>6} {'%':>5} {'struct members':>15}")
    sums = [0, 0, 0]
    for lib, pub, total, st in rows:
        pct = f"{100 * pub / total:.0f}" if total else "-"
        print(f"{lib:16} {pub:12d} {total:6d} {pct:>5} {st:15d}")
        sums = [sums[0] + pub, sums[1] + total, sums[2] + st]
    pct = f"{100 * sums[0] / sums[1]:.0f}" if sums[1] else "-"
    print(f"{'all':16} {sums[0]:12d} {sums[1]:6d} {pct:>5} {sums[2]:15d}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
