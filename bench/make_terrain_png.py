#!/usr/bin/python3
"""Writes a terrain heightmap PNG as terrain tools export them: 16-bit
grey, heights made of fractal noise (octaves of smooth noise, each half the
size and amplitude of the one before) with the finest detail down to the
last bit, written by PIL at zlib level 6.

    /usr/bin/python3 bench/make_terrain_png.py OUT.png [--size N] [--seed S]
        [--bits 16|8] [--smooth | --kind KIND] [--writer pil|vips]

--smooth (--kind smooth) leaves out the octaves finer than 16 pixels, for
the very smooth maps that world generators write. The other kinds:
islands (the fractal heights above a sea level, the sea one flat height),
terraced (smooth heights in 24 flat steps, as terracing filters leave
them), flat (two heights only: a round plateau on a plain) and palette
(8-bit indices into a palette of 64 greys, fractal heights dithered, as
an alpha layer or a colour-mapped height map is stored). --writer vips writes it again
with libvips's pngsave instead of PIL. Needs python3-numpy and python3-pil
(and libvips-tools for --writer vips).
"""
import os
import subprocess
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


KINDS = ("fractal", "smooth", "islands", "terraced", "flat", "palette")


def heights_of(kind, size, seed):
    """Heights from 0 to 1 of a map of `kind`."""
    if kind == "flat":
        y, x = numpy.ogrid[:size, :size]
        inside = (x - size * 0.4) ** 2 + (y - size * 0.55) ** 2 < (size * 0.3) ** 2
        return numpy.where(inside, 0.75, 0.25)
    heights = terrain(size, seed, kind in ("smooth", "terraced"))
    if kind == "islands":
        sea = numpy.quantile(heights, 0.7)
        return numpy.maximum(heights, sea)
    if kind == "terraced":
        return numpy.floor(heights * 24) / 24
    return heights


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--size", type=int, default=8192)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--bits", type=int, choices=(8, 16), default=16)
    parser.add_argument("--smooth", action="store_true")
    parser.add_argument("--kind", choices=KINDS, default="fractal")
    parser.add_argument("--writer", choices=("pil", "vips"), default="pil")
    args = parser.parse_args()
    kind = "smooth" if args.smooth else args.kind
    heights = heights_of(kind, args.size, args.seed)
    if kind == "palette":
        # Dithered, as a reduction to a palette leaves heights between two
        # of its entries.
        dither = numpy.random.default_rng(args.seed).random(heights.shape)
        image = Image.fromarray(numpy.minimum(heights * 63 + dither, 63).astype(numpy.uint8), "P")
        image.putpalette([value for level in range(64) for value in (level * 4,) * 3])
    elif args.bits == 16:
        image = Image.fromarray((heights * 65535).astype("<u2"), "I;16")
    else:
        image = Image.fromarray((heights * 255).astype(numpy.uint8), "L")
    image.save(args.out, compress_level=6)
    if args.writer == "vips":
        again = args.out + ".vips.png"
        subprocess.run(["vips", "pngsave", args.out, again], check=True)
        os.replace(again, args.out)


if __name__ == "__main__":
    main()
