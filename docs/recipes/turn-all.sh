#!/usr/bin/env bash
# Turns every .bmp and .tga of the current folder into the folder turned/,
# in the mode given (2 when none is): one line a file, the last line that
# kestrix printed for it; at the end, when any failed, their names and
# status 1. A pattern that matches no file is skipped.
mode=${1:-2}
shopt -s nullglob nocaseglob
mkdir -p turned
failed=()
for f in *.bmp *.tga; do
  output=$(kestrix "$f" "turned/$f" "$mode" < /dev/null)
  status=$?
  echo "$f: ${output##*$'\n'}"
  [ "$status" -eq 0 ] || failed+=("$f")
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "Failed: ${failed[*]}"
  exit 1
fi
