#!/usr/bin/env bash
# Turns every raw heightmap of the current folder (.raw and .r16 files, or
# the extensions given after the geometry) into the folder turned/, all of
# one geometry given once: mode, x, y and bits per pixel, without header
# or trailer. One line a file, the last line that kestrix printed for it
# (with the line before, when the last one goes on from it); at the end,
# when any failed, their names and status 1. After mode 2 the turned maps
# are y x.
#
#     bash turn-raw.sh 2 1025 1025 16 [raw r16 r32]
if [ $# -lt 4 ]; then
  echo "usage: bash turn-raw.sh MODE X Y BPP [EXTENSION...]" >&2
  exit 2
fi
mode=$1 x=$2 y=$3 bits=$4
shift 4
if [ $# -gt 0 ]; then extensions=("$@"); else extensions=(raw r16); fi
shopt -s nullglob nocaseglob
mkdir -p turned
failed=()
patterns=()
for extension in "${extensions[@]}"; do patterns+=(*."$extension"); done
for f in "${patterns[@]}"; do
  output=$(kestrix "$f" "turned/$f" "$mode" "$x" "$y" "$bits" 0 0 < /dev/null)
  status=$?
  last=${output##*$'\n'}
  if [ "${last:0:1}" = " " ]; then
    before=${output%$'\n'*}
    last=${before##*$'\n'}$last
  fi
  echo "$f: $last"
  [ "$status" -eq 0 ] || failed+=("$f")
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "Failed: ${failed[*]}"
  exit 1
fi
