#!/usr/bin/env python3
"""Generates the 94 x 94 national character tables of the EUC formats and the Mac Korean supplement.

Writes into src/text/:
  VQEUCJISX0208.inc     JIS X 0208, rows 0xA1..0xFE (EUC-JP code set 1)
  VQEUCJISX0212.inc     JIS X 0212, rows 0xA2..0xED (EUC-JP code set 3, after 0x8F)
  VQEUCKSX1001.inc      KS X 1001, rows 0xA1..0xFD
  VQEUCGB2312.inc       GB 2312, rows 0xA1..0xA9 then 0xB0..0xF7
  VQEUCCNS11643.inc     CNS 11643 plane 1 (rows 0xA1..0xA6, 0xC2..0xFD), plane 2 (0xA1..0xF2) and the
                        third EUC-TW table (plane 3 layout, rows 0xA1..0xE7, BMP characters only)
  VQMacKoreanTable.inc  the Mac OS Korean symbol rows 0xA1..0xA9, second bytes 0x41..0xFE

Sources:
  - Python's euc_jp, euc_kr and gb2312 codecs, and cp932 for the NEC special row of JIS X 0208;
  - glibc's EUC-TW charmap (/usr/share/i18n/charmaps/EUC-TW.gz, Debian package "locales") for CNS 11643
    planes 1 and 2;
  - the Unihan database's kCNS1992 field (/usr/share/unicode/Unihan_OtherMappings.txt.bz2, Debian package
    "unicode-data") for the third EUC-TW table: that field holds exactly the 4,197 plane-3 characters of
    the table's layout, where the charmap also has later additions (CJK Extension A);
  - shared/data/mac-korean.txt (Apple's published Mac OS Korean mapping) for the supplement.

Every cell a source does not assign gets the table's filler (U+30FB, U+FFFD or U+003F). The deliberate
differences from the plain sources are applied here, one by one, and the counts and named cells are
checked before anything is written, so a change in a source stops the script instead of the build.

Run by hand from the repository root: python3 tools/gen_euc.py. The output is committed; the build does
not need these sources.
"""

import bz2
import gzip
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT_DIR = os.path.join(ROOT, "src", "text")
EUC_TW_CHARMAP = "/usr/share/i18n/charmaps/EUC-TW.gz"
UNIHAN_MAPPINGS = "/usr/share/unicode/Unihan_OtherMappings.txt.bz2"
# The published mapping lives in the project's shared data folder, beside the repository or one level up.
MAC_KOREAN_CANDIDATES = [os.environ.get("MAC_KOREAN_TXT", "")] + [
    os.path.join(ROOT, *[".."] * up, "shared", "data", "mac-korean.txt") for up in (1, 2)]

CELLS = range(0xA1, 0xFF)
PY = f"Python {sys.version_info.major}.{sys.version_info.minor}"


def fail(message):
    sys.exit("gen_euc.py: " + message)


def check(condition, message):
    if not condition:
        fail(message)


def codec_cell(codec, data):
    """The one character the codec decodes data to, or None."""
    try:
        text = data.decode(codec)
    except UnicodeDecodeError:
        return None
    return ord(text) if len(text) == 1 else None


def grid(rows, filler):
    return {row: [filler] * 94 for row in rows}


def fill_from_codec(table, codec, rows, prefix=b""):
    """Sets every cell of `rows` that the codec decodes (after `prefix`) to one character."""
    for row in rows:
        for cell in CELLS:
            v = codec_cell(codec, prefix + bytes([row, cell]))
            if v is not None:
                table[row][cell - 0xA1] = v


def count_assigned(table, filler):
    return sum(1 for row in table.values() for v in row if v != filler)


# ---- JIS X 0208 -------------------------------------------------------------------------------------------

def sjis_of_jis(row, cell):
    """Shift-JIS bytes of the EUC-JP pair (row, cell)."""
    r, c = row - 0xA0, cell - 0xA0  # 1-based JIS row and cell
    lead = (r + 1) // 2 + (0x80 if r <= 62 else 0xC0)
    if r % 2:
        trail = c + 0x3F + (1 if c >= 64 else 0)
    else:
        trail = c + 0x9E
    return bytes([lead, trail])


def jis_x0208():
    table = grid(range(0xA1, 0xFF), 0x30FB)
    fill_from_codec(table, "euc_jp", range(0xA1, 0xF5))
    check(count_assigned(table, 0x30FB) == 6879 - 1, "JIS X 0208: euc_jp no longer has 6,879 characters")
    check(table[0xA1][0xA6 - 0xA1] == 0x30FB, "JIS X 0208: 0xA1A6 is not U+30FB")
    check(all(v == 0x30FB for v in table[0xAD]), "JIS X 0208: euc_jp now fills row 0xAD")
    # Row 0xAD: the NEC special characters of code page 932's row 13 (lead byte 0x87), with 0xADE0 as
    # U+301E and without the nine symbols that row 0xA2 already holds.
    unassigned = {0xF0, 0xF1, 0xF2, 0xF5, 0xF6, 0xF7, 0xFA, 0xFB, 0xFC}
    for cell in CELLS:
        v = codec_cell("cp932", sjis_of_jis(0xAD, cell))
        if v is not None and cell not in unassigned:
            table[0xAD][cell - 0xA1] = v
    check(table[0xAD][0xE0 - 0xA1] == 0x301D, "JIS X 0208: cp932 0x8780 is not U+301D")
    table[0xAD][0xE0 - 0xA1] = 0x301E
    check(table[0xAD][0] == 0x2460 and table[0xAD][0xE2 - 0xA1] == 0x2116, "JIS X 0208: row 0xAD is not NEC's")
    # Rows 0xF5..0xFE, the user-defined area: U+E000..U+E3AB in cell order.
    for row in range(0xF5, 0xFF):
        table[row] = [0xE000 + (row - 0xF5) * 94 + i for i in range(94)]
    return table


def jis_x0212():
    table = grid(range(0xA2, 0xEE), 0xFFFD)
    fill_from_codec(table, "euc_jp", list(table), prefix=b"\x8f")
    check(count_assigned(table, 0xFFFD) == 6067, "JIS X 0212: euc_jp no longer has 6,067 characters")
    check(table[0xED][0] == 0x9EF8, "JIS X 0212: 0xEDA1 is not U+9EF8")
    return table


# ---- KS X 1001 and GB 2312 ---------------------------------------------------------------------------------

def ks_x1001():
    table = grid(range(0xA1, 0xFE), 0x003F)
    fill_from_codec(table, "euc_kr", list(table))
    check(count_assigned(table, 0x003F) == 8225, "KS X 1001: euc_kr no longer has 8,225 characters")
    for row in (0xAD, 0xAE, 0xAF, 0xC9):
        check(all(v == 0x003F for v in table[row]), f"KS X 1001: euc_kr now fills row 0x{row:02X}")
    check(table[0xA4][0xD4 - 0xA1] == 0x003F, "KS X 1001: euc_kr now decodes 0xA4D4 alone")
    table[0xA4][0xD4 - 0xA1] = 0x3164  # the Hangul filler, as a character of its own
    table[0xAD] = [0xF8E7] * 94
    table[0xAE] = [0xF8E8] * 94
    table[0xAF] = [0xF8E9] * 94
    table[0xC9] = [0x0000] * 94  # the first user-defined row
    check(table[0xB4][0xD3 - 0xA1] == 0xB2D2, "KS X 1001: 0xB4D3 is not U+B2D2")
    check(table[0xA2][0xE8 - 0xA1] == 0x003F, "KS X 1001: 0xA2E8 is assigned")
    return table


def gb2312():
    rows = list(range(0xA1, 0xAA)) + list(range(0xB0, 0xF8))
    table = grid(rows, 0x003F)
    fill_from_codec(table, "gb2312", rows)
    check(count_assigned(table, 0x003F) == 7445, "GB 2312: gb2312 no longer has 7,445 characters")
    check(table[0xA1][0xAC - 0xA1] == 0x2016, "GB 2312: 0xA1AC is not U+2016 in the codec")
    table[0xA1][0xAC - 0xA1] = 0x2225
    return table


# ---- CNS 11643 ---------------------------------------------------------------------------------------------

def cns11643():
    if not os.path.exists(EUC_TW_CHARMAP):
        fail(f"{EUC_TW_CHARMAP} is missing: apt-get install locales")
    if not os.path.exists(UNIHAN_MAPPINGS):
        fail(f"{UNIHAN_MAPPINGS} is missing: apt-get install unicode-data")
    plane1 = grid(list(range(0xA1, 0xA7)) + list(range(0xC2, 0xFE)), 0xFFFD)
    plane2 = grid(range(0xA1, 0xF3), 0xFFFD)
    third = grid(range(0xA1, 0xE8), 0xFFFD)
    pattern = re.compile(r"<U([0-9A-F]{4,6})>\s+((?:/x[0-9a-f]{2})+)")
    with gzip.open(EUC_TW_CHARMAP, "rt", encoding="latin-1") as f:
        for line in f:
            m = pattern.match(line)
            if not m:
                continue
            code = int(m.group(1), 16)
            data = bytes(int(x, 16) for x in m.group(2).split("/x")[1:])
            if len(data) == 2 and data[0] in plane1:
                plane1[data[0]][data[1] - 0xA1] = code
            elif len(data) == 4 and data[1] == 0xA2:
                plane2[data[2]][data[3] - 0xA1] = code
    check(count_assigned(plane1, 0xFFFD) == 5864, "CNS 11643: plane 1 no longer has 5,864 characters in its rows")
    check(count_assigned(plane2, 0xFFFD) == 7650, "CNS 11643: plane 2 no longer has 7,650 characters")
    with bz2.open(UNIHAN_MAPPINGS, "rt", encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 3 or fields[1] != "kCNS1992" or not fields[2].startswith("3-"):
                continue
            code = int(fields[0][2:], 16)
            row, cell = int(fields[2][2:4], 16) | 0x80, int(fields[2][4:6], 16) | 0x80
            if code <= 0xFFFF:
                check(row in third and cell in CELLS, f"CNS 11643: plane 3 cell {row:02X}{cell:02X} out of rows")
                third[row][cell - 0xA1] = code
    check(count_assigned(third, 0xFFFD) == 4197, "CNS 11643: the third table no longer has 4,197 characters")
    check(third[0xA1][:5] == [0x4E28, 0x4E36, 0x4E3F, 0x4E85, 0x4E05], "CNS 11643: the third table starts wrongly")
    return plane1, plane2, third


# ---- Mac Korean supplement ---------------------------------------------------------------------------------

def mac_korean(ksx):
    path = next((p for p in MAC_KOREAN_CANDIDATES if p and os.path.exists(p)), None)
    if path is None:
        fail("mac-korean.txt not found (set MAC_KOREAN_TXT)")
    table = {row: [0xFFFD] * 190 for row in range(0xA1, 0xAA)}
    with open(path, encoding="ascii") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            code, value = line.split()[:2]
            code = int(code, 16)
            if code <= 0xFF or not 0xA1 <= code >> 8 <= 0xA9:
                continue
            elements = [int(x, 16) for x in value.split("+")]
            # Apple writes its symbol variants as a base character followed by a transcoding hint
            # (U+F860..U+F87F) or a combining mark; the table keeps the base character. A sequence that
            # starts with a hint groups the characters after it: a group of two or three keeps its first
            # character ("(A)" gives "("), a group of four ("[10]") has no single base and gives U+FFFD.
            first = elements[0]
            if 0xF860 <= first <= 0xF87F:
                first = elements[1] if len(elements) <= 4 else 0xFFFD
            check(first <= 0xFFFF, f"Mac Korean: 0x{code:04X} is outside the BMP")
            table[code >> 8][(code & 0xFF) - 0x41] = first
    check(sum(row.count(0xFFFD) for row in table.values()) == 248, "Mac Korean: not 248 cells of U+FFFD")
    differing = sum(1 for row in table for cell in CELLS if table[row][cell - 0x41] != ksx[row][cell - 0xA1])
    check(differing == 106, f"Mac Korean: {differing} cells differ from KS X 1001, expected 106")
    named = {0xA1A9: 0x2013, 0xA1AA: 0x2014, 0xA1AB: 0x2016, 0xA1AD: 0x301C, 0xA1CB: 0x00A2, 0xA1CC: 0x00A3,
             0xA1CD: 0x00A5, 0xA1FE: 0x00AC, 0xA2A6: 0x02DC, 0xA2C1: 0x25C9, 0xA2FA: 0x00B6, 0xA3FE: 0x203E,
             0xA5DA: 0xFF01, 0xA141: 0x300C, 0xA157: 0x0028, 0xA161: 0x005B, 0xA16E: 0xF840, 0xA173: 0x00D7,
             0xA2EF: 0xFFFD}
    named.update({0xA2E6 + i: 0x0031 + i for i in range(9)})
    named.update({0xA6E5 + i: 0x2776 + i for i in range(10)})
    for code, value in named.items():
        check(table[code >> 8][(code & 0xFF) - 0x41] == value, f"Mac Korean: 0x{code:04X} is not U+{value:04X}")
    return table


# ---- output ------------------------------------------------------------------------------------------------

def emit_rows(lines, table, width, first_cell):
    for row in sorted(table):
        lines.append(f"    // row 0x{row:02X}, second bytes 0x{first_cell:02X}..0xFE")
        values = table[row]
        assert len(values) == width
        for base in range(0, width, 16):
            lines.append("    " + ",".join(f"0x{v:04X}" for v in values[base:base + 16]) + ",")


def write(name, source, arrays):
    """arrays: [(declaration name, table, width, first cell, comment)]."""
    lines = [f"// Generated by tools/gen_euc.py from {source}. Do not edit.", ""]
    for decl, table, width, first_cell, comment in arrays:
        lines.append(f"// {comment}")
        lines.append(f"constexpr std::array<uint16_t, {len(table) * width}> {decl} = {{")
        emit_rows(lines, table, width, first_cell)
        lines.append("};")
        lines.append("")
    path = os.path.join(OUT_DIR, name)
    with open(path, "w", encoding="ascii") as f:
        f.write("\n".join(lines))
    print(f"{path}: {', '.join(a[0] for a in arrays)}")


def main():
    jis0208 = jis_x0208()
    jis0212 = jis_x0212()
    ksx = ks_x1001()
    gb = gb2312()
    plane1, plane2, third = cns11643()
    mac = mac_korean(ksx)
    write("VQEUCJISX0208.inc", f"{PY}'s euc_jp and cp932 codecs", [
        ("JISX0208Table", jis0208, 94, 0xA1,
         "JIS X 0208, rows 0xA1..0xFE; row 0xAD NEC specials, rows 0xF5..0xFE private use; unassigned U+30FB")])
    write("VQEUCJISX0212.inc", f"{PY}'s euc_jp codec", [
        ("JISX0212Table", jis0212, 94, 0xA1, "JIS X 0212, rows 0xA2..0xED; unassigned U+FFFD")])
    write("VQEUCKSX1001.inc", f"{PY}'s euc_kr codec", [
        ("KSX1001Table", ksx, 94, 0xA1, "KS X 1001, rows 0xA1..0xFD; unassigned U+003F")])
    write("VQEUCGB2312.inc", f"{PY}'s gb2312 codec", [
        ("GB2312Table", gb, 94, 0xA1, "GB 2312, rows 0xA1..0xA9 (part 1) then 0xB0..0xF7 (part 2); unassigned U+003F")])
    write("VQEUCCNS11643.inc", "glibc's EUC-TW charmap (planes 1, 2) and Unihan's kCNS1992 (plane 3)", [
        ("CNS11643Plane1Table", plane1, 94, 0xA1,
         "CNS 11643 plane 1, rows 0xA1..0xA6 (part 1) then 0xC2..0xFD (part 2); unassigned U+FFFD"),
        ("CNS11643Plane2Table", plane2, 94, 0xA1, "CNS 11643 plane 2, rows 0xA1..0xF2; unassigned U+FFFD"),
        ("EUCTWThirdTable", third, 94, 0xA1,
         "CNS 11643 plane 3 layout, rows 0xA1..0xE7, BMP characters only; unassigned U+FFFD")])
    write("VQMacKoreanTable.inc", "mac-korean.txt (Apple's Mac OS Korean mapping)", [
        ("MacKoreanSupplementTable", mac, 190, 0x41,
         "Mac OS Korean symbol rows 0xA1..0xA9, second bytes 0x41..0xFE, base characters; unassigned U+FFFD")])


if __name__ == "__main__":
    main()
