#!/usr/bin/env python3
"""Writes the standard library (library/Tarvex4.tvl): a dozen searches most users need now and then.

The program opens this library when no other is remembered and never lets it be changed, so that a newer
installation can replace it. Run after editing the list below; the file is committed and installed beside the
program.
"""
import os
import sys
from xml.sax.saxutils import escape

ADDED = "2026-12-01T12:00:00"

# (comments, action type, search type, search text, extra action attributes)
ITEMS = [
    ("E-mail addresses\nFinds addresses such as name@example.com.", "search", "regex",
     r"\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}\b", ""),
    ("Web addresses\nFinds http, https and ftp addresses.", "search", "regex",
     r"\b(?:https?|ftp)://[^\s<>\"']+", ""),
    ("IPv4 addresses\nFinds dotted quads such as 192.168.0.1.", "search", "regex",
     r"\b(?:(?:25[0-5]|2[0-4]\d|1?\d?\d)\.){3}(?:25[0-5]|2[0-4]\d|1?\d?\d)\b", ""),
    ("ISO dates\nFinds dates written as 2026-12-31.", "search", "regex",
     r"\b\d{4}-(?:0[1-9]|1[0-2])-(?:0[1-9]|[12]\d|3[01])\b", ""),
    ("Trailing blanks\nFinds spaces and tabs at the ends of lines.", "search", "regex", r"[ \t]+$", ""),
    ("Remove trailing blanks\nDeletes spaces and tabs at the ends of lines.", "replace", "regex", r"[ \t]+$",
     ' targettype="same"'),
    ("TODO and FIXME notes\nFinds the notes programmers leave in their code.", "search", "regex",
     r"\b(?:TODO|FIXME|XXX)\b.*", ' casesensitive="1"'),
    ("Doubled words\nFinds a word written twice in a row, such as \"the the\".", "search", "regex",
     r"\b(\w+)\s+\1\b", ""),
    ("Empty lines\nFinds lines that hold nothing but blanks.", "search", "regex", r"^[ \t]*$", ""),
    ("Collect e-mail addresses\nCollects every address found, each once.", "collect", "regex",
     r"\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}\b", ' groupmatches="1"'),
    ("Hexadecimal colours\nFinds colours such as #1e90ff in style sheets and pages.", "search", "regex",
     r"#(?:[0-9A-Fa-f]{6}|[0-9A-Fa-f]{3})\b", ""),
    ("Files with a copyright notice\nLists the files that mention a copyright.", "find", "literal", "copyright",
     ""),
]


def item(comments, action_type, search_type, text, extra):
    return (f'\t\t<item added="{ADDED}">\n'
            f'\t\t\t<action actiontype="{action_type}"{extra} searchtype="{search_type}">\n'
            f'\t\t\t\t<searchtext>{escape(text)}</searchtext>\n'
            f'\t\t\t\t<comments>{escape(comments)}</comments>\n'
            f'\t\t\t</action>\n'
            f'\t\t</item>\n')


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "library", "Tarvex4.tvl")
    body = "".join(item(*i) for i in ITEMS)
    text = ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<tvr:tarvex xmlns:tvr="urn:velmora:tarvex:4.2" version="4.2">\n'
            '\t<libraryfile>\n' + body + '\t</libraryfile>\n</tvr:tarvex>\n')
    with open(target, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    main()
