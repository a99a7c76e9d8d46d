#!/usr/bin/env python3
"""Draws the sample data's pictures (tiles, screenshots, skins) into a copy
of the sample data folder, so no binary picture is kept in the sources."""
import struct
import sys
import zlib
from pathlib import Path


def png(width, height, pixel):
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def gradient(top, bottom, stripe=None):
    def pixel(x, y, width, height):
        t = y / max(1, height - 1)
        colour = [int(a + (b - a) * t) for a, b in zip(top, bottom)]
        if stripe and (x // 16 + y // 16) % 2 == 0:
            colour = [min(255, c + stripe) for c in colour]
        return colour
    return pixel


def write(path, width, height, paint):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(png(width, height, lambda x, y: paint(x, y, width, height)))


def main(root):
    root = Path(root)
    tiles = {"pqa": ((19, 118, 178), (9, 70, 120)), "rmc": ((226, 120, 40), (160, 70, 20)),
             "gqa": ((60, 160, 90), (30, 100, 60)), "pakmon": ((120, 90, 190), (70, 50, 130))}
    for name, (top, bottom) in tiles.items():
        write(root / "pages/images" / f"{name}.png", 64, 64, gradient(top, bottom, 12))
    write(root / "pages/images/screenshot-pqa.png", 320, 200, gradient((236, 240, 245), (180, 196, 214), 6))
    write(root / "pages/images/screenshot-rmc.png", 320, 200, gradient((245, 236, 228), (214, 190, 170), 6))
    skins = {"青山": ((90, 150, 110), (30, 70, 50)), "星空": ((20, 24, 60), (70, 40, 110)),
             "暖阳": ((250, 200, 120), (220, 110, 60))}
    for title, (top, bottom) in skins.items():
        source = root / ".sources/skins" / title
        write(source / f"{title}.png", 400, 110, gradient(top, bottom))
        write(source / "thumbnail.png", 190, 110, gradient(top, bottom, 10))
        write(root / "skins" / title / "thumbnail.png", 190, 110, gradient(top, bottom, 10))


if __name__ == "__main__":
    main(sys.argv[1])
