#!/usr/bin/env python3
"""Empty matches never stop inside a multi-byte character of the format a file is read in.

A table of formats (the double-byte code pages, UTF-8 and UTF-16 with supplementary characters) and regular
expressions that match empty strings. Through the matcher (tvregex over the file as stored, in the three
buffer classes, forward and backward) every match starts and ends on a character start; through the replace
path (Tarvex4 replacing in place, the format chosen by the locale's code page or the file's signature) the
output decodes strictly in the same format and matches Python's reading of where the characters lie.
Usage: empty_match_formats_test.py TVREGEX TARVEX4
"""
import codecs
import os
import subprocess
import sys
import tempfile

TVREGEX, TARVEX4 = sys.argv[1], sys.argv[2]
TEXT = "aあ漢字b\n中文 x ﾃｽﾄ😀é\n"
PATTERNS = ["x*", "^|$", r"\b", r"\B", "(?=)", "(?m)^", "(?m)$", r"[^\n]*?", "(?<=)", "(?<=.)", "(?=.)", r"\W*"]
# The patterns above that match nothing but empty strings: replacing them only puts bars between characters.
EMPTY_ONLY = {"^|$", r"\b", r"\B", "(?=)", "(?m)^", "(?m)$", "(?<=)", "(?<=.)", "(?=.)"}
# (tvregex format, Python codec, locale that makes Tarvex4 read an unmarked file in it, or None)
FORMATS = [
    ("utf8", "utf-8", "C.UTF-8"),
    ("utf16le", "utf-16-le", None),
    ("utf16be", "utf-16-be", None),
    ("utf32le", "utf-32-le", None),
    ("win932", "cp932", "ja_JP.SJIS"),
    ("win936", "gbk", "zh_CN.GBK"),
    ("win949", "cp949", "ko_KR.CP949"),
    ("win950", "cp950", "zh_TW.BIG5"),
    ("euc-jp", "euc_jp", None),
    ("euc-kr", "euc_kr", None),
]
failures = 0


def fail(message):
    global failures
    failures += 1
    print("FAIL:", message)


def encodable(text, codec):
    out = []
    for c in text:
        try:
            c.encode(codec)
            out.append(c)
        except UnicodeEncodeError:
            pass
    return "".join(out)


work = tempfile.mkdtemp()
try:
    for name, codec, locale in FORMATS:
        text = encodable(TEXT, codec)
        data = text.encode(codec)
        starts, at = {0}, 0
        for c in text:
            at += len(c.encode(codec))
            starts.add(at)
        stored = os.path.join(work, "stored.bin")
        with open(stored, "wb") as f:
            f.write(data)
        for pattern in PATTERNS:
            for buffer in ("memory", "stream", "block"):
                for direction in ([], ["--backward"]) if buffer == "memory" else ([],):
                    r = subprocess.run([TVREGEX, *direction, "--format", name, "--buffer", buffer, pattern, stored],
                                       capture_output=True, text=True)
                    if r.returncode > 1:
                        fail(f"tvregex {name} {pattern!r} {buffer}: status {r.returncode}: {r.stderr.strip()}")
                        continue
                    for line in r.stdout.split("\n"):
                        if not line.strip():
                            continue
                        start, length = map(int, line.split()[:2])
                        if start not in starts or start + length not in starts:
                            fail(f"tvregex {name} {pattern!r} {buffer} {direction}: match {start} {length} "
                                 f"inside a character")
                            break
        # The replace path: the file read in the format of the locale's code page, or by its signature.
        if locale is None and not codec.startswith("utf-16"):
            continue
        marked = codecs.BOM_UTF16_LE + data if codec == "utf-16-le" else codecs.BOM_UTF16_BE + data \
            if codec == "utf-16-be" else data
        for pattern in PATTERNS:
            target = os.path.join(work, "target.txt")
            with open(target, "wb") as f:
                f.write(marked)
            env = dict(os.environ, LC_ALL=locale or "C.UTF-8")
            r = subprocess.run([TARVEX4, "/silent", "/execute", "/replace", "/regex", "/searchtext", pattern,
                                "/replacetext", "|", "/target", "same", "/noundo", "/file", target],
                               env=env, capture_output=True)
            if r.returncode > 1:
                fail(f"Tarvex4 {name} {pattern!r}: status {r.returncode}: {r.stderr.decode(errors='replace')}")
                continue
            with open(target, "rb") as f:
                out = f.read()
            if out[:len(marked) - len(data)] != marked[:len(marked) - len(data)]:
                fail(f"Tarvex4 {name} {pattern!r}: the signature changed")
                continue
            try:
                result = out[len(marked) - len(data):].decode(codec)
            except UnicodeDecodeError as e:
                fail(f"Tarvex4 {name} {pattern!r}: a character was split: {e}")
                continue
            # Every character of the text is still whole and in order, with bars between them.
            if pattern in EMPTY_ONLY and result.replace("|", "") != text:
                fail(f"Tarvex4 {name} {pattern!r}: {result!r}")
finally:
    subprocess.run(["rm", "-rf", work])

if failures:
    print(f"{failures} failure(s)")
    sys.exit(1)
print("empty matches: all checks passed")
