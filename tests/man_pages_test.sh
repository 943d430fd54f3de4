#!/usr/bin/env bash
# Checks the manual pages against the program.
#
#   man_pages_test.sh options [-e WORD]... TUVOLO PAGE...
#     Every option that "TUVOLO -h" lists, and no other, has an entry under
#     OPTIONS and appears in SYNOPSIS of each page; the Japanese help lists
#     the same options; each default file name of the help has an entry
#     under FILES; the page's title line names the version "TUVOLO -v" shows.
#     A cross-built TUVOLO runs through the emulator whose command, with its
#     own arguments, the -e words give, one word each.
#   man_pages_test.sh lint PAGE...
#     groff (with all warnings) and mandoc's checker find nothing to report.
#     Exits 77 (skipped) when neither tool is installed.
set -euo pipefail

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A line of roff source as plain text: font and spacing escapes removed,
# "\-" and "\(dq" written as the characters they stand for, a leading macro
# name dropped.
plain_text() {
  sed -E -e 's/\\f[BIRP]//g' -e 's/\\[%&c]//g' -e 's/\\-/-/g' -e 's/\\\(dq/"/g' \
    -e 's/^\.[A-Z]+ +//'
}

# The option names in a help text: each line that starts with an option,
# the option up to and including its "=", if any.
help_options() {
  { grep -oE '^-[a-z]+=?' || true; } | sort -u
}

# The lines of the section whose heading matches $2, in page $1.
section() {
  awk -v heading="$2" '
    /^\.SH / { inside = ($0 ~ "^\\.SH (" heading ")$"); next }
    inside' "$1"
}

# The tag line of every .TP paragraph in the input, as plain text.
tags() {
  awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' | plain_text
}

# The words of the emulator's command, when tuvolo is cross-built (-e).
emulator=()
run_tuvolo() {
  "${emulator[@]}" "$tuvolo" "$@"
}

check_options() {
  local tuvolo=$1
  shift
  local english japanese version defaults
  english=$(run_tuvolo -h | help_options)
  japanese=$(run_tuvolo -hj | help_options)
  version=$(run_tuvolo -v)
  version=${version##* }
  defaults=$(run_tuvolo -h | { grep -oE 'default name is "[^"]+"' || true; } | sed -E 's/.*"(.*)"/\1/' | sort -u)
  [ "$(wc -l <<<"$english")" -ge 10 ] || fail "-h lists only these options: $english"
  [ "$(wc -l <<<"$defaults")" -eq 3 ] || fail "-h names these default files: $defaults"
  [ "$english" = "$japanese" ] || fail "-h and -hj list different options: $english / $japanese"
  local page listed synopsis files name
  for page in "$@"; do
    [ -f "$page" ] || { fail "$page is missing"; continue; }
    listed=$(section "$page" 'OPTIONS|オプション' | tags | help_options)
    if [ "$listed" != "$english" ]; then
      fail "$page: OPTIONS has entries for" $listed "but -h lists" $english
    fi
    synopsis=$(section "$page" 'SYNOPSIS|書式' | plain_text | { grep -oE -- '-[a-z]+=?' || true; } | sort -u)
    if [ "$synopsis" != "$english" ]; then
      fail "$page: SYNOPSIS shows" $synopsis "but -h lists" $english
    fi
    files=$(section "$page" 'FILES|ファイル' | tags)
    for name in $defaults; do
      grep -qxF -- "$name" <<<"$files" || fail "$page: FILES has no entry for the default $name"
    done
    grep -qE "^\.TH TUVOLO 1 [0-9-]+ \"tuvolo $version\" " "$page" ||
      fail "$page: the title line does not name tuvolo $version"
  done
}

check_lint() {
  local groff=0 mandoc=0 page output
  command -v groff >/dev/null && groff=1
  command -v mandoc >/dev/null && mandoc=1
  if ((!groff && !mandoc)); then
    echo "neither groff nor mandoc is installed: the pages are not checked"
    exit 77
  fi
  ((groff)) || echo "groff is not installed: only mandoc checks the pages"
  ((mandoc)) || echo "mandoc is not installed: only groff checks the pages"
  for page in "$@"; do
    [ -f "$page" ] || { fail "$page is missing"; continue; }
    if ((groff)); then
      # -k: the input is UTF-8 (preconv); -z: check only, print nothing.
      if ! output=$(groff -k -man -Tutf8 -ww -z "$page" 2>&1) || [ -n "$output" ]; then
        fail "groff on $page:"$'\n'"$output"
      fi
    fi
    if ((mandoc)); then
      if ! output=$(mandoc -Tlint "$page" 2>&1) || [ -n "$output" ]; then
        fail "mandoc -Tlint on $page:"$'\n'"$output"
      fi
    fi
  done
}

mode=${1:?usage: man_pages_test.sh options [-e WORD]... TUVOLO PAGE... | lint PAGE...}
shift
case $mode in
  options)
    while [ "${1:-}" = -e ]; do
      emulator+=("${2:?-e needs a word}")
      shift 2
    done
    check_options "$@"
    shift
    ;;
  lint) check_lint "$@" ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
((failures == 0)) || exit 1
echo "$mode: checked $*"
