#!/usr/bin/env bash
# The batch recipes of docs/recipes/ on a folder with a good .bmp and two
# files that kestrix refuses: one line a file, the failed files named at the
# end, and a failing status. bash always; the .bat file under Wine's
# cmd when a Wine and a kestrix.exe are given.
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
  for name in good.bmp "${special[@]}"; do
    if [ ! -f "turned/$name" ] || cmp -s "$name" "turned/$name"; then
      echo "FAIL $what: $name was not turned"
      exit 1
    fi
  done
  echo "batch recipe $what: one line a file, names with ! % ^ & ( ) turned, the failures named, status 1"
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
