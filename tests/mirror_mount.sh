#!/usr/bin/env bash
# The input seen through a mirror of its folder, a bindfs mount: the same
# file under another device with the same inode number. As the output, or
# as the input with the output its original name, it must be refused as the
# same file in every mode, and the input must keep every byte. Skipped, with
# the reason, where FUSE or bindfs is missing.
#
#     tests/mirror_mount.sh build/test/kestrix
set -euo pipefail
kestrix=$(realpath "${1:-build/test/kestrix}")
if [ ! -c /dev/fuse ]; then
  echo "mirror mount: skipped, no /dev/fuse here"
  exit 0
fi
if ! command -v bindfs > /dev/null; then
  echo "mirror mount: skipped, bindfs is not installed (Debian package bindfs)"
  exit 0
fi
work=$(mktemp -d)
cleanup() {
  fusermount -u "$work/mnt" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/src" "$work/mnt"
bindfs "$work/src" "$work/mnt"
cd "$work"
failures=0
runs=0
for mode in 1 2 3 4 5 6 7; do
  for through in output input; do
    # A name of its own for every run: the mirror has seen none of them.
    name="in-$mode-$through.raw"
    head -c 8192 /dev/urandom > "src/$name"
    cp "src/$name" kept.raw
    if [ "$through" = output ]; then
      arguments=("src/$name" "mnt/$name")
    else
      arguments=("mnt/$name" "src/$name")
    fi
    status=0
    last=$("$kestrix" "${arguments[@]}" "$mode" 64 64 16 < /dev/null | tail -n 1) || status=$?
    runs=$((runs + 1))
    if [ "$status" -ne 1 ] || [ "$last" != "Input filename and output filename cannot be the same." ] ||
      ! cmp -s kept.raw "src/$name"; then
      echo "FAIL mode $mode, the input through the mirror as the $through: status $status, last line '$last'," \
        "input $(stat -c %s "src/$name") bytes"
      failures=$((failures + 1))
    fi
  done
done
echo "mirror mount: $((runs - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
