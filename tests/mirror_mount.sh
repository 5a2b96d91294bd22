#!/usr/bin/env bash
# The input seen through a mirror of its folder: a bindfs mount (the same
# file under another device with the same inode number) and a plain FUSE
# passthrough of the tests' own that makes its inode numbers up (as sshfs
# without -o use_ino does). As the output, or as the input with the output
# its original name, it must be refused as the same file in every mode,
# and the input must keep every byte. Then the order of the writes to an
# output on FUSE: front to back, whatever FUSE sits on. Then an output
# whose close fails: reported, and left empty. Each part is
# skipped, with the reason, where FUSE, bindfs, the passthrough or strace
# is missing.
#
#     tests/mirror_mount.sh build/test/kestrix build/test/tests/kestrix-mirror-fuse
set -euo pipefail
kestrix=$(realpath "${1:-build/test/kestrix}")
passthrough=$(realpath "${2:-build/test/tests/kestrix-mirror-fuse}")
if [ ! -c /dev/fuse ]; then
  echo "mirror mount: skipped, no /dev/fuse here"
  exit 0
fi
work=$(mktemp -d)
cleanup() {
  for mount in "$work"/mnt-*; do fusermount3 -u "$mount" 2> /dev/null || fusermount -u "$mount" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/src"
cd "$work"
failures=0
runs=0
mirrors=()

# A mirror of src/ at mnt-NAME, mounted by the command given.
mount_mirror() {
  local name=$1
  shift
  mkdir "mnt-$name"
  "$@" "$work/src" "$work/mnt-$name"
  mirrors+=("$name")
}

if command -v bindfs > /dev/null; then
  mount_mirror bindfs bindfs
else
  echo "mirror mount: bindfs skipped, not installed (Debian package bindfs)"
fi
if [ -x "$passthrough" ]; then
  mount_mirror passthrough "$passthrough"
  # The fault it stands for: numbers of its own making.
  touch src/number.raw
  if [ "$(stat -c %i src/number.raw)" = "$(stat -c %i mnt-passthrough/number.raw)" ]; then
    echo "FAIL the passthrough shows the folder's own inode numbers"
    failures=$((failures + 1))
  fi
else
  echo "mirror mount: the passthrough skipped, not built (Debian packages libfuse3-dev, pkg-config)"
fi

for mirror in "${mirrors[@]}"; do
  for mode in 1 2 3 4 5 6 7; do
    for through in output input; do
      # A name of its own for every run: the mirror has seen none of them.
      name="in-$mirror-$mode-$through.raw"
      head -c 8192 /dev/urandom > "src/$name"
      cp "src/$name" kept.raw
      if [ "$through" = output ]; then
        arguments=("src/$name" "mnt-$mirror/$name")
      else
        arguments=("mnt-$mirror/$name" "src/$name")
      fi
      status=0
      last=$("$kestrix" "${arguments[@]}" "$mode" 64 64 16 < /dev/null | tail -n 1) || status=$?
      runs=$((runs + 1))
      if [ "$status" -ne 1 ] || [ "$last" != "Input filename and output filename cannot be the same." ] ||
        ! cmp -s kept.raw "src/$name"; then
        echo "FAIL $mirror, mode $mode, the input through the mirror as the $through: status $status," \
          "last line '$last', input $(stat -c %s "src/$name") bytes"
        failures=$((failures + 1))
      fi
    done
  done
done

# Modes 1 and 7 write from back to front only where the file system keeps
# holes; FUSE may sit on FAT, which would write zeros up to the first write.
if command -v strace > /dev/null && [ "${#mirrors[@]}" -gt 0 ]; then
  mirror=${mirrors[-1]}
  head -c $((2048 * 2048 * 2)) /dev/urandom > plain.raw
  for mode in 1 7; do
    out="mnt-$mirror/ordered-$mode.raw"
    strace -f -qq -e trace=pwrite64 -o "writes-$mode.txt" "$kestrix" plain.raw "$out" "$mode" 2048 2048 16 0 0 \
      < /dev/null > /dev/null
    runs=$((runs + 1))
    # Each pwrite64(fd, ..., count, offset) = count, in the order made.
    offsets=$(sed -n 's/.*pwrite64(.*, \([0-9]*\)) = [0-9]*$/\1/p' "writes-$mode.txt")
    if [ -z "$offsets" ] || [ "$offsets" != "$(sort -n <<< "$offsets")" ]; then
      echo "FAIL mode $mode on $mirror: the writes are not in the order of their offsets:" $offsets
      failures=$((failures + 1))
    fi
  done
else
  echo "mirror mount: the order of writes skipped, strace is not installed"
fi
# An output whose close fails after every write went out (the flush of a
# network file system): the run says so, and the output is empty, in every
# format and mode.
if [ -x "$passthrough" ]; then
  /usr/bin/python3 -c '
import sys
from PIL import Image
picture = Image.frombytes("I;16", (64, 48), bytes(range(256)) * 24)
picture.save("late.png")
Image.frombytes("L", (64, 48), bytes(range(256)) * 12).save("late.bmp")
'
  head -c $((64 * 48 * 2)) /dev/urandom > late.raw
  for input in late.png late.bmp late.raw; do
    for mode in 1 2 3 4 5 6 7; do
      out="flush-fails-$mode-$input"
      arguments=("$input" "mnt-passthrough/$out" "$mode")
      [ "$input" = late.raw ] && arguments+=(64 48 16)
      status=0
      last=$("$kestrix" "${arguments[@]}" < /dev/null | tail -n 2 | tr '\n' '|') || status=$?
      runs=$((runs + 1))
      if [ "$status" -ne 1 ] || [ "$last" != "Error writing output file.|Input/output error|" ] ||
        [ "$(stat -c %s "src/$out")" -ne 0 ]; then
        echo "FAIL a failed close of $input in mode $mode: status $status, last lines '$last'," \
          "output $(stat -c %s "src/$out") bytes"
        failures=$((failures + 1))
      fi
    done
  done
fi
echo "mirror mount: $((runs - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
