#!/usr/bin/env bash
# The emulator through which CTest starts the cross-built test programs:
# Wine, and once more when Wine's own start of the program failed
# (wine_start.sh): status 1 with Wine's line as the first thing on standard
# error, before the program wrote anything. The program's streams stay what
# CTest gave; standard error passes through a copy kept to look at.
#
#   wine_once_more.sh <wine> <program.exe> [argument...]
set -uo pipefail
wine=$1
shift
source "$(dirname "$0")/wine_start.sh"

first_err=$(mktemp)
trap 'rm -f "$first_err"' EXIT
# Standard error through tee, standard output as it was (descriptor 3).
{ "$wine" "$@" 2>&1 1>&3 3>&- | tee "$first_err" >&2; } 3>&1
status=${PIPESTATUS[0]}
if [ "$status" = 1 ] && head -n 1 "$first_err" | grep -qF "$wine_start_failure_line"; then
  wine_start_note "$(basename "$1")"
  exec "$wine" "$@"
fi
exit "$status"
