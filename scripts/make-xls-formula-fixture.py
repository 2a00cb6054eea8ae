#!/usr/bin/env python3
"""Writes tests/fixtures/sheets/formulas.xls: an Excel 97-2003 workbook
whose cells are formulas, with the values a spreadsheet program stores for
them (numbers, strings, booleans, an error, dates). No library writes the
stored values of formulas, so the BIFF8 records and the compound-file
container around them are built here by hand.
Run from the top of the tree: python3 scripts/make-xls-formula-fixture.py"""
import os
import struct
import sys

SECTOR = 512
END, FREE, FATSECT, NOSTREAM = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD, 0xFFFFFFFF


def rec(kind, data=b""):
    return struct.pack("<HH", kind, len(data)) + data


def ustr(s, width=2):
    """XLUnicodeString (width 2) or ShortXLUnicodeString (width 1)."""
    try:
        raw, flag = s.encode("latin-1"), 0
    except UnicodeEncodeError:
        raw, flag = s.encode("utf-16-le"), 1
    return struct.pack("<H" if width == 2 else "<B", len(s)) + bytes([flag]) + raw


def bof(kind):
    return rec(0x0809, struct.pack("<HHHHII", 0x0600, kind, 0x0DBB, 0x07CC, 0, 0x06))


def xf(ifmt, style):
    # font 0, the format, locked; a style XF has fStyle set and no parent
    flags = 0x0001 | (0x0004 | 0xFFF0 if style else 0)
    return rec(0x00E0, struct.pack("<HHH", 0, ifmt, flags) + bytes(14))


FORMULA_TOKENS = bytes([0x1E, 0x02, 0x00])  # a constant: the stored value is what counts


def formula(row, col, xf_index, value):
    """A FORMULA record with its stored result; a STRING record follows a
    text result."""
    after = b""
    if isinstance(value, bool):
        result = bytes([1, 0, int(value), 0, 0, 0, 0xFF, 0xFF])
    elif isinstance(value, str) and value.startswith("#"):
        result = bytes([2, 0, 0x07, 0, 0, 0, 0xFF, 0xFF])   # #DIV/0!
    elif isinstance(value, str):
        result = bytes([0 if value else 3, 0, 0, 0, 0, 0, 0xFF, 0xFF])
        if value:
            after = rec(0x0207, ustr(value))
    else:
        result = struct.pack("<d", value)
    body = struct.pack("<HHH", row, col, xf_index) + result + struct.pack("<HIH", 0, 0, len(FORMULA_TOKENS))
    return rec(0x0006, body + FORMULA_TOKENS) + after


def sheet_stream(cells, sst):
    """cells: {(row, col): value}; the texts of the header row are shared
    strings, the other cells formulas."""
    rows = max(r for r, _ in cells) + 1
    cols = max(c for _, c in cells) + 1
    out = bof(0x0010) + rec(0x0200, struct.pack("<IIHHH", 0, rows, 0, cols, 0))
    for (r, c), v in sorted(cells.items()):
        if v in sst:
            out += rec(0x00FD, struct.pack("<HHHI", r, c, 15, sst.index(v)))
        elif isinstance(v, tuple):      # a date: (serial, "date")
            out += formula(r, c, 17, v[0])
        else:
            out += formula(r, c, 16, v)
    return out + rec(0x000A)


def workbook(sheets):
    sst = []
    for _, cells in sheets:
        first = min(r for r, _ in cells)
        for (r, _), v in sorted(cells.items()):
            if r == first and v not in sst:
                sst.append(v)
    head = bof(0x0005) + rec(0x0042, struct.pack("<H", 1200)) + rec(0x0022, struct.pack("<H", 0))
    head += rec(0x0031, struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) + ustr("Arial", 1))
    head += rec(0x041E, struct.pack("<H", 164) + ustr("yyyy-mm-dd"))
    head += b"".join(xf(0, True) for _ in range(16)) + xf(0, False) + xf(164, False)
    sst_rec = rec(0x00FC, struct.pack("<II", len(sst), len(sst)) + b"".join(ustr(s) for s in sst))
    tail = sst_rec + rec(0x000A)
    bounds_len = sum(4 + 6 + len(ustr(name, 1)) for name, _ in sheets)
    offset = len(head) + bounds_len + len(tail)
    bounds, bodies = b"", b""
    for name, cells in sheets:
        bounds += rec(0x0085, struct.pack("<IBB", offset + len(bodies), 0, 0) + ustr(name, 1))
        bodies += sheet_stream(cells, sst)
    return head + bounds + tail + bodies


def compound_file(stream):
    """A version 3 compound file holding one stream, "Workbook", kept
    above the 4096 bytes below which a stream would go to the mini
    stream."""
    stream = stream + bytes(max(0, 4096 - len(stream)))
    nsec = (len(stream) + SECTOR - 1) // SECTOR
    data = stream + bytes(nsec * SECTOR - len(stream))
    fat_sec, dir_sec = nsec, nsec + 1
    fat = [i + 1 for i in range(nsec - 1)] + [END, FATSECT, END]
    fat += [FREE] * (SECTOR // 4 - len(fat))

    def entry(name, kind, child, start, size):
        n = (name + "\0").encode("utf-16-le") if name else b""
        return (n + bytes(64 - len(n)) + struct.pack("<HBB", len(n), kind, 1)
                + struct.pack("<III", NOSTREAM, NOSTREAM, child) + bytes(16 + 4 + 16)
                + struct.pack("<IQ", start, size))

    root = entry("Root Entry", 5, 1, END, 0)
    book = entry("Workbook", 2, NOSTREAM, 0, len(stream))
    empty = bytes(64) + struct.pack("<HBB", 0, 0, 0) + struct.pack("<III", NOSTREAM, NOSTREAM, NOSTREAM) + bytes(36) + struct.pack("<IQ", 0, 0)
    directory = root + book + empty + empty
    header = (bytes.fromhex("D0CF11E0A1B11AE1") + bytes(16)
              + struct.pack("<HHHHH", 0x003E, 0x0003, 0xFFFE, 9, 6) + bytes(6)
              + struct.pack("<IIIIIIIII", 0, 1, dir_sec, 0, 4096, END, 0, END, 0)
              + struct.pack("<I", fat_sec) + struct.pack("<I", FREE) * 108)
    assert len(header) == SECTOR
    return header + data + struct.pack("<%dI" % len(fat), *fat) + directory


# Sheet "Squares": every cell below the header a formula (=ROW()-1,
# =A2^2, a text, a truth value; one division by zero).
squares = {(0, 0): "x", (0, 1): "sq", (0, 2): "name", (0, 3): "big"}
for r in range(1, 8):
    squares[(r, 0)] = float(r)
    squares[(r, 1)] = "#DIV/0!" if r == 4 else float(r * r)
    squares[(r, 2)] = "odd" if r % 2 else "even"
    squares[(r, 3)] = r > 3
# Sheet "Spans": dates made by formulas and the days between them.
spans = {(0, 0): "start", (0, 1): "days"}
for r, (serial, days) in enumerate([(45352.0, 3.0), (45353.0, 1.0), (45354.0, 2.5)], start=1):
    spans[(r, 0)] = (serial, "date")
    spans[(r, 1)] = days

# Sheet "Gaps": a blank row before the header and one inside the data.
gaps = {(1, 0): "x", (1, 1): "y"}
for r, (x, y) in {2: (1.0, 2.0), 4: (3.0, 4.0), 5: (5.0, 6.0)}.items():
    gaps[(r, 0)] = x
    gaps[(r, 1)] = y

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join("tests", "fixtures", "sheets", "formulas.xls")
with open(out, "wb") as f:
    f.write(compound_file(workbook([("Squares", squares), ("Spans", spans), ("Gaps", gaps)])))
