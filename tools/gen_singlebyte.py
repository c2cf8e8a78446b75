#!/usr/bin/env python3
"""Generates the constant tables of the byte-per-character code pages and of VNI.

Run by hand from the repository root:  python3 tools/gen_singlebyte.py
Writes src/text/VQSingleByteTables.inc and src/text/VQVNITables.inc; the output is committed.

Sources: the published tables come from Python's codecs (cp125x, iso8859_x, the DOS and EBCDIC code pages,
koi8, kz1048, ptcp154, the mac_* codecs). Python marks the bytes that a published table leaves empty; the
script checks those against the lists below, so a Python whose tables are of another edition stops the run
instead of changing the output. The national and Mac tables that exist only as our own delta rows are
written out below in the "byte -> code point" notation and applied on top of their base.

The encoders are the inverse of the decode tables, with per-format rules (lowest byte wins, a few higher-byte
preferences, additional mappings, entries without a way back). The script computes each format's complete
encode map and emits it as a two-level table: for every high byte of the code unit, a page of 256 bytes;
pages are shared between formats. A 0 in a page means "no byte", except for U+0000, which every format
encodes as 0x00 (checked here).
"""

import codecs
import os
import re
import sys
import unicodedata

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT_TABLES = os.path.join(ROOT, "src", "text", "VQSingleByteTables.inc")
OUT_VNI = os.path.join(ROOT, "src", "text", "VQVNITables.inc")


def fail(msg):
    sys.exit("gen_singlebyte: " + msg)


def parse_byte_list(text):
    """'81, 8D-90, 9D' -> set of bytes; 'none' -> empty set."""
    result = set()
    if text == "none":
        return result
    for item in text.split(","):
        item = item.strip()
        if "-" in item:
            lo, hi = (int(x, 16) for x in item.split("-"))
            result.update(range(lo, hi + 1))
        else:
            result.add(int(item, 16))
    return result


ROW_RE = re.compile(r"0x([0-9A-F]{2})(?:-0x([0-9A-F]{2}))? → U\+([0-9A-F]{4})(?:-U\+([0-9A-F]{4}))?$")


def parse_rows(text):
    """'0x21-0x24 → U+2701-U+2704; 0x25 → U+260E' -> {byte: code point}. Ranges pair up one to one."""
    result = {}
    for item in text.split(";"):
        item = item.strip()
        if not item:
            continue
        m = ROW_RE.match(item)
        if not m:
            fail("bad row %r" % item)
        b0 = int(m.group(1), 16)
        b1 = int(m.group(2), 16) if m.group(2) else b0
        u0 = int(m.group(3), 16)
        u1 = int(m.group(4), 16) if m.group(4) else u0
        if b1 - b0 != u1 - u0 or b1 < b0:
            fail("range lengths differ in %r" % item)
        for i in range(b1 - b0 + 1):
            if b0 + i in result:
                fail("byte 0x%02X given twice" % (b0 + i))
            result[b0 + i] = u0 + i
    return result


def parse_grid(text):
    """Sixteen code points a line for bytes 0x80..0xFF, each line led by its high nibble pair ('80')."""
    result = {}
    lines = [l.split() for l in text.strip().splitlines()]
    if len(lines) != 8:
        fail("a grid needs 8 lines")
    for i, cells in enumerate(lines):
        if int(cells[0], 16) != 0x80 + 16 * i or len(cells) != 17:
            fail("bad grid line %r" % " ".join(cells))
        for j, cp in enumerate(cells[1:]):
            result[0x80 + 16 * i + j] = int(cp, 16)
    return result


def python_table(codec):
    """The published table as Python has it: a list of 256 code points, None where the byte is empty."""
    table = []
    for b in range(256):
        try:
            s = bytes([b]).decode(codec)
        except UnicodeDecodeError:
            table.append(None)
            continue
        if s == "\ufffe":
            table.append(None)
        elif len(s) != 1:
            fail("%s decodes 0x%02X to %d characters" % (codec, b, len(s)))
        else:
            table.append(ord(s))
    return table


# ---------------------------------------------------------------------------------------------------------------
# The published code pages taken from Python: format -> (label, codec, bytes the table leaves empty).
# An empty byte decodes to its own value and has no way back from the encoder.
PUBLISHED = {
    8: ("Windows 1250", "cp1250", "81, 83, 88, 90, 98"),
    9: ("Windows 1251", "cp1251", "98"),
    10: ("Windows 1252", "cp1252", "81, 8D, 8F, 90, 9D"),
    11: ("Windows 1253", "cp1253", "81, 88, 8A, 8C-90, 98, 9A, 9C-9F, AA, D2, FF"),
    12: ("Windows 1254", "cp1254", "81, 8D-90, 9D, 9E"),
    13: ("Windows 1255", "cp1255", "81, 8A, 8C-90, 9A, 9C-9F, CA, D9-DF, FB, FC, FF"),
    14: ("Windows 1256", "cp1256", "none"),
    15: ("Windows 1257", "cp1257", "81, 83, 88, 8A, 8C, 90, 98, 9A, 9C, 9F, A1, A5"),
    16: ("Windows 1258", "cp1258", "81, 8A, 8D-90, 9A, 9D, 9E"),
    17: ("Windows 874", "cp874", "81-84, 86-90, 98-9F, DB-DE, FC-FF"),
    19: ("ISO-8859-2", "iso8859_2", "none"),
    20: ("ISO-8859-3", "iso8859_3", "A5, AE, BE, C3, D0, E3, F0"),
    21: ("ISO-8859-4", "iso8859_4", "none"),
    22: ("ISO-8859-5", "iso8859_5", "none"),
    23: ("ISO-8859-6", "iso8859_6", "A1-A3, A5-AB, AE-BA, BC-BE, C0, DB-DF, F3-FF"),
    24: ("ISO-8859-7", "iso8859_7", "AE, D2, FF"),
    25: ("ISO-8859-8", "iso8859_8", "A1, BF-DE, FB, FC, FF"),
    26: ("ISO-8859-9", "iso8859_9", "none"),
    27: ("ISO-8859-10", "iso8859_10", "none"),
    28: ("ISO-8859-11", "iso8859_11", "DB-DE, FC-FF"),
    29: ("ISO-8859-13", "iso8859_13", "none"),
    30: ("ISO-8859-14", "iso8859_14", "none"),
    31: ("ISO-8859-15", "iso8859_15", "none"),
    32: ("ISO-8859-16", "iso8859_16", "none"),
    33: ("DOS 437", "cp437", "none"),
    34: ("DOS 737", "cp737", "none"),
    35: ("DOS 775", "cp775", "none"),
    36: ("DOS 850", "cp850", "none"),
    37: ("DOS 852", "cp852", "none"),
    38: ("DOS 855", "cp855", "none"),
    39: ("DOS 857", "cp857", "D5, E7, F2"),
    40: ("DOS 860", "cp860", "none"),
    41: ("DOS 861", "cp861", "none"),
    42: ("DOS 862", "cp862", "none"),
    43: ("DOS 863", "cp863", "none"),
    44: ("DOS 864", "cp864", "9B, 9C, 9F, A6, A7, FF"),
    45: ("DOS 865", "cp865", "none"),
    46: ("DOS 866", "cp866", "none"),
    47: ("DOS 869", "cp869", "80-85, 87, 93, 94"),
    48: ("KOI8-R", "koi8_r", "none"),
    49: ("KOI8-U", "koi8_u", "none"),
    50: ("EBCDIC 037", "cp037", "none"),
    51: ("EBCDIC 424", "cp424", "70, 72, 73, 75-77, 80, 8C-8E, 9A-9C, 9E, AA-AE, CB-CF, DB-DF, EB-EF, FB-FE"),
    52: ("EBCDIC 500", "cp500", "none"),
    53: ("EBCDIC 875", "cp875", "none"),
    55: ("EBCDIC 1026", "cp1026", "none"),
}

# Deltas on top of the published tables above: KOI8 0x95 is the bullet, not the bullet operator.
PUBLISHED_DELTAS = {
    48: "0x95 → U+2022",
    49: "0x95 → U+2022",
}

# The published tables that serve as the base of national or Mac tables, or are used as they stand.
BASES = {
    "cp1252": ("cp1252", "81, 8D, 8F, 90, 9D"),
    "cp437": ("cp437", "none"),
    "cp866": ("cp866", "none"),
    "kz1048": ("kz1048", "98"),
    "ptcp154": ("ptcp154", "none"),
    "iso8859_11": ("iso8859_11", "DB-DE, FC-FF"),
    "mac_arabic": ("mac_arabic", "none"),
    "mac_latin2": ("mac_latin2", "none"),
    "mac_croatian": ("mac_croatian", "none"),
    "mac_cyrillic": ("mac_cyrillic", "none"),
    "mac_farsi": ("mac_farsi", "none"),
    "mac_greek": ("mac_greek", "none"),
    "mac_iceland": ("mac_iceland", "none"),
    "mac_roman": ("mac_roman", "none"),
    "mac_romanian": ("mac_romanian", "none"),
    "mac_turkish": ("mac_turkish", "none"),
}

# Editions matter for some Mac tables; these bytes pin the one we follow.
BASE_EDITION_CHECKS = {
    "mac_roman": {0xDB: 0x20AC, 0xF0: 0xF8FF},
    "mac_iceland": {0xDB: 0x20AC},
    "mac_cyrillic": {0xA2: 0x0490, 0xB6: 0x0491, 0xFF: 0x20AC},
    "mac_greek": {0xFF: 0x00AD},
    "mac_romanian": {0xAF: 0x0218, 0xBF: 0x0219},
    "mac_turkish": {0xF5: 0xF8A0},
    "iso8859_11": {0xA0: 0x00A0},
    "cp864": {0x25: 0x066A},
}

# The formats of national and Mac code pages: format -> (label, base, width in bits).
# Base: "identity" (every byte its own value), "ascii" (7 bits) or a key of BASES.
FURTHER = {
    60: ("ISO-10585", "ascii", 7),
    61: ("ArmSCII-7", "ascii", 7),
    62: ("ArmSCII-8", "identity", 8),
    63: ("ArmSCII-8A", "identity", 8),
    64: ("GEOSTD8", "cp1252", 8),
    65: ("ISIRI 3342", "identity", 8),
    66: ("Kamenicky", "cp437", 8),
    67: ("KZ-1048", "kz1048", 8),
    68: ("Mazovia", "cp437", 8),
    69: ("MIK", "cp866", 8),
    70: ("PTCP154", "ptcp154", 8),
    71: ("TCVN", "identity", 8),
    72: ("VISCII", "identity", 8),
    73: ("VPS", "identity", 8),
    74: ("YUSCII Cyrillic", "ascii", 7),
    75: ("YUSCII Latin", "ascii", 7),
    170: ("Mac Arabic", "mac_arabic", 8),
    171: ("Mac Celtic", "mac_roman", 8),
    172: ("Mac Central Euro", "mac_latin2", 8),
    173: ("Mac Croatian", "mac_croatian", 8),
    174: ("Mac Cyrillic", "mac_cyrillic", 8),
    175: ("Mac Dingbats", "identity", 8),
    176: ("Mac Farsi", "mac_farsi", 8),
    177: ("Mac Gaelic", "mac_roman", 8),
    178: ("Mac Greek", "mac_greek", 8),
    179: ("Mac Hebrew", "mac_roman", 8),
    180: ("Mac Icelandic", "mac_iceland", 8),
    181: ("Mac Inuit", "mac_roman", 8),
    182: ("Mac Roman", "mac_roman", 8),
    183: ("Mac Romanian", "mac_romanian", 8),
    184: ("Mac Symbol", "identity", 8),
    185: ("Mac Thai", "iso8859_11", 8),
    186: ("Mac Turkish", "mac_turkish", 8),
}

# Rows that override the base, byte -> code point. The Armenian letter pairs of 61 to 63, and 62's copy of
# 61's punctuation, follow a rule and are added by further_rules below.
ROWS = {
    60: (
        "0x21-0x46 → U+0531-U+0556; 0x48 → U+055D; 0x49 → U+055A; 0x4A → U+058A; 0x4D → U+002C; "
        "0x4E-0x4F → U+055E-U+055F; 0x51-0x76 → U+0561-U+0586; 0x78 → U+2015; 0x79 → U+0029; "
        "0x7A → U+00BB; 0x7C → U+00B7; 0x7D-0x7E → U+055B-U+055C; 0x7F → U+00A0"
    ),
    61: (
        "0x21 → U+0530; 0x22 → U+0587; 0x23 → U+0589; 0x24 → U+0029; 0x25 → U+0028; 0x26 → U+00BB; "
        "0x27 → U+00AB; 0x28 → U+2015; 0x29 → U+00B7; 0x2A → U+055D; 0x2B → U+002C; 0x2C → U+2010; "
        "0x2D → U+058A; 0x2E → U+2026; 0x2F → U+055C; 0x30 → U+055B; 0x31 → U+055E; 0x7E → U+055A; "
        "0x7F → U+00A0"
    ),
    62: (
        "0x22 → U+2033; 0x26 → U+0587; 0xA1 → U+0530; 0xA2 → U+00A7; 0xFE → U+055A"
    ),
    63: (
        "0x22 → U+2033; 0x26 → U+0587; 0x27 → U+055B; 0x2D → U+2010; 0x2E → U+00B7; 0x3A → U+0589; "
        "0x5F → U+2015; 0x60 → U+055D; 0x7E → U+055C; 0xAE → U+00AB; 0xAF → U+00BB; 0xDC → U+0530; "
        "0xDD → U+058A; 0xDE → U+2026; 0xDF → U+055E; 0xFE → U+055A; 0xFF → U+00A0"
    ),
    64: (
        "0x81 → U+0081; 0x83 → U+0083; 0x88 → U+0088; 0x8A → U+008A; 0x8C-0x90 → U+008C-U+0090; "
        "0x98-0x9A → U+0098-U+009A; 0x9C-0x9F → U+009C-U+009F; 0xC0-0xC6 → U+10D0-U+10D6; 0xC7 → U+10F1; "
        "0xC8-0xCD → U+10D7-U+10DC; 0xCE → U+10F2; 0xCF-0xD4 → U+10DD-U+10E2; 0xD5 → U+10F3; "
        "0xD6-0xE1 → U+10E3-U+10EE; 0xE2 → U+10F4; 0xE3-0xE4 → U+10EF-U+10F0; 0xE5 → U+10F5; "
        "0xFD → U+2116"
    ),
    65: (
        "0xA0 → U+0020; 0xA1-0xA2 → U+200C-U+200D; 0xA3 → U+0021; 0xA5 → U+066A; 0xA6 → U+002E; "
        "0xA7 → U+066C; 0xA8 → U+0029; 0xA9 → U+0028; 0xAA → U+00D7; 0xAB → U+002B; 0xAC → U+060C; "
        "0xAD → U+002D; 0xAE → U+066B; 0xAF → U+002F; 0xB0-0xB9 → U+06F0-U+06F9; 0xBA → U+003A; "
        "0xBB → U+061B; 0xBC-0xBE → U+003C-U+003E; 0xBF → U+061F; 0xC0 → U+0622; 0xC1 → U+0627; "
        "0xC2 → U+0621; 0xC3 → U+0628; 0xC4 → U+067E; 0xC5-0xC7 → U+062A-U+062C; 0xC8 → U+0686; "
        "0xC9-0xCE → U+062D-U+0632; 0xCF → U+0698; 0xD0-0xD7 → U+0633-U+063A; 0xD8-0xD9 → U+0641-U+0642; "
        "0xDA → U+06A9; 0xDB → U+06AF; 0xDC-0xDE → U+0644-U+0646; 0xDF → U+0648; 0xE0 → U+0647; "
        "0xE1 → U+06CC; 0xE2 → U+005D; 0xE3 → U+005B; 0xE4 → U+007D; 0xE5 → U+007B; 0xE6 → U+00AB; "
        "0xE7 → U+00BB; 0xE8 → U+002A; 0xE9 → U+0640; 0xEA → U+007C; 0xEB → U+005C; 0xF0 → U+064E; "
        "0xF1 → U+0650; 0xF2 → U+064F; 0xF3 → U+064B; 0xF4 → U+064D; 0xF5 → U+064C; "
        "0xF6-0xF7 → U+0651-U+0652; 0xF8-0xFB → U+0623-U+0626; 0xFC → U+0629; 0xFD → U+0643; "
        "0xFE → U+064A"
    ),
    66: (
        "0x80 → U+010C; 0x83 → U+010F; 0x85 → U+010E; 0x86 → U+0164; 0x87 → U+010D; 0x88 → U+011B; "
        "0x89 → U+011A; 0x8A → U+0139; 0x8B → U+00CD; 0x8C → U+013E; 0x8D → U+013A; 0x8F → U+00C1; "
        "0x91 → U+017E; 0x92 → U+017D; 0x95 → U+00D3; 0x96 → U+016F; 0x97 → U+00DA; 0x98 → U+00FD; "
        "0x9B → U+0160; 0x9C → U+013D; 0x9D → U+00DD; 0x9E → U+0158; 0x9F → U+0165; 0xA4 → U+0148; "
        "0xA5 → U+0147; 0xA6 → U+016E; 0xA7 → U+00D4; 0xA8 → U+0161; 0xA9 → U+0159; 0xAA → U+0155; "
        "0xAB → U+0154; 0xAD → U+00A7"
    ),
    68: (
        "0x86 → U+0105; 0x8D → U+0107; 0x8F → U+0104; 0x90-0x91 → U+0118-U+0119; 0x92 → U+0142; "
        "0x95 → U+0106; 0x98 → U+015A; 0x9C → U+0141; 0x9E → U+015B; 0xA0 → U+0179; 0xA1 → U+017B; "
        "0xA3 → U+00D3; 0xA4 → U+0144; 0xA5 → U+0143; 0xA6 → U+017A; 0xA7 → U+017C"
    ),
    69: (
        "0xB0-0xBF → U+0440-U+044F; 0xC6 → U+2563; 0xC7 → U+2551; 0xCF → U+2510; "
        "0xD0-0xD2 → U+2591-U+2593; 0xD3 → U+2502; 0xD4 → U+2524; 0xD5 → U+2116; 0xD6 → U+00A7; "
        "0xD7 → U+2557; 0xD8 → U+255D; 0xE0 → U+03B1; 0xE1 → U+00DF; 0xE2 → U+0393; 0xE3 → U+03C0; "
        "0xE4 → U+03A3; 0xE5 → U+03C3; 0xE6 → U+00B5; 0xE7 → U+03C4; 0xE8 → U+03A6; 0xE9 → U+0398; "
        "0xEA → U+03A9; 0xEB → U+03B4; 0xEC → U+221E; 0xED → U+03C6; 0xEE → U+03B5; 0xEF → U+2229; "
        "0xF0 → U+2261; 0xF1 → U+00B1; 0xF2 → U+2265; 0xF3 → U+2264; 0xF4-0xF5 → U+2320-U+2321; "
        "0xF6 → U+00F7; 0xF7 → U+2248; 0xFC → U+207F; 0xFD → U+00B2"
    ),
    71: (
        "0x01 → U+00DA; 0x02 → U+1EE4; 0x04 → U+1EEA; 0x05 → U+1EEC; 0x06 → U+1EEE; 0x11 → U+1EE8; "
        "0x12 → U+1EF0; 0x13 → U+1EF2; 0x14 → U+1EF6; 0x15 → U+1EF8; 0x16 → U+00DD; 0x17 → U+1EF4"
    ),
    72: (
        "0x02 → U+1EB2; 0x05 → U+1EB4; 0x06 → U+1EAA; 0x14 → U+1EF6; 0x19 → U+1EF8; 0x1E → U+1EF4"
    ),
    73: (
        "0x02 → U+1EA0; 0x03 → U+1EAC; 0x04 → U+1EB6; 0x05 → U+1EB8; 0x06 → U+1EC6; 0x10 → U+1ECA; "
        "0x11 → U+1ECC; 0x12 → U+1ED8; 0x13 → U+1EE2; 0x14 → U+1EE4; 0x15 → U+1EF0; 0x19 → U+1EF4; "
        "0x1C → U+1EAA; 0x1D → U+1EEE"
    ),
    74: (
        "0x40 → U+0416; 0x41-0x42 → U+0410-U+0411; 0x43 → U+0426; 0x44-0x45 → U+0414-U+0415; "
        "0x46 → U+0424; 0x47 → U+0413; 0x48 → U+0425; 0x49 → U+0418; 0x4A → U+0408; "
        "0x4B-0x50 → U+041A-U+041F; 0x51 → U+0409; 0x52-0x55 → U+0420-U+0423; 0x56 → U+0412; "
        "0x57 → U+040A; 0x58 → U+040F; 0x59 → U+0405; 0x5A → U+0417; 0x5B → U+0428; 0x5C → U+0402; "
        "0x5D → U+040B; 0x5E → U+0427; 0x60 → U+0436; 0x61-0x62 → U+0430-U+0431; 0x63 → U+0446; "
        "0x64-0x65 → U+0434-U+0435; 0x66 → U+0444; 0x67 → U+0433; 0x68 → U+0445; 0x69 → U+0438; "
        "0x6A → U+0458; 0x6B-0x70 → U+043A-U+043F; 0x71 → U+0459; 0x72-0x75 → U+0440-U+0443; "
        "0x76 → U+0432; 0x77 → U+045A; 0x78 → U+045F; 0x79 → U+0455; 0x7A → U+0437; 0x7B → U+0448; "
        "0x7C → U+0452; 0x7D → U+045B; 0x7E → U+0447"
    ),
    75: (
        "0x40 → U+017D; 0x5B → U+0160; 0x5C → U+0110; 0x5D → U+0106; 0x5E → U+010C; 0x60 → U+017E; "
        "0x7B → U+0161; 0x7C → U+0111; 0x7D → U+0107; 0x7E → U+010D"
    ),
    171: (
        "0xDE-0xDF → U+0176-U+0177; 0xE2-0xE3 → U+1EF2-U+1EF3; 0xF0 → U+2663; 0xF6 → U+00DD; "
        "0xF7 → U+00FD; 0xF8-0xF9 → U+0174-U+0175; 0xFA-0xFB → U+1E84-U+1E85; 0xFC-0xFF → U+1E80-U+1E83"
    ),
    175: (
        "0x21-0x24 → U+2701-U+2704; 0x25 → U+260E; 0x26-0x29 → U+2706-U+2709; 0x2A → U+261B; "
        "0x2B → U+261E; 0x2C-0x47 → U+270C-U+2727; 0x48 → U+2605; 0x49-0x6B → U+2729-U+274B; "
        "0x6C → U+25CF; 0x6D → U+274D; 0x6E → U+25A0; 0x6F-0x72 → U+274F-U+2752; 0x73 → U+25B2; "
        "0x74 → U+25BC; 0x75 → U+25C6; 0x76 → U+2756; 0x77 → U+25D7; 0x78-0x7E → U+2758-U+275E; "
        "0x80-0x8D → U+2768-U+2775; 0xA1-0xA7 → U+2761-U+2767; 0xA8 → U+2663; 0xA9 → U+2666; "
        "0xAA → U+2665; 0xAB → U+2660; 0xAC-0xB5 → U+2460-U+2469; 0xB6-0xD4 → U+2776-U+2794; "
        "0xD5 → U+2192; 0xD6-0xD7 → U+2194-U+2195; 0xD8-0xEF → U+2798-U+27AF; 0xF1-0xFE → U+27B1-U+27BE"
    ),
    177: (
        "0xB0 → U+1E02; 0xB4 → U+1E03; 0xB5-0xB6 → U+010A-U+010B; 0xB7-0xB8 → U+1E0A-U+1E0B; "
        "0xB9-0xBA → U+1E1E-U+1E1F; 0xBB-0xBC → U+0120-U+0121; 0xBD → U+1E40; 0xC0 → U+1E41; "
        "0xC1-0xC2 → U+1E56-U+1E57; 0xC3 → U+027C; 0xC5 → U+017F; 0xC6 → U+1E60; 0xD6 → U+1E61; "
        "0xD7 → U+1E9B; 0xDA → U+1E6A; 0xDE-0xDF → U+0176-U+0177; 0xE0 → U+1E6B; "
        "0xE2-0xE3 → U+1EF2-U+1EF3; 0xE4 → U+204A; 0xF0 → U+2663; 0xF6 → U+00DD; 0xF7 → U+00FD; "
        "0xF8-0xF9 → U+0174-U+0175; 0xFA-0xFB → U+1E84-U+1E85; 0xFC-0xFF → U+1E80-U+1E83"
    ),
    179: (
        "0x81 → U+05F2; 0xA0-0xA5 → U+0020-U+0025; 0xA6 → U+20AA; 0xA7 → U+0027; 0xA8 → U+0029; "
        "0xA9 → U+0028; 0xAA-0xBF → U+002A-U+003F; 0xC0 → U+F86A; 0xC1 → U+201E; "
        "0xC2-0xC5 → U+F89B-U+F89E; 0xC6 → U+05BC; 0xC7 → U+FB4B; 0xC8 → U+FB35; 0xCB → U+05B8; "
        "0xCC → U+05B7; 0xCD-0xCE → U+05B5-U+05B6; 0xCF → U+05B4; 0xD6-0xD7 → U+FB2A-U+FB2B; "
        "0xD8 → U+05BF; 0xD9 → U+05B0; 0xDA → U+05B2; 0xDB → U+05B1; 0xDC → U+05BB; 0xDD → U+05B9; "
        "0xDE → U+05B8; 0xDF → U+05B3; 0xE0-0xFA → U+05D0-U+05EA; 0xFB → U+007D; 0xFC → U+005D; "
        "0xFD → U+007B; 0xFE → U+005B; 0xFF → U+007C"
    ),
    181: (
        "0x80-0x83 → U+1403-U+1406; 0x84-0x85 → U+140A-U+140B; 0x86-0x89 → U+1431-U+1434; "
        "0x8A-0x8B → U+1438-U+1439; 0x8C → U+1449; 0x8D-0x90 → U+144E-U+1451; 0x91-0x92 → U+1455-U+1456; "
        "0x93 → U+1466; 0x94-0x97 → U+146D-U+1470; 0x98-0x99 → U+1472-U+1473; 0x9A → U+1483; "
        "0x9B-0x9E → U+148B-U+148E; 0x9F-0xA0 → U+1490-U+1491; 0xA2 → U+14A1; 0xA3-0xA4 → U+14A5-U+14A6; "
        "0xA7 → U+14A7; 0xAB → U+14A8; 0xAC-0xAD → U+14AA-U+14AB; 0xAE → U+14BB; "
        "0xAF-0xB2 → U+14C2-U+14C5; 0xB3-0xB4 → U+14C7-U+14C8; 0xB5 → U+14D0; 0xB6-0xB9 → U+14EF-U+14F2; "
        "0xBA-0xBB → U+14F4-U+14F5; 0xBC → U+1505; 0xBD-0xC0 → U+14D5-U+14D8; 0xC1-0xC2 → U+14DA-U+14DB; "
        "0xC3 → U+14EA; 0xC4-0xC7 → U+1528-U+152B; 0xC8 → U+152D; 0xCB → U+152E; 0xCC → U+153E; "
        "0xCD-0xCF → U+1555-U+1557; 0xD6-0xD8 → U+1558-U+155A; 0xD9 → U+155D; 0xDA-0xDD → U+1546-U+1549; "
        "0xDE-0xDF → U+154B-U+154C; 0xE0 → U+1550; 0xE1-0xE7 → U+157F-U+1585; 0xE8-0xEE → U+158F-U+1595; "
        "0xEF-0xF4 → U+1671-U+1676; 0xF5 → U+1596; 0xF6-0xFC → U+15A0-U+15A6; 0xFD → U+157C; "
        "0xFE-0xFF → U+0141-U+0142"
    ),
    184: (
        "0x22 → U+2200; 0x24 → U+2203; 0x27 → U+220D; 0x2A → U+2217; 0x2D → U+2212; 0x40 → U+2245; "
        "0x41-0x42 → U+0391-U+0392; 0x43 → U+03A7; 0x44-0x45 → U+0394-U+0395; 0x46 → U+03A6; "
        "0x47 → U+0393; 0x48 → U+0397; 0x49 → U+0399; 0x4A → U+03D1; 0x4B-0x4E → U+039A-U+039D; "
        "0x4F-0x50 → U+039F-U+03A0; 0x51 → U+0398; 0x52 → U+03A1; 0x53-0x55 → U+03A3-U+03A5; "
        "0x56 → U+03C2; 0x57 → U+03A9; 0x58 → U+039E; 0x59 → U+03A8; 0x5A → U+0396; 0x5C → U+2234; "
        "0x5E → U+22A5; 0x60 → U+F8E5; 0x61-0x62 → U+03B1-U+03B2; 0x63 → U+03C7; "
        "0x64-0x65 → U+03B4-U+03B5; 0x66 → U+03C6; 0x67 → U+03B3; 0x68 → U+03B7; 0x69 → U+03B9; "
        "0x6A → U+03D5; 0x6B-0x6E → U+03BA-U+03BD; 0x6F-0x70 → U+03BF-U+03C0; 0x71 → U+03B8; "
        "0x72 → U+03C1; 0x73-0x75 → U+03C3-U+03C5; 0x76 → U+03D6; 0x77 → U+03C9; 0x78 → U+03BE; "
        "0x79 → U+03C8; 0x7A → U+03B6; 0x7E → U+223C; 0xA0 → U+20AC; 0xA1 → U+03D2; 0xA2 → U+2032; "
        "0xA3 → U+2264; 0xA4 → U+2044; 0xA5 → U+221E; 0xA6 → U+0192; 0xA7 → U+2663; 0xA8 → U+2666; "
        "0xA9 → U+2665; 0xAA → U+2660; 0xAB → U+2194; 0xAC-0xAF → U+2190-U+2193; 0xB2 → U+2033; "
        "0xB3 → U+2265; 0xB4 → U+00D7; 0xB5 → U+221D; 0xB6 → U+2202; 0xB7 → U+2022; 0xB8 → U+00F7; "
        "0xB9-0xBA → U+2260-U+2261; 0xBB → U+2248; 0xBC → U+2026; 0xBD → U+23D0; 0xBE → U+23AF; "
        "0xBF → U+21B5; 0xC0 → U+2135; 0xC1 → U+2111; 0xC2 → U+211C; 0xC3 → U+2118; 0xC4 → U+2297; "
        "0xC5 → U+2295; 0xC6 → U+2205; 0xC7-0xC8 → U+2229-U+222A; 0xC9 → U+2283; 0xCA → U+2287; "
        "0xCB → U+2284; 0xCC → U+2282; 0xCD → U+2286; 0xCE-0xCF → U+2208-U+2209; 0xD0 → U+2220; "
        "0xD1 → U+2207; 0xD2 → U+00AE; 0xD3 → U+00A9; 0xD4 → U+2122; 0xD5 → U+220F; 0xD6 → U+221A; "
        "0xD7 → U+22C5; 0xD8 → U+00AC; 0xD9-0xDA → U+2227-U+2228; 0xDB → U+21D4; "
        "0xDC-0xDF → U+21D0-U+21D3; 0xE0 → U+25CA; 0xE1 → U+3008; 0xE2 → U+00AE; 0xE3 → U+00A9; "
        "0xE4 → U+2122; 0xE5 → U+2211; 0xE6-0xE8 → U+239B-U+239D; 0xE9-0xEB → U+23A1-U+23A3; "
        "0xEC-0xEF → U+23A7-U+23AA; 0xF0 → U+F8FF; 0xF1 → U+3009; 0xF2 → U+222B; 0xF3 → U+2320; "
        "0xF4 → U+23AE; 0xF5 → U+2321; 0xF6-0xF8 → U+239E-U+23A0; 0xF9-0xFB → U+23A4-U+23A6; "
        "0xFC-0xFE → U+23AB-U+23AD"
    ),
    185: (
        "0x80 → U+00AB; 0x81 → U+00BB; 0x82 → U+2026; 0x83-0x87 → U+0E48-U+0E4C; "
        "0x88-0x8C → U+0E48-U+0E4C; 0x8D-0x8E → U+201C-U+201D; 0x8F → U+0E4D; 0x91 → U+2022; "
        "0x92 → U+0E31; 0x93 → U+0E47; 0x94-0x97 → U+0E34-U+0E37; 0x98-0x9C → U+0E48-U+0E4C; "
        "0x9D-0x9E → U+2018-U+2019; 0xDB → U+2060; 0xDC → U+200B; 0xDD-0xDE → U+2013-U+2014; "
        "0xEE → U+2122; 0xFA → U+00AE; 0xFB → U+00A9; 0xFC-0xFF → U+00FC-U+00FF"
    ),
    67: "0x98 → U+0098",
}

# Upper halves written out sixteen code points a line (bytes 0x80..0xFF).
GRIDS = {
    71: """
        80 00C0 1EA2 00C3 00C1 1EA0 1EB6 1EAC 00C8 1EBA 1EBC 00C9 1EB8 1EC6 00CC 1EC8 0128
        90 00CD 1ECA 00D2 1ECE 00D5 00D3 1ECC 1ED8 1EDC 1EDE 1EE0 1EDA 1EE2 00D9 1EE6 0168
        A0 00A0 0102 00C2 00CA 00D4 01A0 01AF 0110 0103 00E2 00EA 00F4 01A1 01B0 0111 1EB0
        B0 0300 0309 0303 0301 0323 00E0 1EA3 00E3 00E1 1EA1 1EB2 1EB1 1EB3 1EB5 1EAF 1EB4
        C0 1EAE 1EA6 1EA8 1EAA 1EA4 1EC0 1EB7 1EA7 1EA9 1EAB 1EA5 1EAD 00E8 1EC2 1EBB 1EBD
        D0 00E9 1EB9 1EC1 1EC3 1EC5 1EBF 1EC7 00EC 1EC9 1EC4 1EBE 1ED2 0129 00ED 1ECB 00F2
        E0 1ED4 1ECF 00F5 00F3 1ECD 1ED3 1ED5 1ED7 1ED1 1ED9 1EDD 1EDF 1EE1 1EDB 1EE3 00F9
        F0 1ED6 1EE7 0169 00FA 1EE5 1EEB 1EED 1EEF 1EE9 1EF1 1EF3 1EF7 1EF9 00FD 1EF5 1ED0
    """,
    72: """
        80 1EA0 1EAE 1EB0 1EB6 1EA4 1EA6 1EA8 1EAC 1EBC 1EB8 1EBE 1EC0 1EC2 1EC4 1EC6 1ED0
        90 1ED2 1ED4 1ED6 1ED8 1EE2 1EDA 1EDC 1EDE 1ECA 1ECE 1ECC 1EC8 1EE6 0168 1EE4 1EF2
        A0 00D5 1EAF 1EB1 1EB7 1EA5 1EA7 1EA9 1EAD 1EBD 1EB9 1EBF 1EC1 1EC3 1EC5 1EC7 1ED1
        B0 1ED3 1ED5 1ED7 1EE0 01A0 1ED9 1EDD 1EDF 1ECB 1EF0 1EE8 1EEA 1EEC 01A1 1EDB 01AF
        C0 00C0 00C1 00C2 00C3 1EA2 0102 1EB3 1EB5 00C8 00C9 00CA 1EBA 00CC 00CD 0128 1EF3
        D0 0110 1EE9 00D2 00D3 00D4 1EA1 1EF7 1EEB 1EED 00D9 00DA 1EF9 1EF5 00DD 1EE1 01B0
        E0 00E0 00E1 00E2 00E3 1EA3 0103 1EEF 1EAB 00E8 00E9 00EA 1EBB 00EC 00ED 0129 1EC9
        F0 0111 1EF1 00F2 00F3 00F4 00F5 1ECF 1ECD 1EE5 00F9 00FA 0169 1EE7 00FD 1EE3 1EEE
    """,
    73: """
        80 00C0 1EA2 00C3 1EA4 1EA6 1EA8 1ECD 1ED7 0102 1EBF 1EC1 1EC3 1EC7 1EAE 1EB0 1EB2
        90 1EBE 0091 0092 1EC0 1EC2 1EC4 1ED0 1ED2 1ED4 1ED6 00FD 1EF7 1EF5 1EDA 1EDC 1EDE
        A0 00A0 1EAF 1EB1 1EB3 1EB5 1EB7 1EE0 1EDB 00D9 1EDD 1EDF 1EE1 0168 1EE8 1EE3 1EEA
        B0 1ED5 1EEC 1EF2 1EF8 00CD 00CC 1ED9 1EC8 0128 00D3 1EED 1EEF 00D2 1ECE 00D5 1EF1
        C0 1EA7 00C1 00C2 1EA5 1EA9 1EAB 1EAD 0111 1EBB 00C9 00CA 1EB9 1EC9 1EC5 1ECB 1EF9
        D0 01AF 1EE6 1ED3 1ED1 00D4 1ECF 01A1 00C8 1EEB 1EE9 00DA 0169 01B0 00DD 1EBA 00DF
        E0 00E0 00E1 00E2 00E3 1EA3 1EA1 0103 00E7 00E8 00E9 00EA 1EBD 00EC 00ED 00EE 0129
        F0 1EB4 0110 00F2 00F3 00F4 00F5 00F6 01A0 1EE5 00F9 00FA 1EE7 00FC 1EF6 1EBC 1EF3
    """,
}


def armenian_pairs(first_byte, first_capital, first_small, count):
    """Armenian letters in pairs, capital then small: first_byte + 2k and first_byte + 2k + 1, k < count."""
    rows = {}
    for k in range(count):
        rows[first_byte + 2 * k] = first_capital + k
        rows[first_byte + 2 * k + 1] = first_small + k
    return rows


def further_rules(f):
    """The rows of a further format that are given by a rule rather than listed."""
    if f == 61:
        return armenian_pairs(0x32, 0x0531, 0x0561, 38)
    if f == 62:
        # 0xA3..0xB1 repeat ArmSCII-7's 0x23..0x31 one half up.
        seven = parse_rows(ROWS[61])
        rows = {b + 0x80: seven[b] for b in range(0x23, 0x32)}
        rows.update(armenian_pairs(0xB2, 0x0531, 0x0561, 38))
        return rows
    if f == 63:
        rows = armenian_pairs(0x80, 0x0531, 0x0561, 23)
        rows.update(armenian_pairs(0xE0, 0x0548, 0x0578, 15))
        return rows
    return {}


# ---------------------------------------------------------------------------------------------------------------
# Encoder rules beyond "the lowest byte that decodes to the code unit".

# Where several bytes decode to a code unit and the higher one is written.
PREFER = {
    63: {0x00B7: 0xB7},
    185: {0x0E31: 0xD1, 0x0E34: 0xD4, 0x0E35: 0xD5, 0x0E36: 0xD6, 0x0E37: 0xD7, 0x0E47: 0xE7, 0x0E48: 0xE8,
          0x0E49: 0xE9, 0x0E4A: 0xEA, 0x0E4B: 0xEB, 0x0E4C: 0xEC, 0x0E4D: 0xED},
}

# Code units that get a byte although no byte decodes to them.
_GREEK_LOOKALIKES = {0x03B2: 0xE1, 0x03BC: 0xE6, 0x2126: 0xEA, 0x2208: 0xEE, 0x2211: 0xE4}
_COMMA_BELOW = {0x0218: 0xAA, 0x0219: 0xBA, 0x021A: 0xDE, 0x021B: 0xFE}
_CEDILLA = {0x015E: 0xAA, 0x015F: 0xBA, 0x0162: 0xDE, 0x0163: 0xFE}
EXTRA = {
    8: _COMMA_BELOW,
    19: _COMMA_BELOW,
    32: _CEDILLA,
    23: {u: u for u in list(range(0xA1, 0xA4)) + list(range(0xA5, 0xAC))},
    25: {0x00A1: 0xA1},
    47: {u: u for u in range(0x80, 0x86)},
    66: _GREEK_LOOKALIKES,
    68: _GREEK_LOOKALIKES,
    69: _GREEK_LOOKALIKES,
    170: {0x066B: 0x2E, 0x066C: 0x2C},
    176: {0x066B: 0x2E, 0x066C: 0x2C},
}

# Table entries that decoding yields but the encoder treats as unmappable.
NO_WAY_BACK = {
    60: {0x0029, 0x00BB},
    61: {0x0587},
    62: {0x2033, 0x0587},
    63: {0x2033, 0x0587, 0x055B, 0x2010, 0x0589, 0x2015, 0x055D, 0x055C},
}


# ---------------------------------------------------------------------------------------------------------------
# Building the decode tables.

def checked_python_table(codec, empty_list):
    table = python_table(codec)
    empty = {b for b in range(256) if table[b] is None}
    expected = parse_byte_list(empty_list)
    if empty != expected:
        fail("%s: empty bytes %s, expected %s" % (codec, sorted(map(hex, empty)), sorted(map(hex, expected))))
    for b, cp in BASE_EDITION_CHECKS.get(codec, {}).items():
        if table[b] != cp:
            fail("%s: 0x%02X is U+%04X, expected U+%04X (another edition?)" % (codec, b, table[b] or 0, cp))
    return table


def build_tables():
    """Returns {format: (label, decode table of 256, set of empty bytes, width)} for every table format."""
    tables = {}
    for f, (label, codec, empty_list) in PUBLISHED.items():
        table = checked_python_table(codec, empty_list)
        empty = {b for b in range(256) if table[b] is None}
        for b, cp in parse_rows(PUBLISHED_DELTAS.get(f, "")).items():
            table[b] = cp
        table = [b if cp is None else cp for b, cp in enumerate(table)]
        tables[f] = (label, table, empty, 8)
    tables[18] = ("ISO-8859-1", list(range(256)), set(), 8)
    tables[99] = ("ASCII", [b & 0x7F for b in range(256)], set(), 7)

    for f, (label, base, width) in FURTHER.items():
        if base in ("identity", "ascii"):
            table = list(range(256))
        else:
            table = checked_python_table(*BASES[base])
        rows = parse_rows(ROWS.get(f, ""))
        for b, cp in further_rules(f).items():
            if b in rows and rows[b] != cp:
                fail("format %d: byte 0x%02X given twice" % (f, b))
            rows[b] = cp
        if f in GRIDS:
            for b, cp in parse_grid(GRIDS[f]).items():
                if b in rows:
                    fail("format %d: byte 0x%02X given twice" % (f, b))
                rows[b] = cp
        for b, cp in rows.items():
            if width == 7 and b > 0x7F:
                fail("format %d: 7-bit table with byte 0x%02X" % (f, b))
            table[b] = cp
        if width == 7:
            table = [table[b & 0x7F] for b in range(256)]
        missing = [b for b in range(256) if table[b] is None]
        if missing:
            fail("format %d: bytes without a character: %s" % (f, " ".join("%02X" % b for b in missing)))
        tables[f] = (label, table, set(), width)

    for f, (label, table, empty, width) in tables.items():
        if table[0] != 0:
            fail("format %d: byte 0 must decode to U+0000" % f)
        for b, cp in enumerate(table):
            if not 0 <= cp <= 0xFFFF or 0xD800 <= cp <= 0xDFFF or cp in (0xFFFD, 0xFFFE, 0xFFFF):
                fail("format %d: byte 0x%02X decodes to U+%04X" % (f, b, cp))
    return tables


def build_encode_map(f, table, empty, width):
    """{code unit: byte} for one format, by the encoder rules."""
    candidates = {}
    for b in range(128 if width == 7 else 256):
        if b in empty:
            continue
        candidates.setdefault(table[b], []).append(b)
    enc = {u: min(bs) for u, bs in candidates.items()}
    for u, b in PREFER.get(f, {}).items():
        if b not in candidates.get(u, []) or len(candidates[u]) < 2:
            fail("format %d: preference U+%04X -> 0x%02X does not choose between bytes" % (f, u, b))
        enc[u] = b
    for u in NO_WAY_BACK.get(f, ()):
        if u not in enc:
            fail("format %d: U+%04X has no byte to take away" % (f, u))
        del enc[u]
    for u, b in EXTRA.get(f, {}).items():
        if u in enc:
            fail("format %d: additional mapping for U+%04X, which has a byte already" % (f, u))
        enc[u] = b
    if enc.get(0) != 0:
        fail("format %d: U+0000 must encode as 0x00" % f)
    return enc


# ---------------------------------------------------------------------------------------------------------------
# VNI: a letter byte followed by a mark byte stands for one precomposed letter.

VNI_SINGLE_LETTERS = {
    0xC6: 0x1EC8, 0xCE: 0x1EF4, 0xD1: 0x0110, 0xD2: 0x1ECA, 0xD3: 0x0128, 0xD4: 0x01A0, 0xD6: 0x01AF,
    0xE6: 0x1EC9, 0xEE: 0x1EF5, 0xF1: 0x0111, 0xF2: 0x1ECB, 0xF3: 0x0129, 0xF4: 0x01A1, 0xF6: 0x01B0,
}

# The bytes that VNI cannot express: their Latin-1 characters are taken by letters of VNI's own.
VNI_NO_BYTE = [0xC6, 0xCE, 0xD1, 0xD6, 0xE6, 0xEE, 0xF1, 0xF6, 0xF7, 0xF8, 0xFB, 0xFC, 0xFE, 0xFF]

_CIRCUMFLEX, _BREVE, _GRAVE, _ACUTE, _TILDE, _DOT, _HOOK = "\u0302", "\u0306", "\u0300", "\u0301", "\u0303", \
    "\u0323", "\u0309"

# Capital mark bytes and their combining marks; the small-letter mark byte is the same plus 0x20.
VNI_MARKS = {
    0xC0: _CIRCUMFLEX + _GRAVE, 0xC1: _CIRCUMFLEX + _ACUTE, 0xC2: _CIRCUMFLEX, 0xC3: _CIRCUMFLEX + _TILDE,
    0xC4: _CIRCUMFLEX + _DOT, 0xC5: _CIRCUMFLEX + _HOOK, 0xC8: _BREVE + _GRAVE, 0xC9: _BREVE + _ACUTE,
    0xCA: _BREVE, 0xCB: _BREVE + _DOT, 0xCF: _DOT, 0xD5: _TILDE, 0xD8: _GRAVE, 0xD9: _ACUTE,
    0xDA: _BREVE + _HOOK, 0xDB: _HOOK, 0xDC: _BREVE + _TILDE,
}
_CIRCUMFLEX_MARKS = [0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5]
_TONES = [0xCF, 0xD5, 0xD8, 0xD9, 0xDB]  # dot below, tilde, grave, acute, hook above

# Capital letter byte -> (its character, the capital mark bytes it takes); the small letter is given beside it.
VNI_LETTERS = [
    (0x41, 0x61, sorted(VNI_MARKS)),
    (0x45, 0x65, _CIRCUMFLEX_MARKS + _TONES),
    (0x4F, 0x6F, _CIRCUMFLEX_MARKS + _TONES),
    (0x55, 0x75, _TONES),
    (0xD4, 0xF4, _TONES),
    (0xD6, 0xF6, _TONES),
    (0x59, 0x79, [0xD5, 0xD8, 0xD9, 0xDB]),
]


def vni_single_table():
    table = list(range(256))
    for b, cp in VNI_SINGLE_LETTERS.items():
        table[b] = cp
    return table


def build_vni():
    """Returns (letter bytes in slot order, mark bytes in slot order, composition[letter slot][mark slot])."""
    single = vni_single_table()
    letters = [cap for cap, _, _ in VNI_LETTERS] + [small for _, small, _ in VNI_LETTERS]
    marks = sorted(VNI_MARKS) + [m + 0x20 for m in sorted(VNI_MARKS)]
    comp = [[0] * len(marks) for _ in letters]
    seen = {}
    for i, (cap, small, mark_list) in enumerate(VNI_LETTERS):
        for case, letter in ((0, cap), (1, small)):
            for m in mark_list:
                base = chr(single[letter])
                composed = unicodedata.normalize("NFC", base + VNI_MARKS[m])
                if len(composed) != 1:
                    fail("VNI %02X %02X does not compose" % (letter, m + 0x20 * case))
                cp = ord(composed)
                if cp in seen:
                    fail("VNI U+%04X composes twice" % cp)
                mark_byte = m + 0x20 * case
                seen[cp] = (letter, mark_byte)
                comp[letters.index(letter)][marks.index(mark_byte)] = cp
    if len(seen) != 116 or sum(1 for cp, (l, m) in seen.items() if m < 0xE0) != 58:
        fail("VNI needs 58 pairs per case, 116 in all; found %d" % len(seen))
    for cp in seen:
        if cp in VNI_SINGLE_LETTERS.values():
            fail("VNI U+%04X has a single byte as well" % cp)
    return letters, marks, comp, seen


def build_vni_encode(seen):
    """{code unit: 16-bit value} for EncodeVNI."""
    enc = {u: u for u in range(0x100) if u not in VNI_NO_BYTE}
    for b, cp in VNI_SINGLE_LETTERS.items():
        enc[cp] = b
    for cp, (letter, mark) in seen.items():
        enc[cp] = (letter << 8) | mark
    return enc


# ---------------------------------------------------------------------------------------------------------------
# Output.

HEADER = "// Generated by tools/gen_singlebyte.py from Python's codecs and the rows written out there; do not edit."


def c_rows(values, per_line, fmt, indent="    "):
    out = []
    for i in range(0, len(values), per_line):
        out.append(indent + "".join(fmt % v + "," for v in values[i:i + per_line]))
    return out


def emit_tables(tables):
    formats = sorted(tables)
    pages = {tuple([0] * 256): 0}  # page 0: no byte for any code unit of the high byte
    refs = []
    for slot, f in enumerate(formats):
        label, table, empty, width = tables[f]
        enc = build_encode_map(f, table, empty, width)
        for hi in range(256):
            page = tuple(enc.get(hi * 256 + i, 0) for i in range(256))
            if any(page) or hi == 0:
                index = pages.setdefault(page, len(pages))
                refs.append((slot, hi, index))

    out = [HEADER, "//",
           "// The byte-per-character code pages: decode tables and two-level encode maps, one slot per format in",
           "// ascending order of the format numbers. Included once, by VQSingleByteTables.cpp.", ""]
    out.append("constexpr uint8_t kGeneratedSingleByteFormats[%d] = {" % len(formats))
    out += c_rows(formats, 20, "%d", "    ")
    out.append("};")
    out.append("")
    out.append("constexpr char16_t SingleByteDecodeTables[kSingleByteTableCount][256] = {")
    for f in formats:
        label, table, empty, width = tables[f]
        out.append("    // %d %s" % (f, label))
        out.append("    {")
        out += c_rows(table, 16, "0x%04X", "        ")
        out.append("    },")
    out.append("};")
    out.append("")
    out.append("// Encode pages: the byte of each code unit of one high byte; 0 where there is none (U+0000 aside).")
    out.append("constexpr uint8_t SingleByteEncodePages[%d][256] = {" % len(pages))
    for page, index in sorted(pages.items(), key=lambda kv: kv[1]):
        out.append("    {  // %d" % index)
        out += c_rows(list(page), 24, "%d", "        ")
        out.append("    },")
    out.append("};")
    out.append("")
    out.append("// {slot, high byte of the code unit, page}; high bytes not listed use page 0.")
    out.append("constexpr TSingleByteEncodePageRef kGeneratedEncodePageRefs[%d] = {" % len(refs))
    out += c_rows(refs, 6, "{%d, 0x%02X, %d}", "    ")
    out.append("};")
    return "\n".join(out) + "\n", len(pages)


def emit_vni():
    single = vni_single_table()
    letters, marks, comp, seen = build_vni()
    enc = build_vni_encode(seen)
    highs = sorted({u >> 8 for u in enc})
    out = [HEADER, "//",
           "// VNI: the single-byte table, the letter and mark slots, the 116 compositions and the encode pages.",
           "// Included once, by VQEditMappings8bitMore.cpp.", ""]
    out.append("constexpr char16_t kVNISingleByte[256] = {")
    out += c_rows(single, 16, "0x%04X", "    ")
    out.append("};")
    out.append("")
    out.append("// Letter bytes that take a mark, capitals first; their slot is the index here.")
    out.append("constexpr uint8_t kVNILetterBytes[%d] = {" % len(letters))
    out += c_rows(letters, 16, "0x%02X", "    ")
    out.append("};")
    out.append("// Mark bytes, the %d capital marks first, then the small ones in the same order." % (len(marks) // 2))
    out.append("constexpr uint8_t kVNIMarkBytes[%d] = {" % len(marks))
    out += c_rows(marks, 17, "0x%02X", "    ")
    out.append("};")
    out.append("// [letter slot][mark slot]: the precomposed letter, or 0 where the two do not pair.")
    out.append("constexpr char16_t kVNIComposition[%d][%d] = {" % (len(letters), len(marks)))
    for i, row in enumerate(comp):
        out.append("    {  // 0x%02X" % letters[i])
        out += c_rows(row, 12, "0x%04X", "        ")
        out.append("    },")
    out.append("};")
    out.append("")
    out.append("// EncodeVNI: the high bytes that have a page, and the pages (letter << 8 | mark, or one byte;")
    out.append("// 0 where there is no VNI form).")
    out.append("constexpr uint8_t kVNIEncodeHighs[%d] = {%s};" % (len(highs), ", ".join("0x%02X" % h for h in highs)))
    out.append("constexpr uint16_t kVNIEncodePages[%d][256] = {" % len(highs))
    for h in highs:
        out.append("    {  // U+%02X00" % h)
        out += c_rows([enc.get(h * 256 + i, 0) for i in range(256)], 16, "0x%04X", "        ")
        out.append("    },")
    out.append("};")
    return "\n".join(out) + "\n"


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main():
    tables = build_tables()
    text, page_count = emit_tables(tables)
    write(OUT_TABLES, text)
    write(OUT_VNI, emit_vni())
    print("gen_singlebyte: %d formats, %d encode pages" % (len(tables), page_count))


if __name__ == "__main__":
    main()
