#!/bin/sh
# Runs the browser tests, one file after another, against the executable named by
# KELVARO_EXE (run.sh [PREFIX] runs only the files whose names start with PREFIX).
# As root the run gets a network namespace of its own, so that the
# program's fixed port can't clash with anything else on the machine.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
: "${KELVARO_EXE:?KELVARO_EXE must name the kelvaro executable}"
export KELVARO_EXE

if [ ! -d "$here/node_modules/playwright-core" ]; then
  (cd "$here" && npm ci --no-audit --no-fund)
fi

if [ "$(id -u)" = 0 ] && [ -z "${KELVARO_NETNS:-}" ] && unshare -n true 2>/dev/null; then
  export KELVARO_NETNS=1
  exec unshare -n sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

# Node 18 runs the files of one `node --test` in parallel; they all need the one port.
status=0
for f in "$here"/*.test.mjs; do
  case "$(basename "$f")" in
    "${1:-}"*) ;;
    *) continue ;;
  esac
  node --test "$f" || status=1
done
exit $status
