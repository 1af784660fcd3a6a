#!/usr/bin/env python3
"""Draws the built-in 32x32 arrow cursor and prints it as a C++ byte table."""
import struct
import sys
import zlib

SIZE = 32


def arrow_pixels():
    # A classic arrow outline, filled white with a black edge.
    poly = [(0, 0), (0, 19), (4.5, 14.5), (7.5, 22.5), (11.5, 21), (8.5, 13.5), (14, 13.5)]

    def covered(px, py):
        x, y, hit = px + 0.5, py + 0.5, False
        for (x1, y1), (x2, y2) in zip(poly, poly[1:] + poly[:1]):
            if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                hit = not hit
        return hit

    inside = {(x, y) for y in range(SIZE) for x in range(SIZE) if covered(x, y)}
    rows = []
    for y in range(SIZE):
        row = bytearray()
        for x in range(SIZE):
            if (x, y) in inside:
                edge = any((x + dx, y + dy) not in inside for dx in (-1, 0, 1) for dy in (-1, 0, 1))
                row += bytes((0, 0, 0, 255)) if edge else bytes((255, 255, 255, 255))
            else:
                row += bytes((0, 0, 0, 0))
        rows.append(row)
    return rows


def png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    data = png(arrow_pixels())
    if len(sys.argv) > 1:
        open(sys.argv[1], "wb").write(data)
    lines = []
    for i in range(0, len(data), 16):
        lines.append("    " + ", ".join("0x%02x" % b for b in data[i:i + 16]) + ",")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
