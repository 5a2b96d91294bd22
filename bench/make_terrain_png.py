#!/usr/bin/python3
"""Writes a terrain heightmap PNG as terrain tools export them: 16-bit
grey, heights made of fractal noise (octaves of smooth noise, each half the
size and amplitude of the one before) with the finest detail down to the
last bit, written by PIL at zlib level 6.

    /usr/bin/python3 bench/make_terrain_png.py OUT.png [--size N] [--seed S]
        [--bits 16|8] [--smooth]

--smooth leaves out the octaves finer than 16 pixels, for the very smooth
maps that world generators write. Needs python3-numpy and python3-pil.
"""
import argparse

import numpy
from PIL import Image


def smooth_noise(rng, size, cell):
    """Random values on a grid `cell` pixels apart, bilinearly interpolated."""
    cells = size // cell + 2
    grid = rng.random((cells, cells))
    at = numpy.arange(size) / cell
    low = at.astype(numpy.int64)
    frac = at - low
    rows = grid[low] * (1 - frac)[:, None] + grid[low + 1] * frac[:, None]
    return rows[:, low] * (1 - frac)[None, :] + rows[:, low + 1] * frac[None, :]


def terrain(size, seed, smooth):
    rng = numpy.random.default_rng(seed)
    heights = numpy.zeros((size, size))
    amplitude = 1.0
    cell = max(size // 4, 2)
    finest = 16 if smooth else 1
    while cell >= finest:
        heights += amplitude * smooth_noise(rng, size, cell)
        amplitude *= 0.5
        cell //= 2
    heights -= heights.min()
    return heights / heights.max()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--size", type=int, default=8192)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--bits", type=int, choices=(8, 16), default=16)
    parser.add_argument("--smooth", action="store_true")
    args = parser.parse_args()
    heights = terrain(args.size, args.seed, args.smooth)
    if args.bits == 16:
        image = Image.fromarray((heights * 65535).astype("<u2"), "I;16")
    else:
        image = Image.fromarray((heights * 255).astype(numpy.uint8), "L")
    image.save(args.out, compress_level=6)


if __name__ == "__main__":
    main()
