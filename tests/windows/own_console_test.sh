#!/usr/bin/env bash
# tuvolo.exe on a console of its own and on a shared one, under Wine, in a
# pseudo-terminal made by script(1). There Wine gives the program a console
# with the program alone on it, as Explorer does on a double-click, so the run
# must end with the note and wait for Enter, keeping its exit code. Started by
# Wine's cmd, the program shares cmd's console: no note, no wait.
#
#   own_console_test.sh <script(1)> <wine> <tuvolo.exe> <fixture folder> <work folder> <version>
#
# <version> is the project's version, which the program's first line shows.
#
# Each case leaves the console text, without the terminal's escape sequences
# and carriage returns, in <work folder>/<case>/shown.txt.
set -uo pipefail
script_program=$1 wine=$2 tuvolo=$3 fixtures=$4 work=$5 version=$6
version_line="tuvolo version $version"
source "$(dirname "$0")/wine_start.sh"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The terminal is made wide enough that the console breaks none of the
# note's lines, long folder names included.

# Wine's name for a path of this machine: drive Z: is its root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# What the terminal showed, as the console's text.
console_text() { sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g' "$1"; }

# The note for a run in folder $1 by program $2 that ended as text $3 says,
# with a README.txt beside the program when $4 is "readme".
note() {
  printf '\n%s\n%s\n  %s\n' "tuvolo is a console program, made to be run from a command prompt." \
    "It looked for its files in the current folder," "$(windows_path "$1")"
  printf "%s" "${3:-}"
  cat <<TEXT
To run it yourself, open a command prompt in the folder that holds your
station lists (type cmd into Explorer's address bar and press Enter),
then type the program with its folder, for example
  "$(windows_path "$2")" -h
for its options, or without -h to convert the lists in that folder.
TEXT
  [ "${4:-}" = readme ] && echo "README.txt beside tuvolo.exe tells more."
  printf '\nPress Enter to close this window.\n'
}

no_station_names=$(cat <<'TEXT'
It could not use Screamer Radio's station list (the line above says why),
  stations.json
Copy that file into the folder, name another one with -df=, as in
  -df="my stations.json"
or do without it (and without the check for stations that Screamer
Radio has already) with -df=-
TEXT
)$'\n'
no_radiosure_list=$(cat <<'TEXT'
It could not use Radio Sure!'s station list (the line above says why),
  stations-2022-03-07.rsd
Copy that file into the folder, or name a list with another name (a
newer one, say) with -rs=, as in
  -rs=stations-2024-06-01.rsd
TEXT
)$'\n'
nothing_kept=$(cat <<'TEXT'
No station was left to write, so nothing was written: the counts above
show how many stations were read and how many are new. The filters
(-gi=, -ge=, -ni=, -ne=) are case-sensitive: -gi=rock does not keep
the genre "Rock".
TEXT
)$'\n'

# Runs program $2 (tuvolo.exe unless given) with the arguments after it in
# folder $1 on a console of its own, waits for the note,
# checks that the run is still waiting a moment later, presses Enter and
# leaves the exit code in $status. Wine's console drops keys typed before the
# program reads, so Enter is pressed only once the note is there.
status=
run_on_own_console() {
  local folder=$1 program=${2:-$tuvolo} keys="$1/../keys" shown="$1/../shown.raw"
  shift $(($# < 2 ? $# : 2))
  rm -f "$keys" && mkfifo "$keys"
  exec 3<>"$keys"
  (cd "$folder" && exec "$script_program" -qec "stty cols 200; exec '$wine' '$program' $*" /dev/null <"$keys" >"$shown") &
  local pid=$! waited=0
  until grep -q "Press Enter to close this window." "$shown" 2>/dev/null; do
    if ! kill -0 "$pid" 2>/dev/null; then
      exec 3>&-
      wait "$pid"; status=$?
      # Wine's own start failure (wine_start.sh): once more.
      if [ -z "${wine_start_again:-}" ] && wine_start_failed "$shown"; then
        wine_start_note "$program${*:+ $*}"
        wine_start_again=1 run_on_own_console "$folder" "$program" "$@"
        return
      fi
      fail "$folder: the run ended without the note"
      return
    fi
    ((waited++ < 600)) || { fail "$folder: no note after 60 s"; kill "$pid"; break; }
    sleep 0.1
  done
  sleep 1
  kill -0 "$pid" 2>/dev/null || fail "$folder: the run did not wait for Enter"
  printf '\r' >&3
  waited=0
  while kill -0 "$pid" 2>/dev/null && ((waited++ < 300)); do sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { fail "$folder: Enter did not end the run"; kill "$pid"; }
  wait "$pid"; status=$?
  exec 3>&-
  console_text "$shown" >"$folder/../shown.txt"
}

check_shown() {
  local case_folder=$1 expected=$2
  if ! diff -u "$expected" "$case_folder/shown.txt"; then
    fail "$case_folder: the console showed other text than expected"
  fi
}

rm -rf "$work" && mkdir -p "$work"

# Double-clicked in the unpacked folder: no stations.json, exit 2.
mkdir -p "$work/empty/folder"
run_on_own_console "$work/empty/folder"
[ "$status" = 2 ] || fail "without the lists: exit $status, expected 2"
{
  echo "$version_line"
  echo "cannot get station names : File not found. (os error 2)"
  note "$work/empty/folder" "$tuvolo" "$no_station_names"
  echo
} >"$work/empty/expected.txt"
check_shown "$work/empty" "$work/empty/expected.txt"

# Double-clicked beside the lists: the run converts them, then the note.
mkdir -p "$work/lists/folder"
cp "$fixtures/stations-2022-03-07.rsd" "$fixtures/stations.json" "$work/lists/folder/"
run_on_own_console "$work/lists/folder"
[ "$status" = 0 ] || fail "beside the lists: exit $status, expected 0"
[ -s "$work/lists/folder/ScreamerStations.json" ] || fail "beside the lists: no ScreamerStations.json"
# The run's own lines are the end-to-end tests' business; here: its last
# line, then the note.
{ echo "done."; note "$work/lists/folder" "$tuvolo"; echo; } >"$work/lists/expected-end.txt"
tail -n "$(wc -l <"$work/lists/expected-end.txt")" "$work/lists/shown.txt" >"$work/lists/shown-end.txt"
diff -u "$work/lists/expected-end.txt" "$work/lists/shown-end.txt" || fail "beside the lists: not \"done.\" and the note"

# Unpacked with its README.txt, double-clicked beside a newer list of
# another name: exit 3, the note names the list it looked for and -rs=.
mkdir -p "$work/newer/folder" "$work/newer/unpacked"
cp "$tuvolo" "$work/newer/unpacked/tuvolo.exe"
echo "tuvolo for Windows" >"$work/newer/unpacked/README.txt"
cp "$fixtures/stations.json" "$work/newer/folder/"
cp "$fixtures/stations-2022-03-07.rsd" "$work/newer/folder/stations-2024-06-01.rsd"
run_on_own_console "$work/newer/folder" "$work/newer/unpacked/tuvolo.exe"
[ "$status" = 3 ] || fail "beside a newer list: exit $status, expected 3"
{
  echo "$version_line"
  echo "read Radio Sure! data..."
  echo "something bad...file open/File not found. (os error 2)"
  note "$work/newer/folder" "$work/newer/unpacked/tuvolo.exe" "$no_radiosure_list" readme
  echo
} >"$work/newer/expected.txt"
check_shown "$work/newer" "$work/newer/expected.txt"

# A filter that keeps nothing, as one of the wrong case does: exit 4 and
# the note on the filters' case.
mkdir -p "$work/case/folder"
cp "$fixtures/stations-2022-03-07.rsd" "$fixtures/stations.json" "$work/case/folder/"
run_on_own_console "$work/case/folder" "$tuvolo" -gi=rock
[ "$status" = 4 ] || fail "with -gi=rock: exit $status, expected 4"
{ echo "cannot convert : Datas is empty. Do nothing !"; note "$work/case/folder" "$tuvolo" "$nothing_kept"; echo; } \
  >"$work/case/expected-end.txt"
tail -n "$(wc -l <"$work/case/expected-end.txt")" "$work/case/shown.txt" >"$work/case/shown-end.txt"
diff -u "$work/case/expected-end.txt" "$work/case/shown-end.txt" || fail "with -gi=rock: not the message and the note"

# Started from Wine's command prompt: the console is cmd's too. No note and
# no wait: with no key to come, the run ends by itself with its exit code.
mkdir -p "$work/shared/folder"
from_cmd() {
  (cd "$work/shared/folder" &&
    timeout 120 "$script_program" -qec "'$wine' cmd /c '$(windows_path "$tuvolo")'" /dev/null </dev/null >../shown.raw)
}
status=0
wine_start_retried "cmd /c tuvolo.exe" "$work/shared/shown.raw" -- from_cmd || status=$?
[ "$status" = 2 ] || fail "from cmd: exit $status, expected 2"
console_text "$work/shared/shown.raw" >"$work/shared/shown.txt"
printf '%s\n' "$version_line" "cannot get station names : File not found. (os error 2)" >"$work/shared/expected.txt"
check_shown "$work/shared" "$work/shared/expected.txt"

((failures == 0)) || { echo "$failures failure(s)"; exit 1; }
echo "the note shows on a console of tuvolo's own, and nowhere else"
