#!/usr/bin/env bash
# Regenerates the sample rasters in samples/ with the repository's own
# generator (seeded, so the files come out the same every time).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset release >/dev/null
make_raster=build/release/kestrix-make-raster
"$make_raster" samples/terrain.bmp 64 64 16 1
"$make_raster" samples/alpha.tga 48 32 8 2
echo "wrote samples/terrain.bmp and samples/alpha.tga"
