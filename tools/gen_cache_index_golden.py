#!/usr/bin/env python3
"""Writes the golden conversion-cache index that the cache's index test compares its own output with.

The bytes are packed here with struct, independently of the C++ writer: version 400, the next slot id, the total
size, then the converter list and the text-filter list, each a count followed by its items (name length in
UTF-16 code units, the name as UTF-16LE, slot id, status, size, last use and source time as float64 days since
30 December 1899). The items are those the test makes through the cache's own queries and outcomes; the test's
item with a path of 521 code units is not in the file, because the writer leaves such items out.

Usage: tools/gen_cache_index_golden.py [OUT]   (default: tests/managers/data/conversion_cache_index.dat)
"""
import os
import struct
import sys


def item(name, slot, status, size, last_use, file_time):
    units = name.encode("utf-16-le", "surrogatepass")
    return (struct.pack("<i", len(units) // 2) + units +
            struct.pack("<iiqdd", slot, status, size, last_use, file_time))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "tests", "managers", "data",
                                                              "conversion_cache_index.dat")
    converter = [
        item("/docs/a.doc", 4097, 1, 11, 46000.75, 45999.75),
        item("/docs/b \u00fc\U0001F600.pdf", 4096, 3, 0, 46000.5, 0.0),
    ]
    ifilter = [
        item("/docs/a.doc", 4098, 2, 0, 46001.0, 45999.75),
    ]
    data = struct.pack("<iiq", 400, 4100, 11)
    data += struct.pack("<i", len(converter)) + b"".join(converter)
    data += struct.pack("<i", len(ifilter)) + b"".join(ifilter)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
