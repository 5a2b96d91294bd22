#!/bin/sh
# Runs a test program under Wine: run-under-wine.sh WINE PROGRAM [ARGUMENTS].
# Now and then (three suite runs in twenty on two cores, a different test
# each time) Wine ends a test process at once, with a failing status and
# without one byte of output: the program never reached its main, whose
# first act is to print. Such a start, and only such a start, is made once
# more, and said so on standard error; a test that prints anything and
# fails, fails.
wine=$1
shift
output=$(mktemp)
WINEDEBUG=-all "$wine" "$@" >"$output" 2>&1
status=$?
if [ "$status" -ne 0 ] && [ ! -s "$output" ]; then
  echo "run-under-wine: $1 ended with status $status before printing anything; started once more" >&2
  WINEDEBUG=-all "$wine" "$@" >"$output" 2>&1
  status=$?
fi
cat "$output"
rm -f "$output"
exit "$status"
