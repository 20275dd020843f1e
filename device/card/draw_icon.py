#!/usr/bin/env python3
"""Draws the launcher icon selvaro.bmp: 48 x 48 pixels, 24 bits a pixel,
uncompressed Windows bitmap (the size and depth of the launcher's other
entries). A mountain under a blue sky with the altimeter's red profile line
over it. Usage: draw_icon.py OUT.bmp"""
import struct
import sys

SIZE = 48
SKY_TOP, SKY_BOTTOM = (40, 90, 200), (150, 200, 250)
ROCK, SNOW, GRASS = (110, 100, 95), (250, 250, 250), (60, 140, 60)
PROFILE, FRAME = (230, 30, 30), (20, 20, 20)


def ridge(x):
    """Height of the mountain's outline above the bottom edge at column x."""
    peak_x, peak_h = 28, 38
    if x <= peak_x:
        return 6 + (peak_h - 6) * x // peak_x
    return peak_h - (peak_h - 10) * (x - peak_x) // (SIZE - 1 - peak_x)


def pixel(x, y):
    """Colour at column x, row y counted from the top."""
    if x in (0, SIZE - 1) or y in (0, SIZE - 1):
        return FRAME
    h = SIZE - 1 - y  # height above the bottom edge
    top = ridge(x)
    # The profile: the ridge a few pixels higher, two pixels thick.
    if top + 4 <= h <= top + 5:
        return PROFILE
    if h <= top:
        if h <= 8:
            return GRASS
        if h >= 30:
            return SNOW
        return ROCK
    t = y / (SIZE - 1)
    return tuple(round(a + (b - a) * t) for a, b in zip(SKY_TOP, SKY_BOTTOM))


def bmp():
    row_bytes = (SIZE * 3 + 3) // 4 * 4
    rows = []
    for y in range(SIZE - 1, -1, -1):  # a bitmap's rows go bottom up
        row = bytearray()
        for x in range(SIZE):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += bytes(row_bytes - len(row))
        rows.append(bytes(row))
    data = b"".join(rows)
    offset = 14 + 40
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return header + info + data


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: draw_icon.py OUT.bmp")
    with open(sys.argv[1], "wb") as out:
        out.write(bmp())
