#!/usr/bin/env bash
# README.txt of the Windows release, followed as a user follows it: the zip
# unpacked into C:\tools, the lists in a folder "radio" in Aiko's Downloads,
# and every command README.txt shows typed into cmd under Wine in the folder
# its prompt names, in the order of the text. Where README.txt shows what
# the prompt answers, the console must show that ("..." standing for lines
# left out).
#
#   readme_txt_test.sh <release zip> <examples folder> <work folder>
#
# Runs in the Wine prefix that WINEPREFIX names, the build's own. Its drive
# C: gets the folders C:\tools and C:\Users\Aiko for the run: links into
# the work folder, removed again at the end. The commands go to cmd as one
# batch file, so that each sees the one before (the exit code that "echo
# %errorlevel%" shows, the code page that chcp sets), through script(1):
# on a console, as the user sees them, stdout and stderr in their order.
set -uo pipefail
zip=$(realpath "$1") examples=$(realpath "$2") work=$3
wine=${TUVOLO_WINE:-/usr/lib/wine/wine64}
source "$(dirname "$0")/../docs/transcript.sh"
source "$(dirname "$0")/wine_start.sh"
[ -n "${WINEPREFIX:-}" ] || { echo "readme_txt_test.sh runs in the Wine prefix of the build: set WINEPREFIX"; exit 2; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Wine's name for a path of this machine: drive Z: is its root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

rm -rf "$work" && mkdir -p "$work"
work=$(realpath "$work")

# The user's machine: the zip unpacked by Explorer's "Extract All..." into
# C:\tools, and the folder with the lists, an older and a newer one.
# (Made anew for a second session after Wine's own start failure.)
name=$(basename "$zip" .zip)
radio=$work/Aiko/Downloads/radio
users_machine() {
  rm -rf "$work/tools" "$work/Aiko"
  mkdir -p "$work/tools" "$radio"
  unzip -q "$zip" -d "$work/tools" || { echo "FAIL: cannot unpack $zip"; exit 1; }
  [ -f "$work/tools/$name/tuvolo.exe" ] || { echo "FAIL: no $name\\tuvolo.exe in the zip"; exit 1; }
  cp "$examples/stations-2022-03-07.rsd" "$examples/stations.json" "$radio/"
  cp "$examples/stations-2022-03-07.rsd" "$radio/stations-2024-06-01.rsd"
}
users_machine

drive_c=$WINEPREFIX/drive_c
links=("$drive_c/tools" "$drive_c/users/Aiko")
targets=("$work/tools" "$work/Aiko")
for i in "${!links[@]}"; do
  if [ -e "${links[i]}" ] && [ ! -L "${links[i]}" ]; then
    echo "FAIL: ${links[i]} is there already and not this test's"
    exit 1
  fi
done
remove_links() { for link in "${links[@]}"; do [ -L "$link" ] && rm -f "$link"; done; }
trap remove_links EXIT
for i in "${!links[@]}"; do ln -sfn "${targets[i]}" "${links[i]}"; done

# The examples of README.txt: a prompt line "  C:\folder>command", then the
# lines the prompt answers, up to the next blank line.
readme=$work/README.txt
sed 's/\r$//' "$work/tools/$name/README.txt" >"$readme"
mkdir -p "$work/steps"
awk -v steps="$work/steps" '
  /^  [A-Z]:\\[^>]*>./ {
    ++n
    prompt = substr($0, 3)
    at = index(prompt, ">")
    printf "%s", substr(prompt, 1, at - 1) >(steps "/" n ".folder")
    printf "%s", substr(prompt, at + 1) >(steps "/" n ".command")
    printf "" >(steps "/" n ".shown")
    inside = 1
    next
  }
  inside && /^$/ { inside = 0; next }
  inside {
    if (substr($0, 1, 2) != "  ") { print "FAIL: example " n ": its output line is not indented: " $0; inside = 0; next }
    print substr($0, 3) >(steps "/" n ".shown")
  }
  END { print n + 0 >(steps "/count") }' "$readme"
steps=$(cat "$work/steps/count")
((steps >= 10)) || fail "README.txt shows only $steps examples"

# One batch file: before each command a line that marks where its output
# begins, and a change of folder where the prompt names another one.
batch=$work/session.bat
{
  printf '@echo off\r\n'
  folder=
  for ((i = 1; i <= steps; ++i)); do
    printf 'echo @@@ example %d\r\n' "$i"
    if [ "$(cat "$work/steps/$i.folder")" != "$folder" ]; then
      folder=$(cat "$work/steps/$i.folder")
      printf 'cd /d %s\r\n' "$folder"
    fi
    printf '%s\r\n' "$(cat "$work/steps/$i.command")"
  done
  printf 'echo @@@ end\r\n'
} >"$batch"

# The Path that README.txt has the user set for "tuvolo" alone.
export WINEPATH="C:\\tools\\$name"
session() {
  (cd "$work" && timeout 300 script -qec "stty cols 250; exec '$wine' cmd /c '$(windows_path "$batch")'" /dev/null \
    </dev/null >"$work/shown.raw")
}
session
# Wine's own start failure of one of the session's programs
# (tests/windows/wine_start.sh): the whole session once more, on the user's
# machine as it was before it.
if wine_start_failed "$work/shown.raw"; then
  wine_start_note "a program of the README.txt session"
  users_machine
  session
fi
# The console's text: the terminal's escape sequences out (a move to the
# right stands for as many blanks), carriage returns out.
perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[A-Za-z]//g; s/\e\][^\a]*\a//g; s/\r//g' "$work/shown.raw" >"$work/shown.txt"
awk -v steps="$work/steps" '
  /^@@@ example [0-9]+$/ { out = steps "/" $3 ".actual"; printf "" >out; next }
  /^@@@ end$/ { out = ""; next }
  out != "" { print >out }' "$work/shown.txt"

for ((i = 1; i <= steps; ++i)); do
  command="$(cat "$work/steps/$i.folder")>$(cat "$work/steps/$i.command")"
  if [ ! -f "$work/steps/$i.actual" ]; then
    fail "example $i did not run: $command"
    continue
  fi
  check_shown README.txt "$command" "$work/steps/$i.shown" "$work/steps/$i.actual"
done

# What the commands without shown output were for: the newest backup back
# in place, and the checksum that certutil (only a stand-in under Wine)
# prints on Windows equal to the one beside tuvolo.exe.
[ ! -e "$radio/ScreamerStations.json.3" ] && [ -f "$radio/ScreamerStations.json" ] ||
  fail "the restore example did not put the newest backup in place"
exe_sum=$(sha256sum "$work/tools/$name/tuvolo.exe" | cut -d' ' -f1)
grep -qi "^$exe_sum " "$work/tools/$name/tuvolo.exe.sha256" || fail "tuvolo.exe.sha256 is not tuvolo.exe's SHA-256"

((failures == 0)) || { echo "$failures failure(s); the console's text is in $work/shown.txt"; exit 1; }
echo "README.txt: all $steps examples work as written"
