#!/usr/bin/env bash
# tuvolo.exe under Wine with a bcrypt.dll of the test's own planted beside the
# exe, in the current folder and in a folder of the Path. Wine is told to
# prefer a DLL it finds over its own (bcrypt=n,b), as Windows does for a DLL
# outside its KnownDLLs; the system's bcrypt.dll must still be the one that
# gives the random bytes. The planted DLL says so on standard error when it
# is loaded and gives 0x42 bytes (planted_bcrypt.cpp), so a run that took it
# shows the marker and the same identifier for every station.
#
#   planted_dll_test.sh <wine> <tuvolo.exe> <planted bcrypt.dll> <fixture folder> <work folder>
#
# Each case runs in <work folder>/<case>: app/ holds the exe, lists/ is the
# current folder with the station lists, path/ is put on Wine's Path.
set -uo pipefail
wine=$1 tuvolo=$2 planted=$3 fixtures=$4 work=$5
source "$(dirname "$0")/wine_start.sh"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

overrides="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}bcrypt=n,b"
ids() { grep -oE '"user:[0-9a-f-]{36}"' "$1"; }
mask_ids() { sed -E 's/"user:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"/"user:(id)"/' "$1"; }

# Lays out case $1 with the planted DLL in the folders named after it, runs
# the exe there and leaves out, err and code in the case's folder.
run_case() {
  local name=$1 folder=$work/$1
  shift
  mkdir -p "$folder/app" "$folder/lists" "$folder/path"
  cp "$tuvolo" "$folder/app/tuvolo.exe"
  cp "$fixtures/stations-2022-03-07.rsd" "$fixtures/stations.json" "$folder/lists/"
  local place
  for place in "$@"; do cp "$planted" "$folder/$place/bcrypt.dll"; done
  run_once() {
    (cd "$folder/lists" &&
      WINEDLLOVERRIDES=$overrides WINEPATH="Z:${folder//\//\\}\\path" \
        timeout 120 "$wine" ../app/tuvolo.exe </dev/null >../out 2>../err)
  }
  local code=0
  wine_start_retried "tuvolo.exe ($name)" "$folder/err" -- run_once || code=$?
  echo "$code" >"$folder/code"
}

rm -rf "$work" && mkdir -p "$work"

# The same run with nothing planted: what every case must give.
run_case reference
reference=$work/reference
[ "$(cat "$reference/code")" = 0 ] || fail "reference: exit $(cat "$reference/code"), expected 0"
[ -s "$reference/lists/ScreamerStations.json" ] || fail "reference: no ScreamerStations.json"
mask_ids "$reference/lists/ScreamerStations.json" >"$reference/masked.json"

for case in "beside the exe:app" "in the current folder:lists" "on the Path:path" "everywhere:app lists path"; do
  name=${case%%:*}
  folder=$work/${name// /-}
  # shellcheck disable=SC2086 # the places are words
  run_case "${name// /-}" ${case#*:}
  grep -q "planted bcrypt.dll" "$folder/out" "$folder/err" && fail "$name: the planted bcrypt.dll was loaded"
  [ "$(cat "$folder/code")" = 0 ] || fail "$name: exit $(cat "$folder/code"), expected 0"
  cmp -s "$reference/out" "$folder/out" || fail "$name: standard output differs from the run without it"
  cmp -s "$reference/err" "$folder/err" || fail "$name: standard error differs from the run without it"
  file=$folder/lists/ScreamerStations.json
  if [ ! -f "$file" ]; then
    fail "$name: no ScreamerStations.json"
    continue
  fi
  mask_ids "$file" | cmp -s "$reference/masked.json" - || fail "$name: ScreamerStations.json differs beyond its identifiers"
  count=$(ids "$file" | wc -l)
  distinct=$(ids "$file" | sort -u | wc -l)
  ((count > 1 && distinct == count)) || fail "$name: $distinct different identifiers among $count"
  ids "$file" | grep -q 42424242-4242-4242-8242-424242424242 && fail "$name: identifiers from the planted bcrypt.dll"
done

# No bcrypt.dll at all (Wine told to load none): the random source fails.
# The run stops where it makes identifiers, with status 101 and the random
# source's message after the reading's own lines, and writes nothing.
folder=$work/none
mkdir -p "$folder/app" "$folder/lists"
cp "$tuvolo" "$folder/app/tuvolo.exe"
cp "$fixtures/stations-2022-03-07.rsd" "$fixtures/stations.json" "$folder/lists/"
run_without() {
  (cd "$folder/lists" &&
    WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}bcrypt=" \
      timeout 120 "$wine" ../app/tuvolo.exe </dev/null >../out 2>../err)
}
code=0
wine_start_retried "tuvolo.exe (no bcrypt.dll)" "$folder/err" -- run_without || code=$?
[ "$code" = 101 ] || fail "without bcrypt.dll: exit $code, expected 101"
{ cat "$reference/err"; echo "could not retrieve random bytes for uuid: OS Error: 126"; } >"$folder/expected-err"
diff -u "$folder/expected-err" "$folder/err" || fail "without bcrypt.dll: not the random source's failure on standard error"
head -n "$(grep -n '^convert struct to struct' "$reference/out" | cut -d: -f1)" "$reference/out" >"$folder/expected-out"
diff -u "$folder/expected-out" "$folder/out" || fail "without bcrypt.dll: standard output does not stop before the writing"
[ -e "$folder/lists/ScreamerStations.json" ] && fail "without bcrypt.dll: ScreamerStations.json written"

((failures == 0)) || { echo "$failures failure(s)"; exit 1; }
echo "tuvolo.exe takes bcrypt.dll from System32 only"
