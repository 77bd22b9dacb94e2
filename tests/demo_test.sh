#!/bin/sh
# Runs the demo as a user would and checks its standard output byte for byte
# against the golden lines, and its exit status.
#
# usage: demo_test.sh MODE GOLDEN EOL COMMAND...
#   MODE     plain | args | empty-env | closed-stdin | full-output
#   GOLDEN   the expected lines, each ended by LF
#   EOL      lf | crlf: how the platform ends the lines the demo writes
#   COMMAND  the demo, behind its emulator if it has one
# In empty-env mode the variables named in DEMO_TEST_KEEP_ENV (what an
# emulator needs to start) are the only ones passed on.
set -u

mode=$1 golden=$2 eol=$3
shift 3

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

case $eol in
  lf) cp "$golden" "$work/expected" ;;
  crlf) LC_ALL=C sed 's/$/\r/' "$golden" >"$work/expected" ;;
  *) echo "unknown line ending: $eol" >&2; exit 2 ;;
esac

status=0
case $mode in
  plain)
    "$@" >"$work/out" 2>"$work/err" || status=$? ;;
  args)
    "$@" --help -v 42 "two words" '' >"$work/out" 2>"$work/err" </dev/null ||
      status=$? ;;
  empty-env)
    # Append NAME=value for each kept variable, then rotate the command
    # behind them, so that values pass through whole: env -i NAME=value... CMD
    count=$#
    for name in ${DEMO_TEST_KEEP_ENV:-}; do
      eval "isset=\${$name+yes}"
      [ -n "$isset" ] && eval "set -- \"\$@\" \"$name=\$$name\""
    done
    i=0
    while [ "$i" -lt "$count" ]; do
      set -- "$@" "$1"
      shift
      i=$((i + 1))
    done
    set -- env -i "$@"
    "$@" >"$work/out" 2>"$work/err" || status=$? ;;
  closed-stdin)
    "$@" >"$work/out" 2>"$work/err" <&- || status=$? ;;
  full-output)
    if [ ! -w /dev/full ]; then
      echo "skipped: no writable /dev/full on this machine"
      exit 77
    fi
    "$@" >/dev/full 2>"$work/err" || status=$?
    if [ "$status" -eq 0 ]; then
      echo "FAIL: exit status 0 although standard output could not be written"
      exit 1
    fi
    if ! grep -q "could not be written" "$work/err"; then
      echo "FAIL: no message on standard error; it held:"
      cat "$work/err"
      exit 1
    fi
    echo "ok: exit status $status and the message on standard error"
    exit 0 ;;
  *) echo "unknown mode: $mode" >&2; exit 2 ;;
esac

if [ "$status" -ne 0 ]; then
  echo "FAIL: exit status $status; standard error held:"
  cat "$work/err"
  exit 1
fi
if ! cmp "$work/expected" "$work/out"; then
  echo "FAIL: standard output differs from the golden lines"
  echo "expected:"; od -An -c "$work/expected"
  echo "got:"; od -An -c "$work/out"
  exit 1
fi
echo "ok: $(wc -c <"$work/out") bytes as expected, exit status 0"
