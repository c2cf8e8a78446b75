#!/usr/bin/env python3
"""Writes the sample folder that ./run.sh searches: a few texts in different encodings, nested folders, a
compressed log (.gz) and a zip archive holding two notes. The output is byte for byte the same on every run
(fixed dates in the archive and the gzip header), so the committed samples change only when this script does.

Usage: tools/make_samples.py [FOLDER]   (default: samples/ beside tools/)
"""
import gzip
import io
import os
import shutil
import sys
import zipfile

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples")

TEXTS = {
    # name: (text, encoding, with byte-order mark)
    "letters/welcome-utf8.txt": (
        "Welcome to the colour guide.\nEvery colour has a name; the café on the corner is painted in colour "
        "number 7.\nGrüße aus Köln.\n",
        "utf-8", False),
    "letters/old-letter-latin1.txt": (
        "Dear reader,\nthis letter was written in Latin-1: naïve, résumé, colour.\nYours, Zoë\n", "cp1252", False),
    "letters/memo-utf16.txt": (
        "Memo in UTF-16 with a byte-order mark.\nThe favourite colour of the team is blue.\n", "utf-16-le", True),
    "notes/todo.txt": ("buy paint\nchoose a colour for the door\ncall the painter\n", "ascii", False),
    "notes/ideas/colours.md": (
        "# Colours\n\n- red\n- green\n- a colour without a name\n\nNo colour is wrong.\n", "utf-8", False),
    "notes/ideas/empty.txt": ("", "ascii", False),
    "code/paint.py": (
        "def colour(name):\n    \"\"\"Returns the colour's code.\"\"\"\n    return {'red': 1, 'blue': 2}.get(name, 0)\n",
        "utf-8", False),
}


def encode(text, encoding, bom):
    data = text.encode(encoding)
    if bom and encoding == "utf-16-le":
        data = b"\xff\xfe" + data
    return data


def main():
    if os.path.isdir(ROOT):
        shutil.rmtree(ROOT)
    for name, (text, encoding, bom) in TEXTS.items():
        path = os.path.join(ROOT, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(encode(text, encoding, bom))

    log = "".join(f"2026-12-0{d} 10:00:0{d} painter: mixed colour batch {d}\n" for d in range(1, 8)).encode()
    buf = io.BytesIO()
    with gzip.GzipFile(filename="server.log", mode="wb", fileobj=buf, mtime=0) as g:
        g.write(log)
    os.makedirs(os.path.join(ROOT, "logs"), exist_ok=True)
    with open(os.path.join(ROOT, "logs", "server.log.gz"), "wb") as f:
        f.write(buf.getvalue())

    os.makedirs(os.path.join(ROOT, "archive"), exist_ok=True)
    with zipfile.ZipFile(os.path.join(ROOT, "archive", "old-notes.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in (("2019/plan.txt", "Plan: pick a colour by Friday.\n"),
                           ("2019/shopping.txt", "brushes\ncolour samples\ntape\n")):
            info = zipfile.ZipInfo(name, date_time=(2019, 5, 1, 12, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, text)


if __name__ == "__main__":
    main()
