#!/usr/bin/env bash
# The Windows .zip as a user gets it: unpacked into an empty folder, it holds
# the programs, the guides with the pictures that the README shows, the
# samples and the batch recipes; the Quick start for a Command Prompt, run
# under Wine's cmd in that folder, prints what the guide shows and writes
# the turned terrain that the Linux build writes.
#
#     tests/windows_zip.sh WINE build/windows/kestrix-*-windows-x86_64.zip build/test/kestrix
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
wine=$1
zip=$(realpath "$2")
native=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - "$zip" <<'EOF'
import sys, zipfile
zipfile.ZipFile(sys.argv[1]).extractall("unpacked")
EOF
cd unpacked

fail() {
  echo "FAIL windows zip: $*"
  exit 1
}
expected_files="LICENSE README.md kestrix-inspect.exe kestrix.exe kestrix.txt turn-all.bat turn-all.ps1"
expected_files+=" turn-raw.bat turn-raw.ps1 turn-png.bat turn-png.ps1"
for size in 256 512; do
  expected_files+=" samples/alpha-$size.tga samples/terrain-$size.bmp samples/terrain-$size.png samples/terrain-$size.raw"
  expected_files+=" samples/terrain-$size.tga"
done
# Every picture the README shows, and the others of its folder.
for picture in $(grep -o 'docs/pictures/[a-z0-9-]*\.png' "$root/README.md") "$root"/docs/pictures/*.png; do
  expected_files+=" docs/pictures/${picture##*/}"
done
for file in $expected_files; do
  [ -f "$file" ] || fail "no $file in the .zip"
done
extra=$(find . -type f | sed 's|^\./||' | sort | grep -vxF -f <(tr ' ' '\n' <<<"$expected_files") || true)
[ -z "$extra" ] || fail "the .zip also holds: $extra"

# The Command Prompt's Quick start, as the guide gives it.
# (PowerShell's, the same with .\kestrix, cannot run here.)
for guide in README.md kestrix.txt; do
  for line in 'kestrix samples\terrain-512.bmp terrain-turned.bmp 2' '.\kestrix samples\terrain-512.bmp terrain-turned.bmp 2'; do
    grep -qxF "$line" <(sed 's/^    //; s/\r$//' "$root/$guide") || fail "$guide lacks the Quick start line $line"
  done
done
output=$("$wine" cmd /c 'kestrix samples\terrain-512.bmp terrain-turned.bmp 2' </dev/null 2>/dev/null | tr -d '\r' |
  tail -n +8)
expected='Input file: samples\terrain-512.bmp
Output file: terrain-turned.bmp
Filesize: 524342
bits per pixel: 16
x: 512
y: 512
mode: 2
header length: 54
trailer length: 0

Rotating 90 degrees.

Rotation complete.'
[ "$output" = "$expected" ] || fail "the Quick start printed
$output
expected
$expected"
"$native" samples/terrain-512.bmp linux-turned.bmp 2 </dev/null >/dev/null
cmp -s terrain-turned.bmp linux-turned.bmp || fail "kestrix.exe turned the sample otherwise than the Linux build"
echo "windows zip: the files the guides name are there; the Command Prompt's Quick start runs under Wine's cmd as shown"
