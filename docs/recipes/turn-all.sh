#!/usr/bin/env bash
# Turns every .bmp and .tga of the current folder into the folder turned/,
# in the mode given (2 when none is): one line a file, the last line that
# kestrix printed for it (with the line before, when the last one goes on
# from it); at the end, when any failed, their names and status 1. A
# pattern that matches no file is skipped.
mode=${1:-2}
shopt -s nullglob nocaseglob
mkdir -p turned
failed=()
for f in *.bmp *.tga; do
  output=$(kestrix "$f" "turned/$f" "$mode" < /dev/null)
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
