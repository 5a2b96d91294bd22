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
PY
lines='bad.bmp: Bits per pixel must be 8, 16, 24 or 32.
good.bmp: Rotation complete.
short.tga: Error: x * y * bytesperpixel + header + trailer (60) must equal input filesize (22).'
expect() {
  local what=$1 status=$2 expected=$3 output=$4
  if [ "$status" -ne 1 ] || [ "$output" != "$expected" ]; then
    printf 'FAIL %s: status %s, printed\n%s\nexpected\n%s\n' "$what" "$status" "$output" "$expected"
    exit 1
  fi
  echo "batch recipe $what: one line a file, the failure named, status 1"
}

mkdir bin
ln -s "$kestrix" bin/kestrix
status=0
output=$(PATH="$work/bin:$PATH" bash "$root/docs/recipes/turn-all.sh" 7) || status=$?
expect bash "$status" "$lines"$'\nFailed: bad.bmp short.tga' "$output"
cmp -s good.bmp turned/good.bmp && { echo "FAIL bash: mode 7 left the file as it was"; exit 1; }

if [ $# -ge 3 ]; then
  wine=$2
  rm -rf turned
  cp "$exe" kestrix.exe
  cp "$root/docs/recipes/turn-all.bat" .
  status=0
  output=$("$wine" cmd /c turn-all.bat 7 < /dev/null 2> /dev/null | tr -d '\r') || status=$?
  expect cmd "$status" "$lines"$'\nFailed: "bad.bmp" "short.tga"' "$output"
fi
