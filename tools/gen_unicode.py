#!/usr/bin/env python3
"""Generates src/text/VQUnicodeData.inc: the Unicode 4.0 tables of the Basic Multilingual Plane,
and src/text/VQFullWidthData.inc: the folding of characters to their full-width forms.

The program's Unicode knowledge (general categories, scripts, simple upper- and lowercase maps, blocks) is
fixed at Unicode 4.0 and never taken from the operating system. This script turns the Unicode data files into
the program's own run-length stored form (see VQUnicode.h); VQUnicode.cpp decodes that form at compile time
into constant tables. The output is committed; run this script by hand only to regenerate it.

Sources, installed with npm into tools/node_modules (git-ignored):

    npm install --prefix tools --no-save --no-package-lock \\
        @unicode/unicode-4.0.0@2.0.7 @unicode/unicode-4.1.0@2.0.7
    python3 tools/gen_unicode.py

- @unicode/unicode-4.0.0: general categories, simple case maps, scripts and blocks of Unicode 4.0.
- @unicode/unicode-4.1.0: only the script "Common", which Unicode 4.0's script data lacks. A code point gets
  Common when Unicode 4.0 gives it no script and Unicode 4.1 gives it Common; Unicode 4.0's own script wins
  where both have one (U+00B5 stays Greek, U+06DD stays Inherited).

The full-width folding is the inverse direction of the <wide> and <narrow> compatibility decompositions, taken
from Python's unicodedata; that part of Unicode has not changed since 3.2, and the script checks the pairs
against the ranges the folding must have.

The script reads the npm packages through a small Node.js program (the packages are ES modules with
compressed data) and fails when the data disagree with the facts the tables must meet: 723 uppercase and
714 lowercase mappings, 45 BMP scripts, 105 blocks with 13 gaps, and a list of single code points.
"""

import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MODULES = os.path.join(HERE, "node_modules", "@unicode")
OUTPUT = os.path.join(ROOT, "src", "text", "VQUnicodeData.inc")
FULLWIDTH_OUTPUT = os.path.join(ROOT, "src", "text", "VQFullWidthData.inc")
PACKAGES = ["@unicode/unicode-4.0.0@2.0.7", "@unicode/unicode-4.1.0@2.0.7"]

CATEGORIES = "Lu Ll Lt Lm Lo Mn Mc Me Nd Nl No Pc Pd Ps Pe Pi Pf Po Sm Sc Sk So Zs Zl Zp Cc Cf Cs Co Cn".split()
CATEGORY_OF_LONG_NAME = {
    "Uppercase_Letter": "Lu", "Lowercase_Letter": "Ll", "Titlecase_Letter": "Lt", "Modifier_Letter": "Lm",
    "Other_Letter": "Lo", "Nonspacing_Mark": "Mn", "Spacing_Mark": "Mc", "Enclosing_Mark": "Me",
    "Decimal_Number": "Nd", "Letter_Number": "Nl", "Other_Number": "No", "Connector_Punctuation": "Pc",
    "Dash_Punctuation": "Pd", "Open_Punctuation": "Ps", "Close_Punctuation": "Pe", "Initial_Punctuation": "Pi",
    "Final_Punctuation": "Pf", "Other_Punctuation": "Po", "Math_Symbol": "Sm", "Currency_Symbol": "Sc",
    "Modifier_Symbol": "Sk", "Other_Symbol": "So", "Space_Separator": "Zs", "Line_Separator": "Zl",
    "Paragraph_Separator": "Zp", "Control": "Cc", "Format": "Cf", "Surrogate": "Cs", "Private_Use": "Co",
    "Unassigned": "Cn",
}

# Script numbers: Unknown, Common, then the BMP scripts of Unicode 4.0 in alphabetical order.
SCRIPTS = [
    "Unknown", "Common", "Arabic", "Armenian", "Bengali", "Bopomofo", "Braille", "Buhid", "Canadian Aboriginal",
    "Cherokee", "Cyrillic", "Devanagari", "Ethiopic", "Georgian", "Greek", "Gujarati", "Gurmukhi", "Han",
    "Hangul", "Hanunoo", "Hebrew", "Hiragana", "Inherited", "Kannada", "Katakana", "Khmer", "Lao", "Latin",
    "Limbu", "Malayalam", "Mongolian", "Myanmar", "Ogham", "Oriya", "Runic", "Sinhala", "Syriac", "Tagalog",
    "Tagbanwa", "Tai Le", "Tamil", "Telugu", "Thaana", "Thai", "Tibetan", "Yi",
]

# The Unicode 4.0 blocks of the BMP, numbered 1 to 105; entry 0 of the table stands for no block.
BLOCKS = [
    (0x0000, 0x007F, "Basic Latin"), (0x0080, 0x00FF, "Latin-1 Supplement"),
    (0x0100, 0x017F, "Latin Extended-A"), (0x0180, 0x024F, "Latin Extended-B"), (0x0250, 0x02AF, "IPA Extensions"),
    (0x02B0, 0x02FF, "Spacing Modifier Letters"), (0x0300, 0x036F, "Combining Diacritical Marks"),
    (0x0370, 0x03FF, "Greek and Coptic"), (0x0400, 0x04FF, "Cyrillic"), (0x0500, 0x052F, "Cyrillic Supplementary"),
    (0x0530, 0x058F, "Armenian"), (0x0590, 0x05FF, "Hebrew"), (0x0600, 0x06FF, "Arabic"), (0x0700, 0x074F, "Syriac"),
    (0x0780, 0x07BF, "Thaana"), (0x0900, 0x097F, "Devanagari"), (0x0980, 0x09FF, "Bengali"),
    (0x0A00, 0x0A7F, "Gurmukhi"), (0x0A80, 0x0AFF, "Gujarati"), (0x0B00, 0x0B7F, "Oriya"), (0x0B80, 0x0BFF, "Tamil"),
    (0x0C00, 0x0C7F, "Telugu"), (0x0C80, 0x0CFF, "Kannada"), (0x0D00, 0x0D7F, "Malayalam"),
    (0x0D80, 0x0DFF, "Sinhala"), (0x0E00, 0x0E7F, "Thai"), (0x0E80, 0x0EFF, "Lao"), (0x0F00, 0x0FFF, "Tibetan"),
    (0x1000, 0x109F, "Myanmar"), (0x10A0, 0x10FF, "Georgian"), (0x1100, 0x11FF, "Hangul Jamo"),
    (0x1200, 0x137F, "Ethiopic"), (0x13A0, 0x13FF, "Cherokee"),
    (0x1400, 0x167F, "Unified Canadian Aboriginal Syllabics"), (0x1680, 0x169F, "Ogham"), (0x16A0, 0x16FF, "Runic"),
    (0x1700, 0x171F, "Tagalog"), (0x1720, 0x173F, "Hanunoo"), (0x1740, 0x175F, "Buhid"), (0x1760, 0x177F, "Tagbanwa"),
    (0x1780, 0x17FF, "Khmer"), (0x1800, 0x18AF, "Mongolian"), (0x1900, 0x194F, "Limbu"), (0x1950, 0x197F, "Tai Le"),
    (0x19E0, 0x19FF, "Khmer Symbols"), (0x1D00, 0x1D7F, "Phonetic Extensions"),
    (0x1E00, 0x1EFF, "Latin Extended Additional"), (0x1F00, 0x1FFF, "Greek Extended"),
    (0x2000, 0x206F, "General Punctuation"), (0x2070, 0x209F, "Superscripts and Subscripts"),
    (0x20A0, 0x20CF, "Currency Symbols"), (0x20D0, 0x20FF, "Combining Diacritical Marks for Symbols"),
    (0x2100, 0x214F, "Letterlike Symbols"), (0x2150, 0x218F, "Number Forms"), (0x2190, 0x21FF, "Arrows"),
    (0x2200, 0x22FF, "Mathematical Operators"), (0x2300, 0x23FF, "Miscellaneous Technical"),
    (0x2400, 0x243F, "Control Pictures"), (0x2440, 0x245F, "Optical Character Recognition"),
    (0x2460, 0x24FF, "Enclosed Alphanumerics"), (0x2500, 0x257F, "Box Drawing"), (0x2580, 0x259F, "Block Elements"),
    (0x25A0, 0x25FF, "Geometric Shapes"), (0x2600, 0x26FF, "Miscellaneous Symbols"), (0x2700, 0x27BF, "Dingbats"),
    (0x27C0, 0x27EF, "Miscellaneous Mathematical Symbols-A"), (0x27F0, 0x27FF, "Supplemental Arrows-A"),
    (0x2800, 0x28FF, "Braille Patterns"), (0x2900, 0x297F, "Supplemental Arrows-B"),
    (0x2980, 0x29FF, "Miscellaneous Mathematical Symbols-B"), (0x2A00, 0x2AFF, "Supplemental Mathematical Operators"),
    (0x2B00, 0x2BFF, "Miscellaneous Symbols and Arrows"), (0x2E80, 0x2EFF, "CJK Radicals Supplement"),
    (0x2F00, 0x2FDF, "Kangxi Radicals"), (0x2FF0, 0x2FFF, "Ideographic Description Characters"),
    (0x3000, 0x303F, "CJK Symbols and Punctuation"), (0x3040, 0x309F, "Hiragana"), (0x30A0, 0x30FF, "Katakana"),
    (0x3100, 0x312F, "Bopomofo"), (0x3130, 0x318F, "Hangul Compatibility Jamo"), (0x3190, 0x319F, "Kanbun"),
    (0x31A0, 0x31BF, "Bopomofo Extended"), (0x31F0, 0x31FF, "Katakana Phonetic Extensions"),
    (0x3200, 0x32FF, "Enclosed CJK Letters and Months"), (0x3300, 0x33FF, "CJK Compatibility"),
    (0x3400, 0x4DBF, "CJK Unified Ideographs Extension A"), (0x4DC0, 0x4DFF, "Yijing Hexagram Symbols"),
    (0x4E00, 0x9FFF, "CJK Unified Ideographs"), (0xA000, 0xA48F, "Yi Syllables"), (0xA490, 0xA4CF, "Yi Radicals"),
    (0xAC00, 0xD7AF, "Hangul Syllables"), (0xD800, 0xDB7F, "High Surrogates"),
    (0xDB80, 0xDBFF, "High Private Use Surrogates"), (0xDC00, 0xDFFF, "Low Surrogates"),
    (0xE000, 0xF8FF, "Private Use Area"), (0xF900, 0xFAFF, "CJK Compatibility Ideographs"),
    (0xFB00, 0xFB4F, "Alphabetic Presentation Forms"), (0xFB50, 0xFDFF, "Arabic Presentation Forms-A"),
    (0xFE00, 0xFE0F, "Variation Selectors"), (0xFE20, 0xFE2F, "Combining Half Marks"),
    (0xFE30, 0xFE4F, "CJK Compatibility Forms"), (0xFE50, 0xFE6F, "Small Form Variants"),
    (0xFE70, 0xFEFF, "Arabic Presentation Forms-B"), (0xFF00, 0xFFEF, "Halfwidth and Fullwidth Forms"),
    (0xFFF0, 0xFFFF, "Specials"),
]

# Blocks that the npm package calls by a later alias.
BLOCK_ALIASES = {"Cyrillic Supplement": "Cyrillic Supplementary"}

EXPECTED_UPPER_MAPPINGS = 723
EXPECTED_LOWER_MAPPINGS = 714
EXPECTED_BLOCK_GAPS = 13
MAX_RECORD = 32767  # the count of one record is a signed 16-bit number
MIN_BYTE_RUN = 4  # shorter runs of equal bytes are cheaper inside a literal record

# Facts the tables must meet; a failure means the sources or the rules above went wrong.
CATEGORY_FACTS = {0x0041: "Lu", 0x0020: "Zs", 0x3000: "Zs", 0x0300: "Mn", 0x00AD: "Cf", 0x180E: "Zs",
                  0x0237: "Cn", 0xD800: "Cs", 0xE000: "Co", 0xFFFF: "Cn"}
SCRIPT_FACTS = {0x0041: "Latin", 0x0020: "Common", 0x0300: "Inherited", 0x4E00: "Han", 0x0378: "Unknown",
                0x200C: "Unknown", 0xD800: "Unknown", 0x20B2: "Common", 0x0700: "Unknown", 0x06F0: "Unknown"}
UPPER_FACTS = {0x00DF: 0x00DF, 0x017F: 0x0053, 0x0180: 0x0180, 0x01C5: 0x01C4, 0x03C2: 0x03A3, 0x0061: 0x0041}
LOWER_FACTS = {0x0130: 0x0069, 0x212A: 0x006B, 0x2126: 0x03C9, 0x017F: 0x017F, 0x01C5: 0x01C6, 0x03A3: 0x03C3,
               0x10A0: 0x10A0}

NODE_DUMP = r"""
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
const base = process.argv[2];
const v40 = path.join(base, 'unicode-4.0.0'), v41 = path.join(base, 'unicode-4.1.0');
const load = async (...parts) => (await import(pathToFileURL(path.join(...parts)).href)).default;
const bmp = (cps) => cps.filter((c) => c < 0x10000);
const gc = await load(v40, 'General_Category', 'index.mjs');
const out = { category: [], upper: [], lower: [], scripts: {}, common41: [], blocks: {} };
for (let c = 0; c < 0x10000; c++) out.category.push(gc.get(c));
out.upper = [...(await load(v40, 'Simple_Case_Mapping', 'Uppercase', 'code-points.mjs'))].filter(([k]) => k < 0x10000);
out.lower = [...(await load(v40, 'Simple_Case_Mapping', 'Lowercase', 'code-points.mjs'))].filter(([k]) => k < 0x10000);
for (const n of fs.readdirSync(path.join(v40, 'Script'))) {
  if (n !== 'Unknown') out.scripts[n] = bmp(await load(v40, 'Script', n, 'code-points.mjs'));
}
out.common41 = bmp(await load(v41, 'Script', 'Common', 'code-points.mjs'));
for (const n of fs.readdirSync(path.join(v40, 'Block'))) {
  const cps = bmp(await load(v40, 'Block', n, 'code-points.mjs'));
  if (cps.length) out.blocks[n] = [cps[0], cps[cps.length - 1], cps.length];
}
process.stdout.write(JSON.stringify(out));
"""


def fail(message):
    sys.exit("gen_unicode.py: " + message)


def load_sources():
    if not all(os.path.isdir(os.path.join(MODULES, p)) for p in ("unicode-4.0.0", "unicode-4.1.0")):
        print("installing " + " ".join(PACKAGES) + " into tools/node_modules", file=sys.stderr)
        subprocess.run(["npm", "install", "--prefix", HERE, "--no-save", "--no-package-lock", *PACKAGES], check=True)
    with tempfile.NamedTemporaryFile("w", suffix=".mjs", delete=False) as script:
        script.write(NODE_DUMP)
    try:
        text = subprocess.run(["node", script.name, MODULES], check=True, capture_output=True, text=True).stdout
    finally:
        os.unlink(script.name)
    return json.loads(text)


def squash(name):
    return "".join(ch for ch in name.lower() if ch.isalnum())


def build_tables(data):
    categories = [CATEGORIES.index(CATEGORY_OF_LONG_NAME[name]) for name in data["category"]]

    upper, lower = list(range(65536)), list(range(65536))
    for source, table in ((data["upper"], upper), (data["lower"], lower)):
        for code, mapped in source:
            if mapped >= 0x10000:
                fail("case mapping of U+%04X leaves the BMP" % code)
            table[code] = mapped
    upper_count = sum(1 for c in range(65536) if upper[c] != c)
    lower_count = sum(1 for c in range(65536) if lower[c] != c)
    if upper_count != EXPECTED_UPPER_MAPPINGS or lower_count != EXPECTED_LOWER_MAPPINGS:
        fail("%d upper and %d lower mappings, expected %d and %d"
             % (upper_count, lower_count, EXPECTED_UPPER_MAPPINGS, EXPECTED_LOWER_MAPPINGS))

    number_of_script = {squash(name): n for n, name in enumerate(SCRIPTS)}
    scripts = [0] * 65536
    for code in data["common41"]:
        scripts[code] = SCRIPTS.index("Common")
    used = set()
    for name, codes in data["scripts"].items():
        if not codes:
            continue  # a script outside the BMP (Gothic, Deseret and the like)
        number = number_of_script.get(squash(name))
        if number is None or number < 2:
            fail("script %s of Unicode 4.0 has BMP code points but no number" % name)
        used.add(number)
        for code in codes:
            scripts[code] = number
    if used != set(range(2, len(SCRIPTS))):
        fail("scripts without code points: %s" % sorted(set(range(2, len(SCRIPTS))) - used))

    for code, name in CATEGORY_FACTS.items():
        if categories[code] != CATEGORIES.index(name):
            fail("category of U+%04X is %s, expected %s" % (code, CATEGORIES[categories[code]], name))
    for code, name in SCRIPT_FACTS.items():
        if scripts[code] != SCRIPTS.index(name):
            fail("script of U+%04X is %s, expected %s" % (code, SCRIPTS[scripts[code]], name))
    for facts, table, what in ((UPPER_FACTS, upper, "upper"), (LOWER_FACTS, lower, "lower")):
        for code, mapped in facts.items():
            if table[code] != mapped:
                fail("%s map of U+%04X is U+%04X, expected U+%04X" % (what, code, table[code], mapped))
    return categories, upper, lower, scripts


def check_blocks(data):
    if len(BLOCKS) != 105:
        fail("%d blocks, expected 105" % len(BLOCKS))
    gaps = sum(1 for a, b in zip(BLOCKS, BLOCKS[1:]) if b[0] != a[1] + 1)
    if gaps != EXPECTED_BLOCK_GAPS:
        fail("%d gaps between blocks, expected %d" % (gaps, EXPECTED_BLOCK_GAPS))
    source = {squash(name): (first, last, count) for name, (first, last, count) in data["blocks"].items()}
    for alias, name in BLOCK_ALIASES.items():
        source[squash(name)] = source.pop(squash(alias), None)
    if len(source) != len(BLOCKS):
        fail("Unicode 4.0 has %d BMP blocks, the table %d" % (len(source), len(BLOCKS)))
    for first, last, name in BLOCKS:
        got = source.get(squash(name))
        if got != (first, last, last - first + 1):
            fail("block %s is %s in Unicode 4.0, %04X-%04X in the table" % (name, got, first, last))


def runs(values):
    start = 0
    for i in range(1, len(values) + 1):
        if i == len(values) or values[i] != values[start]:
            yield values[start], i - start
            start = i


def record(count):
    return (count & 0xFFFF).to_bytes(2, "little")


def encode_bytes(table):
    """Runs of MIN_BYTE_RUN or more equal bytes as run records, everything else in literal records."""
    out, literal = bytearray(), []

    def flush():
        while literal:
            chunk = literal[:MAX_RECORD]
            del literal[:MAX_RECORD]
            out.extend(record(-len(chunk)) + bytes(chunk))

    for value, count in runs(table):
        if count < MIN_BYTE_RUN:
            literal.extend([value] * count)
            continue
        flush()
        while count:
            chunk = min(count, MAX_RECORD)
            out.extend(record(chunk) + bytes([value]))
            count -= chunk
    flush()
    return bytes(out)


def encode_words(table):
    """Identity runs as counted records, mapped stretches as literal records; a single identity entry between
    two mapped ones joins the literal (it costs two bytes either way, but saves a record)."""
    identity = [table[i] == i for i in range(65536)]
    segments = []
    for is_identity, count in runs(identity):
        if is_identity and count == 1 and segments and not segments[-1][0]:
            segments[-1][1] += 1
        elif segments and segments[-1][0] == is_identity:
            segments[-1][1] += count
        else:
            segments.append([is_identity, count])
    out, index = bytearray(), 0
    for is_identity, count in segments:
        while count:
            chunk = min(count, MAX_RECORD)
            if is_identity:
                out.extend(record(-chunk))
            else:
                out.extend(record(chunk))
                for value in table[index:index + chunk]:
                    out.extend(value.to_bytes(2, "little"))
            index += chunk
            count -= chunk
    return bytes(out)


def decode(stored, words):
    """The decoder of VQUnicode.cpp, for the round-trip check."""
    table, index, pos = [0] * 65536, 0, 0
    while pos + 2 <= len(stored):
        n = int.from_bytes(stored[pos:pos + 2], "little", signed=True)
        pos += 2
        if words and n < 0:
            for _ in range(-n):
                table[index] = index
                index = (index + 1) & 0xFFFF
        elif words and n > 0:
            for _ in range(n):
                table[index] = int.from_bytes(stored[pos:pos + 2], "little")
                pos += 2
                index = (index + 1) & 0xFFFF
        elif n > 0:
            for _ in range(n):
                table[index] = stored[pos]
                index = (index + 1) & 0xFFFF
            pos += 1
        elif n < 0:
            for _ in range(-n):
                table[index] = stored[pos]
                pos += 1
                index = (index + 1) & 0xFFFF
    if pos != len(stored):
        fail("stored form leaves %d bytes" % (len(stored) - pos))
    return table


def c_bytes(name, stored, comment):
    lines = ["// %s: %d bytes." % (comment, len(stored)), "constexpr uint8_t %s[%d] = {" % (name, len(stored))]
    for i in range(0, len(stored), 20):
        lines.append("    " + ",".join("0x%02X" % b for b in stored[i:i + 20]) + ",")
    lines.append("};")
    return "\n".join(lines)


def fullwidth_pairs():
    """(from, to) for every code unit that folds to a full-width form, sorted by from."""
    import unicodedata
    pairs = {}
    for code in range(0x10000):
        decomposition = unicodedata.decomposition(chr(code)).split()
        if len(decomposition) == 2 and decomposition[0] in ("<wide>", "<narrow>"):
            target = int(decomposition[1], 16)
            if decomposition[0] == "<wide>":
                pairs[target] = code  # a narrow character goes to its wide form
            else:
                pairs[code] = target  # a half-width form goes to its normal (wide) form
    expected = {0x0020: 0x3000, 0x00A2: 0xFFE0, 0x00A3: 0xFFE1, 0x00A5: 0xFFE5, 0x00A6: 0xFFE4, 0x00AC: 0xFFE2,
                0x00AF: 0xFFE3, 0x20A9: 0xFFE6, 0x2985: 0xFF5F, 0x2986: 0xFF60, 0xFF61: 0x3002, 0xFF65: 0x30FB,
                0xFF70: 0x30FC, 0xFF71: 0x30A2, 0xFF9E: 0x3099, 0xFF9F: 0x309A, 0xFFA0: 0x3164, 0xFFE8: 0x2502,
                0xFFE9: 0x2190, 0xFFEA: 0x2191, 0xFFEB: 0x2192, 0xFFEC: 0x2193, 0xFFED: 0x25A0, 0xFFEE: 0x25CB}
    expected.update({c: c - 0x21 + 0xFF01 for c in range(0x21, 0x7F)})
    hangul = [(0xFFA1, 0xFFBE, 0x3131), (0xFFC2, 0xFFC7, 0x314F), (0xFFCA, 0xFFCF, 0x3155), (0xFFD2, 0xFFD7, 0x315B),
              (0xFFDA, 0xFFDC, 0x3161)]
    for first, last, target in hangul:
        expected.update({c: c - first + target for c in range(first, last + 1)})
    for code, target in expected.items():
        if pairs.get(code) != target:
            fail("full-width form of U+%04X is %s, expected U+%04X" % (code, pairs.get(code), target))
    froms = set(pairs)
    allowed = set(expected) | set(range(0xFF61, 0xFFA0))
    if froms - allowed or len(pairs) != 226:
        fail("%d full-width pairs, unexpected: %s" % (len(pairs), sorted(hex(c) for c in froms - allowed)))
    return sorted(pairs.items()), unicodedata.unidata_version


def write_fullwidth():
    pairs, version = fullwidth_pairs()
    lines = ["// Generated by tools/gen_unicode.py from Python's unicodedata (Unicode %s); do not edit." % version,
             "// Included by VQStringTools.cpp only: each code unit with a full-width form, sorted, and that form.",
             "constexpr TFullWidthPair kFullWidthPairs[%d] = {" % len(pairs)]
    for i in range(0, len(pairs), 6):
        lines.append("    " + " ".join("{0x%04X, 0x%04X}," % p for p in pairs[i:i + 6]))
    lines.append("};")
    with open(FULLWIDTH_OUTPUT, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote " + os.path.relpath(FULLWIDTH_OUTPUT, ROOT))


def main():
    write_fullwidth()
    data = load_sources()
    categories, upper, lower, scripts = build_tables(data)
    check_blocks(data)

    stored = {
        "kUnicodePropsStored": (encode_bytes(categories), categories, False, "General categories"),
        "kUnicodeUpperStored": (encode_words(upper), upper, True, "Simple uppercase map"),
        "kUnicodeLowerStored": (encode_words(lower), lower, True, "Simple lowercase map"),
        "kUnicodeScriptsStored": (encode_bytes(scripts), scripts, False, "Scripts"),
    }
    parts = [
        "// Generated by tools/gen_unicode.py from %s; do not edit." % " and ".join(PACKAGES),
        "// Included by VQUnicode.cpp only: the run-length stored forms of the four tables and the block ranges.",
        "",
    ]
    for name, (form, table, words, comment) in stored.items():
        if decode(form, words) != table:
            fail("%s does not decode to its table" % name)
        parts += [c_bytes(name, form, comment), ""]
        print("%s: %d bytes" % (name, len(form)))

    parts.append("// Block ranges; entry 0 is the empty range that stands for no block.")
    parts.append("constexpr TUnicodeBlock kUnicodeBlocksData[%d] = {" % (len(BLOCKS) + 1))
    parts.append("    {0xFFFF, 0x0000},  // 0 (no block)")
    for number, (first, last, name) in enumerate(BLOCKS, 1):
        parts.append("    {0x%04X, 0x%04X},  // %d %s" % (first, last, number, name))
    parts.append("};")
    with open(OUTPUT, "w", newline="\n") as f:
        f.write("\n".join(parts) + "\n")
    print("wrote " + os.path.relpath(OUTPUT, ROOT))


if __name__ == "__main__":
    main()
