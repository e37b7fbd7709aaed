#!/usr/bin/env python3
"""Compares two PNG pictures of the same size, as the examples' screenshots are compared with
the pictures committed beside them.

    compare_pictures.py MADE.png COMMITTED.png [LIMIT]

Prints the mean difference of their colour channels (0 to 255) and exits 1 when the sizes
differ or the mean is over LIMIT (2 by default: the drivers of two machines may round a few
edges apart, a wrong picture differs by tens).
"""

import struct
import sys
import zlib


def read_png(path):
    """Width, height, and the rows as lists of (r, g, b) bytes, for 8-bit RGB or RGBA files."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    pos, chunks, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos : pos + 8])
        body = data[pos + 8 : pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"{path}: only 8-bit RGB or RGBA pictures without interlacing")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(v for i, v in enumerate(line) if i % channels < 3))
        previous = line
    return width, height, rows


def main():
    made, committed = sys.argv[1], sys.argv[2]
    limit = float(sys.argv[3]) if len(sys.argv) > 3 else 2.0
    w1, h1, rows1 = read_png(made)
    w2, h2, rows2 = read_png(committed)
    if (w1, h1) != (w2, h2):
        print(f"{made}: {w1} x {h1}, but {committed} is {w2} x {h2}")
        return 1
    total = sum(abs(x - y) for r1, r2 in zip(rows1, rows2) for x, y in zip(r1, r2))
    mean = total / (w1 * h1 * 3)
    print(f"{made}: mean difference {mean:.2f} from {committed}")
    return 1 if mean > limit else 0


if __name__ == "__main__":
    sys.exit(main())
