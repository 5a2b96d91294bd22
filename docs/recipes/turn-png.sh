#!/usr/bin/env bash
# Turns every PNG of the current folder into the folder turned/, in the
# mode given (2 when none is): kestrix turns each PNG of the kinds it
# reads itself (grey, grey and alpha, colour, colour and alpha and palettes
# of 8 bits, grey and grey and alpha of 16); any other by the lines that
# kestrix-inspect prints for it: ImageMagick makes raw pixels of it,
# kestrix turns them, ImageMagick makes the PNG again, every bit and
# channel kept. One line a file, the last line that kestrix printed for
# it; at the end, when any failed, their names and status 1. The raw
# pixels and the PNG made again lie in a folder of the recipe's own, which
# it removes: no file beside the PNGs is written or removed. Needs kestrix
# and kestrix-inspect on the PATH, and ImageMagick (convert) for the other
# kinds.
#
#     bash turn-png.sh 2
mode=${1:-2}
shopt -s nullglob nocaseglob
mkdir -p turned || exit 1
work=$(mktemp -d) || exit 1
trap 'rm -rf -- "$work"' EXIT
failed=()
# The command after the line that starts with `heading`, without its indent.
after() { sed -n "/^$1/{n;s/^  //p;q}" <<< "$2"; }
for f in *.png; do
  # kestrix-inspect ends with status 0 for a PNG that kestrix turns itself.
  if advice=$(kestrix-inspect "$f" < /dev/null); then
    output=$(kestrix "$f" "turned/$f" "$mode" < /dev/null)
    status=$?
    echo "$f: ${output##*$'\n'}"
    [ "$status" -eq 0 ] || failed+=("$f")
    continue
  fi
  # The way kestrix-inspect gives for a link to the PNG in the recipe's
  # own folder names its files there.
  if ! ln -s -- "$PWD/$f" "$work/$f"; then
    echo "$f: could not be linked in the recipe's folder $work"
    failed+=("$f")
    continue
  fi
  advice=$(kestrix-inspect "$work/$f" < /dev/null)
  to_raw=$(after "To raw pixels" "$advice")
  turn=$(sed -n 's/^  \(kestrix .*\) MODE /\1 '"$mode"' /p' <<< "$advice")
  if [ "$mode" = 2 ]; then back=$(after "Back to a PNG after mode 2" "$advice"); else back=$(after "or after the other modes" "$advice"); fi
  if [ -z "$to_raw" ] || [ -z "$turn" ] || [ -z "$back" ]; then
    echo "$f: kestrix-inspect gives no way through raw pixels for it: run kestrix-inspect on it"
    failed+=("$f")
    rm -f -- "$work/$f"
    continue
  fi
  # The lines are quoted for this shell as kestrix-inspect prints them.
  last="ImageMagick failed on it"
  if eval "$to_raw"; then
    output=$(eval "$turn" < /dev/null)
    status=$?
    last=${output##*$'\n'}
    [ "$status" -eq 0 ] && eval "$back" && mv -f -- "$work/${f%.*}-turned.png" "turned/$f" || status=1
  else
    status=1
  fi
  rm -f -- "$work/$f" "$work/${f%.*}.raw" "$work/${f%.*}-turned.raw" "$work/${f%.*}-turned.png"
  echo "$f: $last"
  [ "$status" -eq 0 ] || failed+=("$f")
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "Failed: ${failed[*]}"
  exit 1
fi
