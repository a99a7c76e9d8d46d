#!/usr/bin/env python3
"""Writes the zip benchmark's corpus: about 200 MB in many small files and a
few large ones, of mixed compressibility (text, structured binary, random).
The same seed always gives the same corpus."""

import os
import random
import sys

MB = 1 << 20


def text_pool(rng, size):
    words = [bytes(rng.choices(b'abcdefghijklmnopqrstuvwxyz', k=rng.randint(2, 10))) for _ in range(3000)]
    lines = []
    total = 0
    number = 0
    while total < size:
        line = b'%6d  ' % number + b' '.join(rng.choices(words, k=rng.randint(4, 14))) + b';\n'
        lines.append(line)
        total += len(line)
        number += 1
    return b''.join(lines)[:size]


def binary_pool(rng, size):
    # Records of small numbers and repeated fields: compresses to about half.
    out = bytearray()
    while len(out) < size:
        out += bytes(rng.choices(range(24), k=48)) + b'\x00\x00\x01\x00' * rng.randint(1, 6)
    return bytes(out[:size])


def slice_of(rng, pool, size):
    pieces = []
    while size > 0:
        start = rng.randrange(0, len(pool) - 65536)
        piece = pool[start:start + min(size, 65536)]
        pieces.append(piece)
        size -= len(piece)
    return b''.join(pieces)


def main():
    root = sys.argv[1]
    rng = random.Random(20261213)
    text = text_pool(rng, 8 * MB)
    binary = binary_pool(rng, 8 * MB)
    kinds = [lambda n: slice_of(rng, text, n), lambda n: slice_of(rng, binary, n), rng.randbytes]

    for i in range(3000):
        folder = os.path.join(root, 'small', 'd%02d' % (i % 40))
        os.makedirs(folder, exist_ok=True)
        size = rng.randint(512, 40 * 1024)
        kind = rng.choices(range(3), weights=[6, 3, 1])[0]
        with open(os.path.join(folder, 'f%04d.dat' % i), 'wb') as f:
            f.write(kinds[kind](size))

    os.makedirs(os.path.join(root, 'large'), exist_ok=True)
    for name, kind, size in [('log.txt', 0, 48), ('table.bin', 1, 40), ('media.bin', 2, 20), ('notes.txt', 0, 32)]:
        with open(os.path.join(root, 'large', name), 'wb') as f:
            for _ in range(size):
                f.write(kinds[kind](MB))


if __name__ == '__main__':
    main()
