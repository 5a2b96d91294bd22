#!/usr/bin/env bash
# The batch recipes of docs/recipes/ on a folder with a good .bmp and two
# files that kestrix refuses: one line a file, the failed files named at the
# end, and a failing status. bash always; the .bat file under Wine's
# cmd when a Wine and a kestrix.exe are given. Then the recipes for a folder
# of raw heightmaps of one geometry, and (bash, where ImageMagick is
# installed) for a folder of PNG heightmaps.
#
#     tests/batch_recipes.sh build/test/kestrix [WINE build/windows/kestrix.exe]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kestrix=$(realpath "$1")
exe=${3:+$(realpath "$3")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# A 4 x 2 16-bit .bmp, rows unpadded; a .bmp whose header says nothing; a
# .tga cut short, refused with the message of two lines.
python3 - <<'PY'
import struct
pixels = bytes(range(16))
header = b"BM" + struct.pack("<IIIIiiHHIIiiII", 54 + 16, 0, 54, 40, 4, 2, 1, 16, 0, 16, 0, 0, 0, 0)
open("good.bmp", "wb").write(header + pixels)
open("bad.bmp", "wb").write(b"not a bitmap")
open("short.tga", "wb").write(struct.pack("<BBBHHBHHHHBB", 0, 0, 3, 0, 0, 0, 0, 0, 4, 2, 16, 0) + bytes(4))
# Names with the characters that the Command Prompt reads as its own.
for name in ("hill!.bmp", "50%.bmp", "a^b.bmp", "r&d.bmp", "(1).bmp", "x!%^&().bmp"):
    open(name, "wb").write(header + pixels)
open("bad!.bmp", "wb").write(b"not a bitmap")
PY
special=('hill!.bmp' '50%.bmp' 'a^b.bmp' 'r&d.bmp' '(1).bmp' 'x!%^&().bmp')
turned_names=(good.bmp "${special[@]}")
lines='bad.bmp: Bits per pixel must be 8, 16, 24 or 32.
bad!.bmp: Bits per pixel must be 8, 16, 24 or 32.
good.bmp: Rotation complete.
short.tga: Error: x * y * bytesperpixel + header + trailer (60) must equal input filesize (22).'
for name in "${special[@]}"; do lines+=$'\n'"$name: Rotation complete."; done
# The lines in the order of the names, which the two shells list in their
# own orders; the failures' names as a set.
sorted() {
  grep -v '^Failed' <<< "$1" | LC_ALL=C sort
  grep '^Failed' <<< "$1" | sed 's/^Failed://' | tr ' ' '\n' | grep . | LC_ALL=C sort | tr '\n' ' '
}
expect() {
  local what=$1 status=$2 expected=$3 output=$4
  if [ "$status" -ne 1 ] || [ "$(sorted "$output")" != "$(sorted "$expected")" ]; then
    printf 'FAIL %s: status %s, printed\n%s\nexpected\n%s\n' "$what" "$status" "$output" "$expected"
    exit 1
  fi
  for name in "${turned_names[@]}"; do
    if [ ! -f "turned/$name" ] || cmp -s "$name" "turned/$name"; then
      echo "FAIL $what: $name was not turned"
      exit 1
    fi
  done
  echo "batch recipe $what: one line a file, ${turned_names[*]} turned, the failures named, status 1"
}

mkdir bin
ln -s "$kestrix" bin/kestrix
status=0
output=$(PATH="$work/bin:$PATH" bash "$root/docs/recipes/turn-all.sh" 7) || status=$?
expect bash "$status" "$lines"$'\nFailed: bad.bmp bad!.bmp short.tga' "$output"

if [ $# -ge 3 ]; then
  wine=$2
  rm -rf turned
  cp "$exe" kestrix.exe
  cp "$root/docs/recipes/turn-all.bat" .
  status=0
  output=$("$wine" cmd /c turn-all.bat 7 < /dev/null 2> /dev/null | tr -d '\r') || status=$?
  # The Command Prompt's lines give each name in quotes, as it needs them,
  # and each failure on a line of its own.
  quoted=$(sed 's/^\([^:]*\.[a-z]*\): /"\1": /' <<< "$lines")
  expect cmd "$status" "$quoted"$'\nFailed: "bad!.bmp"\nFailed: "bad.bmp"\nFailed: "short.tga"' "$output"
fi

# A folder of raw heightmaps of one geometry: two good ones, one too short.
mkdir "$work/raw"
cd "$work/raw"
head -c 16 /dev/urandom > 'hill!.raw'
head -c 16 /dev/urandom > 'r&d.r16'
head -c 15 /dev/urandom > short.raw
raw_lines='hill!.raw: Rotation complete.
r&d.r16: Rotation complete.
short.raw: Error: x * y * bytesperpixel + header + trailer (16) must equal input filesize (15).'
turned_names=('hill!.raw' 'r&d.r16')
status=0
output=$(PATH="$work/bin:$PATH" bash "$root/docs/recipes/turn-raw.sh" 7 4 2 16) || status=$?
expect "raw, bash" "$status" "$raw_lines"$'\nFailed: short.raw' "$output"
if [ $# -ge 3 ]; then
  rm -rf turned
  cp "$exe" kestrix.exe
  cp "$root/docs/recipes/turn-raw.bat" .
  status=0
  output=$("$wine" cmd /c turn-raw.bat 7 4 2 16 < /dev/null 2> /dev/null | tr -d '\r') || status=$?
  quoted=$(sed 's/^\([^:]*\.[a-z0-9]*\): /"\1": /' <<< "$raw_lines")
  expect "raw, cmd" "$status" "$quoted"$'\nFailed: "short.raw"' "$output"
fi

# A folder of PNG heightmaps: 16-bit heights and heights with an alpha,
# which kestrix turns itself, and a PNG of 16-bit colour, for which the
# inspector gives no way through raw pixels.
if command -v convert > /dev/null && /usr/bin/python3 -c "import PIL" 2> /dev/null; then
  mkdir "$work/png"
  cd "$work/png"
  cp "$root/tests/third_party/files/pil-grey16.png" 'height map.png'
  cp "$root/tests/third_party/files/pil-la8.png" 'r&d.png'
  cp "$root/tests/third_party/files/im-rgb48.png" deep.png
  # A 4-bit grey PNG, which takes the way through raw pixels, beside a
  # user's own files of the names that way's files would have had.
  convert -size 13x5 gradient: -depth 4 -define png:bit-depth=4 -define png:color-type=0 'grey 4.png'
  for own in 'grey 4.raw' 'grey 4-turned.raw'; do echo "the user's own $own" > "$own"; done
  cp "$root/tests/third_party/files/pil-grey8.png" 'grey 4-turned.png'

  ln -s "$(dirname "$kestrix")/kestrix-inspect" "$work/bin/kestrix-inspect"
  status=0
  output=$(PATH="$work/bin:$PATH" bash "$root/docs/recipes/turn-png.sh" 2) || status=$?
  turned_names=('height map.png' 'r&d.png' 'grey 4.png' 'grey 4-turned.png')
  expect "png, bash" "$status" "deep.png: kestrix-inspect gives no way through raw pixels for it: run kestrix-inspect on it
grey 4-turned.png: Rotation complete.
grey 4.png: Rotation complete.
height map.png: Rotation complete.
r&d.png: Rotation complete.
Failed: deep.png" "$output"
  for own in 'grey 4.raw' 'grey 4-turned.raw'; do
    if [ "$(cat "$own" 2> /dev/null)" != "the user's own $own" ]; then
      echo "FAIL png, bash: the user's $own was written or removed"
      exit 1
    fi
  done
  if ! cmp -s "$root/tests/third_party/files/pil-grey8.png" 'grey 4-turned.png'; then
    echo "FAIL png, bash: the user's grey 4-turned.png was written or removed"
    exit 1
  fi
  echo "batch recipe png, bash: the user's files beside the PNG left as they were"
  # What a reader sees: each PNG turned clockwise, of its own kind.
  /usr/bin/python3 - <<'PY'
import numpy
from PIL import Image
for name in ("height map.png", "r&d.png", "grey 4.png", "grey 4-turned.png"):
    before, after = Image.open(name), Image.open("turned/" + name)
    if after.mode != before.mode or not numpy.array_equal(numpy.array(after), numpy.rot90(numpy.array(before), -1)):
        raise SystemExit("FAIL png, bash: turned/%s is not %s turned clockwise" % (name, name))
PY
  echo "batch recipe png, bash: each PNG turned clockwise, of its own kind"
else
  echo "batch recipe png: skipped, ImageMagick or PIL is not installed"
fi

# The PNG recipe for the Command Prompt under Wine, whose PowerShell runs
# nothing and says nothing: the .bat says that no recipe ran, and fails.
if [ $# -ge 3 ]; then
  mkdir "$work/png-cmd"
  cd "$work/png-cmd"
  cp "$root/tests/third_party/files/pil-grey16.png" 'height map.png'
  cp "$exe" kestrix.exe
  cp "$root/docs/recipes/turn-png.bat" "$root/docs/recipes/turn-png.ps1" .
  status=0
  output=$("$wine" cmd /c turn-png.bat 2 < /dev/null 2> /dev/null | tr -d '\r') || status=$?
  expected="turn-png.bat: PowerShell ran no recipe here: it is missing, or it does nothing, as under Wine. Run turn-png.ps1 in PowerShell, or turn each PNG the way kestrix-inspect prints for it."
  if [ "$status" -ne 1 ] || [ "$output" != "$expected" ] || [ -e "turned/height map.png" ]; then
    printf 'FAIL png, cmd: status %s, printed\n%s\nexpected\n%s\n' "$status" "$output" "$expected"
    exit 1
  fi
  echo "batch recipe png, cmd: no recipe ran under Wine's PowerShell, said so, status 1"
fi
