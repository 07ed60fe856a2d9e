#!/usr/bin/env python3
"""Draws the pictures of the sample site (examples/site) as GIF files: the four
16 by 16 listing pictures in SvrAdmin and two pictures for the pages. Each
picture is a grid of characters, one per pixel, mapped to a small palette.
Run it from anywhere; it rewrites the files in place."""

import os

SITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "site")

PALETTE = {
    ".": None,                 # transparent
    "k": (0, 0, 0),
    "w": (255, 255, 255),
    "g": (128, 128, 128),
    "l": (192, 192, 192),
    "y": (255, 224, 96),
    "o": (200, 150, 30),
    "b": (40, 90, 200),
    "c": (120, 180, 240),
    "r": (200, 40, 40),
    "n": (40, 140, 60),
    "s": (255, 240, 200),
}


def encode_gif(rows):
    height, width = len(rows), len(rows[0])
    keys = list(PALETTE)
    colors = [PALETTE[k] or (255, 255, 255) for k in keys]
    colors += [(0, 0, 0)] * (16 - len(colors))
    index = {k: i for i, k in enumerate(keys)}
    out = bytearray(b"GIF89a")
    out += width.to_bytes(2, "little") + height.to_bytes(2, "little")
    out += bytes([0xF3, 0, 0])  # global table of 16 colours
    for r, g, b in colors:
        out += bytes([r, g, b])
    # Graphic control extension: index 0 is transparent.
    out += bytes([0x21, 0xF9, 4, 1, 0, 0, index["."], 0])
    out += b"\x2c" + bytes(4) + width.to_bytes(2, "little") + height.to_bytes(2, "little") + b"\x00"
    # LZW with literal codes only: a clear code every 12 pixels keeps the
    # code size at 5 bits, which every decoder reads.
    min_size, clear, end = 4, 16, 17
    codes = []
    pixels = [index[ch] for row in rows for ch in row]
    for i, p in enumerate(pixels):
        if i % 12 == 0:
            codes.append(clear)
        codes.append(p)
    codes.append(end)
    data, acc, nbits = bytearray(), 0, 0
    for code in codes:
        acc |= code << nbits
        nbits += 5
        while nbits >= 8:
            data.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8
    if nbits:
        data.append(acc & 0xFF)
    out.append(min_size)
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out += b"\x00\x3b"
    return bytes(out)


BLANK = ["." * 16] * 16

FILE = [
    "................",
    "..kkkkkkkkk.....",
    "..kwwwwwwwkk....",
    "..kwwwwwwwklk...",
    "..kwwwwwwwkkkk..",
    "..kwggggwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwggggggggwk..",
    "..kwwwwwwwwwwk..",
    "..kwggggggggwk..",
    "..kwwwwwwwwwwk..",
    "..kwgggggggwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kkkkkkkkkkkk..",
    "................",
]

FOLDER = [
    "................",
    "................",
    "..kkkkk.........",
    ".kyyyyyk........",
    "kyyyyyyykkkkkkk.",
    "kyyyyyyyyyyyyyok",
    "kykkkkkkkkkkkkkk",
    "kyoyyyyyyyyyyyok",
    "kyoyyyyyyyyyyyok",
    "kyoyyyyyyyyyyyok",
    "kyoyyyyyyyyyyyok",
    "kyoyyyyyyyyyyyok",
    "kooooooooooooook",
    ".kkkkkkkkkkkkkkk",
    "................",
    "................",
]

PREV = [
    "................",
    ".......k........",
    "......kbk.......",
    ".....kbbbk......",
    "....kbbbbbk.....",
    "...kbbbbbbbk....",
    "..kkkkbbbkkkk...",
    ".....kbbbk......",
    ".....kbbbk......",
    ".....kbbbkkkkkk.",
    ".....kbbbbbbbbk.",
    ".....kbbbbbbbbk.",
    ".....kkkkkkkkkk.",
    "................",
    "................",
    "................",
]


def landscape(width=64, height=40):
    rows = []
    for y in range(height):
        row = ""
        for x in range(width):
            hill = 26 + int(6 * __import__("math").sin(x / 9.0))
            sun = (x - 46) ** 2 + (y - 10) ** 2 <= 36
            if sun:
                row += "y"
            elif y >= hill:
                row += "n"
            elif y >= 20:
                row += "c"
            else:
                row += "b" if y < 8 else "c"
        rows.append(row)
    return rows


def tiles(width=48, height=48):
    return ["".join("r" if ((x // 8) + (y // 8)) % 2 else "s" for x in range(width)) for y in range(height)]


def main():
    pictures = {
        "SvrAdmin/Blank.gif": BLANK,
        "SvrAdmin/File.gif": FILE,
        "SvrAdmin/Folder.gif": FOLDER,
        "SvrAdmin/Prev.gif": PREV,
        "pictures/hills.gif": landscape(),
        "pictures/tiles.gif": tiles(),
    }
    for name, rows in pictures.items():
        assert all(len(r) == len(rows[0]) for r in rows), name
        path = os.path.join(SITE, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(encode_gif(rows))


if __name__ == "__main__":
    main()
