#!/usr/bin/env bash
# What tuvolo shows when one of its two lists is saved in another text
# encoding, as the table in README.txt and docs/windows.md gives it (and a
# part of it README-ja.txt), made from the sample pair in examples/ saved
# the ways Notepad saves a file, the stations.json as the sample with an
# accented and a Japanese title, examples/stations-accented.json.
#
#   encodings_table.sh print TUVOLO EXAMPLES
#     prints the table: per list and encoding, the exit code and the lines
#     the console shows after the version line (the first four, then the
#     last one; long lines cut at 74 characters)
#   encodings_table.sh check TUVOLO EXAMPLES DOCUMENT...
#     fails unless each document holds that table, entry by entry
#   encodings_table.sh check-some TUVOLO EXAMPLES DOCUMENT...
#     fails unless each entry of each document is one of the table's, in
#     the table's order, and each document holds some
#
# The runs happen on a terminal, through script(1), so that the lines come
# in the order a console shows them, with the control characters of a UTF-16
# file shown as \u0000 as a console shows them; a cross-built tuvolo runs
# through the emulator that TUVOLO_EMULATOR names (Wine: on its console).
set -euo pipefail
source "$(dirname "$0")/../windows/wine_start.sh"
mode=${1:?usage: encodings_table.sh print|check TUVOLO EXAMPLES [DOCUMENT...]}
tuvolo=$(realpath "$2") examples=$(realpath "$3")
shift 3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rsd=stations-2022-03-07.rsd
list=stations.json

# The file $2 saved in encoding $1, as Notepad writes it: UTF-16 with its
# byte order mark, ANSI as the code page of a Western Windows (Windows-1252)
# or of a Japanese one (CP932), with the nearest plain letter or "?" for
# every character that code page lacks.
save_as() {
  case $1 in
    "UTF-8") cat "$2" ;;
    "UTF-8 with BOM") printf '\xef\xbb\xbf' && cat "$2" ;;
    "UTF-16 LE") printf '\xff\xfe' && iconv -f UTF-8 -t UTF-16LE "$2" ;;
    "UTF-16 BE") printf '\xfe\xff' && iconv -f UTF-8 -t UTF-16BE "$2" ;;
    "ANSI") iconv -f UTF-8 -t WINDOWS-1252//TRANSLIT "$2" ;;
    "ANSI-932") iconv -f UTF-8 -t CP932//TRANSLIT "$2" ;;
  esac
}

# How the heading names encoding $1.
encoding_name() {
  case $1 in
    "ANSI-932") printf '"ANSI" (CP932)' ;;
    *) printf '"%s"' "$1" ;;
  esac
}

# One run in folder $1 on a terminal: the exit code in $1/status, the
# console's lines in $1/shown, the number of lines printed in $1/printed.
run_on_terminal() {
  local command="'$tuvolo'"
  # Under Wine from a command prompt, whose console it shares: alone on a
  # console of its own tuvolo.exe would end with its note and wait.
  [ -n "${TUVOLO_EMULATOR:-}" ] && command="'$TUVOLO_EMULATOR' cmd /c '$(printf 'Z:%s' "${tuvolo//\//\\}")'"
  # Each run once more after Wine's own start failure (tests/windows/wine_start.sh).
  on_terminal() { (cd "$1" && script -qec "stty cols 250; $command; echo \$? >status" /dev/null </dev/null >shown.raw); }
  wine_start_retried "tuvolo.exe on a terminal in $1" "$1/shown.raw" -- on_terminal "$1"
  # The lines printed, counted without a terminal, which would break the
  # long ones at its width; the second run finds its user station file
  # moved aside and so prints the same.
  redirected() { (cd "$1" && ${TUVOLO_EMULATOR:+"$TUVOLO_EMULATOR"} "$tuvolo" </dev/null >printed.raw 2>&1) || true; }
  wine_start_retried "tuvolo.exe in $1" "$1/printed.raw" -- redirected "$1"
  wc -l <"$1/printed.raw" >"$1/printed"
  # The terminal's escape sequences out (a move to the right stands for as
  # many blanks), carriage returns out.
  perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[A-Za-z]//g; s/\e\][^\a]*\a//g; s/\r//g' "$1/shown.raw" >"$1/shown"
}

# One entry: file $1 saved as $2.
entry() {
  local folder="$work/$1 $2"
  mkdir -p "$folder"
  if [ "$1" = "$rsd" ]; then
    save_as "$2" "$examples/$rsd" >"$folder/$rsd"
    cp "$examples/$list" "$folder/$list"
  else
    save_as "$2" "$examples/stations-accented.json" >"$folder/$list"
    cp "$examples/$rsd" "$folder/$rsd"
  fi
  run_on_terminal "$folder"
  printf '  %s saved as %s (exit code %s, %s lines):\n' "$1" "$(encoding_name "$2")" "$(cat "$folder/status")" \
    "$(cat "$folder/printed")"
  tail -n +2 "$folder/shown" | LC_ALL=C awk '
    { line[NR] = length($0) > 74 ? substr($0, 1, 71) "..." : $0 }
    END {
      for (i = 1; i <= NR && i <= 4; ++i) print "    " line[i]
      if (NR > 5) print "    ..."
      if (NR > 4) print "    " line[NR]
    }'
}

table() {
  local file encoding first=1
  for file in "$rsd" "$list"; do
    for encoding in "UTF-8" "UTF-8 with BOM" "UTF-16 LE" "UTF-16 BE" "ANSI" "ANSI-932"; do
      # A stations.json in UTF-8 gives the same run as the .rsd in UTF-8.
      [ "$file" = "$list" ] && [ "$encoding" = "UTF-8" ] && continue
      ((first)) || echo
      first=0
      entry "$file" "$encoding"
    done
  done
}

# The table's entries in a document: each from its heading line to the
# last indented line after it, blank lines between entries kept.
entries_in() {
  sed 's/\r$//' "$1" | awk '
    /^  [^ ]+ saved as "[^"]*"( \(CP932\))? \(exit code [0-9]+, [0-9]+ lines\):$/ { inside = 1; if (seen) print ""; seen = 1; print; next }
    inside && /^    / { print; next }
    { inside = 0 }'
}

case $mode in
  print) table ;;
  check)
    table >"$work/measured"
    failures=0
    for document in "$@"; do
      entries_in "$document" >"$work/documented"
      if ! diff -u --label "$document" --label measured "$work/documented" "$work/measured"; then
        echo "FAIL: $document does not show what each encoding gives"
        failures=$((failures + 1))
      fi
    done
    ((failures == 0)) || exit 1
    echo "the encodings table in $* is what tuvolo shows"
    ;;
  check-some)
    table >"$work/measured"
    # One entry a line, its lines joined, so that the document's entries
    # can be looked for in the table in order.
    one_a_line() { awk 'BEGIN { RS = ""; FS = "\n" } { gsub(/\n/, "\\n"); print }' "$1"; }
    one_a_line "$work/measured" >"$work/measured-entries"
    failures=0
    for document in "$@"; do
      entries_in "$document" >"$work/documented"
      one_a_line "$work/documented" >"$work/documented-entries"
      if [ ! -s "$work/documented-entries" ]; then
        echo "FAIL: $document shows no entry of the table"
        failures=$((failures + 1))
      elif ! awk 'NR == FNR { measured[++n] = $0; next }
                  { while (at < n && measured[++at] != $0) {} if (measured[at] != $0) { print "not measured, or out of order: " $0; bad = 1 } }
                  END { exit bad }' "$work/measured-entries" "$work/documented-entries"; then
        echo "FAIL: $document shows an entry that is not what tuvolo shows"
        cat "$work/measured"
        failures=$((failures + 1))
      fi
    done
    ((failures == 0)) || exit 1
    echo "every entry of the encodings table in $* is what tuvolo shows"
    ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
