#!/usr/bin/env bash
# A README of the Windows release (README.txt, or README-ja.txt), followed
# as a user follows it: the zip unpacked into C:\tools, the lists in a
# folder of Aiko's Downloads, and every command the README shows typed into
# cmd under Wine in the folder its prompt names, in the order of the text.
# Where the README shows what the prompt answers, the console must show
# that ("..." standing for lines left out).
#
#   readme_txt_test.sh <release zip> <examples folder> <work folder> [<readme> <lists folder>]
#
# <readme> is README.txt (the default) or README-ja.txt, <lists folder> the
# name of the folder in Downloads (default radio). README-ja.txt is followed
# as a Japanese user follows it: on a Windows whose language is Japanese and
# whose code page is 932 (Wine takes both from LC_ALL; the terminal shows the
# console's Japanese text in a UTF-8 locale made with localedef into the work
# folder), its commands in a batch file in that code page, as Notepad saves
# one there. Its file must begin with UTF-8's byte order mark.
#
# Runs in the Wine prefix that WINEPREFIX names, the build's own. Its drive
# C: gets the folders C:\tools and C:\Users\Aiko for the run: links into
# the work folder, removed again at the end. The commands go to cmd as one
# batch file, so that each sees the one before (the exit code that "echo
# %errorlevel%" shows, the code page that chcp sets), through script(1):
# on a console, as the user sees them, stdout and stderr in their order.
set -uo pipefail
zip=$(realpath "$1") examples=$(realpath "$2") work=$3 readme_name=${4:-README.txt} lists=${5:-radio}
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
radio=$work/Aiko/Downloads/$lists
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

# The language of the user's Windows, and the code page of the batch file.
language_env=()
to_code_page=(cat)
if [ "$readme_name" = README-ja.txt ]; then
  mkdir -p "$work/locale"
  localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" || { echo "FAIL: no Japanese locale for the terminal"; exit 1; }
  language_env=(LOCPATH="$work/locale" LC_ALL=ja_JP.UTF-8)
  to_code_page=(iconv -f UTF-8 -t CP932)
  [ "$(head -c 3 "$work/tools/$name/$readme_name" | od -An -tx1 | tr -d ' ')" = efbbbf ] ||
    fail "$readme_name does not begin with UTF-8's byte order mark"
fi

# The examples of the README: a prompt line "  C:\folder>command", then the
# lines the prompt answers, up to the next blank line.
readme=$work/$readme_name
[ -f "$work/tools/$name/$readme_name" ] || { echo "FAIL: no $name\\$readme_name in the zip"; exit 1; }
sed '1s/^\xef\xbb\xbf//; s/\r$//' "$work/tools/$name/$readme_name" >"$readme"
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
((steps >= 10)) || fail "$readme_name shows only $steps examples"

# One batch file: before each command a line that marks where its output
# begins, and a change of folder where the prompt names another one, but
# for the prompt after a "cd" of the text's own, which must have brought
# the prompt there itself ("cd" alone shows where it is).
batch=$work/session.bat
{
  printf '@echo off\r\n'
  folder= changed_by_text=0
  for ((i = 1; i <= steps; ++i)); do
    printf 'echo @@@ example %d\r\n' "$i"
    if [ "$(cat "$work/steps/$i.folder")" != "$folder" ]; then
      folder=$(cat "$work/steps/$i.folder")
      ((changed_by_text)) || printf 'cd /d %s\r\n' "$folder"
    fi
    command=$(cat "$work/steps/$i.command")
    printf '%s\r\n' "$command"
    changed_by_text=0
    case $command in cd\ *) changed_by_text=1 ;; esac
  done
  printf 'echo @@@ end\r\n'
} | "${to_code_page[@]}" >"$batch"

# The Path that README.txt has the user set for "tuvolo" alone.
export WINEPATH="C:\\tools\\$name"
session() {
  (cd "$work" && timeout 300 env "${language_env[@]}" script -qec "stty cols 250; exec '$wine' cmd /c '$(windows_path "$batch")'" /dev/null \
    </dev/null >"$work/shown.raw")
}
session
# Wine's own start failure of one of the session's programs
# (tests/windows/wine_start.sh): the whole session once more, on the user's
# machine as it was before it.
if wine_start_failed "$work/shown.raw"; then
  wine_start_note "a program of the $readme_name session"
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
  check_shown "$readme_name" "$command" "$work/steps/$i.shown" "$work/steps/$i.actual"
done

# What the commands without shown output were for: the newest backup back
# in place, and the checksum that certutil (only a stand-in under Wine)
# prints on Windows equal to the one beside tuvolo.exe.
restored=$(sed -n 's/^  [A-Z]:.*>ren ScreamerStations\.json\.\([0-9]*\) ScreamerStations\.json$/\1/p' "$readme")
[ -n "$restored" ] || fail "$readme_name shows no restore of a backup"
newest=$(cd "$radio" && ls ScreamerStations.json.* 2>/dev/null | sed 's/.*\.//' | sort -n | tail -n 1)
[ ! -e "$radio/ScreamerStations.json.$restored" ] && [ -f "$radio/ScreamerStations.json" ] &&
  { [ -z "$newest" ] || ((newest < restored)); } ||
  fail "the restore example did not put the newest backup, .$restored, in place"

exe_sum=$(sha256sum "$work/tools/$name/tuvolo.exe" | cut -d' ' -f1)
grep -qi "^$exe_sum " "$work/tools/$name/tuvolo.exe.sha256" || fail "tuvolo.exe.sha256 is not tuvolo.exe's SHA-256"

((failures == 0)) || { echo "$failures failure(s); the console's text is in $work/shown.txt"; exit 1; }
echo "$readme_name: all $steps examples work as written"
