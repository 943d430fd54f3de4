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
#
# The note is checked in English and, on a Windows whose interface language
# is Japanese, in Japanese: Wine takes that language from LC_ALL, and shows
# the console's Japanese text on the terminal only in a locale of the machine
# whose character set is UTF-8, made here with localedef into the work folder.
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
There is no stations*.json in the folder. Copy Screamer Radio's own
stations.json from its folder into this one, name another list with
-df=, as in
  -df="my stations.json"
or do without it (and without the check for stations that Screamer
Radio has already) with -df=-
TEXT
)$'\n'
# After exit 3 in a folder with lists of two other dates, for program $1.
no_radiosure_list() {
  cat <<TEXT
It could not use Radio Sure!'s station list (the line above says why),
  stations-2022-03-07.rsd
The folder holds these Radio Sure! lists, newest first:
  stations-2025-11-30.rsd
  stations-2024-06-01.rsd
To convert the newest, type this in a command prompt there (see below):
  "$(windows_path "$1")" -rs=stations-2025-11-30.rsd
TEXT
}
nothing_kept=$(cat <<'TEXT'
No station was left to write, so nothing was written: the counts above
show how many stations were read and how many are new. The filters
(-gi=, -ge=, -ni=, -ne=) are case-sensitive: -gi=rock does not keep
the genre "Rock".
TEXT
)$'\n'
# The sample list saved as "ANSI" on a Japanese Windows: its Japanese and
# Cyrillic lines are CP932, no UTF-8.
not_utf8_lines=$(cat <<'TEXT'
2 lines of the Radio Sure! list are not UTF-8 and were left out
(among the "illigal tsv data?" lines above). The list is probably saved in
another encoding: as "ANSI", which is CP932 (Shift_JIS) on a Japanese
Windows and another code page elsewhere. Open it in Notepad on the
Windows that saved it, choose "Save as", pick "UTF-8" as the encoding
at the bottom of the dialog, save it and run tuvolo again.
TEXT
)$'\n'

# The same notes on a Japanese Windows.
note_ja() {
  printf '\n%s\n%s\n  %s\n' "tuvolo はコンソール プログラムです。コマンド プロンプトから実行します。" \
    "ファイルは現在のフォルダーで探しました:" "$(windows_path "$1")"
  printf "%s" "${3:-}"
  cat <<TEXT
自分で実行するには、局リストのあるフォルダーでコマンド プロンプトを開き
(エクスプローラーのアドレス バーに cmd と入力して Enter キーを押します)、
プログラムをフォルダー付きで入力します。例:
  "$(windows_path "$2")" -hj
でオプションの説明を表示し、-hj を付けなければそのフォルダーのリストを
変換します。
TEXT
  [ "${4:-}" = readme ] && echo "詳しくは tuvolo.exe と同じフォルダーの README-ja.txt をご覧ください。"
  printf '\nEnter キーを押すとこのウィンドウを閉じます。\n'
}
no_station_names_ja=$(cat <<'TEXT'
Screamer Radio の局リストを使えませんでした (理由は上の行のとおり):
  stations.json
このフォルダーには stations*.json がありません。Screamer Radio のフォルダー
から stations.json をこのフォルダーにコピーするか、別のリストを -df= で
指定します。例:
  -df="my stations.json"
Screamer Radio のリストなしで (Screamer Radio にすでにある局を除かずに)
変換するには -df=- を付けます。
TEXT
)$'\n'
no_radiosure_list_ja() {
  cat <<TEXT
Radio Sure! の局リストを使えませんでした (理由は上の行のとおり):
  stations-2022-03-07.rsd
このフォルダーにある Radio Sure! のリスト (新しい順):
  stations-2025-11-30.rsd
  stations-2024-06-01.rsd
いちばん新しいリストを変換するには、コマンド プロンプト (下記) で次のように
入力します:
  "$(windows_path "$1")" -rs=stations-2025-11-30.rsd
TEXT
}
nothing_kept_ja=$(cat <<'TEXT'
書き出す局が 1 つも残らなかったため、何も書き出していません。上の数は
読み込んだ局と新しい局の数です。フィルター (-gi=, -ge=, -ni=, -ne=) は
大文字と小文字を区別します。-gi=rock ではジャンル "Rock" は残りません。
TEXT
)$'\n'
not_utf8_lines_ja=$(cat <<'TEXT'
Radio Sure! のリストのうち 2 行は UTF-8 ではないため、読み飛ばしました
(上の "illigal tsv data?" の行に含まれます)。
リストはおそらく別の文字コード、"ANSI" (日本語の Windows では CP932、
Shift_JIS ともいいます) などで保存されています。保存した Windows の
メモ帳で開き、[名前を付けて保存] でダイアログ下部の [文字コード] を
"UTF-8" にして保存し、もう一度実行してください。
TEXT
)$'\n'

# The last line of the note, which the run shows before it waits: English
# unless the case sets it, with the environment of the run's language.
note_end="Press Enter to close this window."
language_env=()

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
  (cd "$folder" && exec env "${language_env[@]}" "$script_program" -qec "stty cols 200; exec '$wine' '$program' $*" /dev/null \
    <"$keys" >"$shown") &
  local pid=$! waited=0
  until grep -qF "$note_end" "$shown" 2>/dev/null; do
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
cp "$fixtures/stations-2022-03-07.rsd" "$work/newer/folder/stations-2025-11-30.rsd"
run_on_own_console "$work/newer/folder" "$work/newer/unpacked/tuvolo.exe"
[ "$status" = 3 ] || fail "beside a newer list: exit $status, expected 3"
{
  echo "$version_line"
  echo "read Radio Sure! data..."
  echo "something bad...file open/File not found. (os error 2)"
  note "$work/newer/folder" "$work/newer/unpacked/tuvolo.exe" "$(no_radiosure_list "$work/newer/unpacked/tuvolo.exe")"$'\n' readme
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

# Double-clicked beside a list saved as "ANSI" on a Japanese Windows: the
# run converts what is UTF-8 and ends "done.", the note counts the lines
# that are not.
mkdir -p "$work/cp932/folder"
iconv -f UTF-8 -t CP932//TRANSLIT "$fixtures/stations-2022-03-07.rsd" >"$work/cp932/folder/stations-2022-03-07.rsd"
cp "$fixtures/stations.json" "$work/cp932/folder/"
run_on_own_console "$work/cp932/folder"
[ "$status" = 0 ] || fail "with a CP932 list: exit $status, expected 0"
{ echo "done."; note "$work/cp932/folder" "$tuvolo" "$not_utf8_lines"; echo; } >"$work/cp932/expected-end.txt"
tail -n "$(wc -l <"$work/cp932/expected-end.txt")" "$work/cp932/shown.txt" >"$work/cp932/shown-end.txt"
diff -u "$work/cp932/expected-end.txt" "$work/cp932/shown-end.txt" || fail "with a CP932 list: not \"done.\" and the note"
grep -qx "illigal tsv data? : line no.17" "$work/cp932/shown.txt" || fail "with a CP932 list: line 17 not refused"

# Double-clicked beside a stations.json that Notepad saved "UTF-8 with
# BOM": exit 2, and the note says how to save it as UTF-8.
mkdir -p "$work/bom/folder"
{ printf '\xef\xbb\xbf'; cat "$fixtures/stations.json"; } >"$work/bom/folder/stations.json"
cp "$fixtures/stations-2022-03-07.rsd" "$work/bom/folder/"
run_on_own_console "$work/bom/folder"
[ "$status" = 2 ] || fail "with a stations.json with a BOM: exit $status, expected 2"
{
  echo "$version_line"
  echo "cannot get station names : expected value at line 1 column 1"
  note "$work/bom/folder" "$tuvolo" "$(cat <<'TEXT'
It could not use Screamer Radio's station list (the line above says why),
  stations.json
The list is probably not saved as UTF-8, as tuvolo reads it, but as
"UTF-8 with BOM", as "Unicode" (UTF-16) or as "ANSI" (on a Japanese
Windows CP932, also called Shift_JIS). Open it in Notepad, choose "Save
as", pick "UTF-8" as the encoding at the bottom of the dialog, save it
under its name and run tuvolo again.
TEXT
)"$'\n'
  echo
} >"$work/bom/expected.txt"
check_shown "$work/bom" "$work/bom/expected.txt"

# The same endings on a Japanese Windows: the note in Japanese, README-ja.txt
# named where it lies beside tuvolo.exe. The lines before the note are the
# run's own (the system's texts in them in Japanese): only the note and the
# exit codes are checked here.
mkdir -p "$work/locale"
if ! localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" 2>"$work/locale/localedef.txt"; then
  fail "no Japanese locale for the terminal (localedef: $(cat "$work/locale/localedef.txt"))"
else
  language_env=(LOCPATH="$work/locale" LC_ALL=ja_JP.UTF-8)
  note_end="Enter キーを押すとこのウィンドウを閉じます。"
  # check_note_end <case> <exit code expected> <exit code> <expected note>
  check_note_end() {
    [ "$3" = "$2" ] || fail "$1 in Japanese: exit $3, expected $2"
    printf '%s\n\n' "$4" >"$work/$1/expected-end.txt"
    tail -n "$(wc -l <"$work/$1/expected-end.txt")" "$work/$1/shown.txt" >"$work/$1/shown-end.txt"
    diff -u "$work/$1/expected-end.txt" "$work/$1/shown-end.txt" || fail "$1 in Japanese: not the note"
  }
  mkdir -p "$work/ja-empty/folder"
  run_on_own_console "$work/ja-empty/folder"
  check_note_end ja-empty 2 "$status" "$(note_ja "$work/ja-empty/folder" "$tuvolo" "$no_station_names_ja")"

  mkdir -p "$work/ja-lists/folder"
  cp "$fixtures/stations-2022-03-07.rsd" "$fixtures/stations.json" "$work/ja-lists/folder/"
  run_on_own_console "$work/ja-lists/folder"
  check_note_end ja-lists 0 "$status" "done.
$(note_ja "$work/ja-lists/folder" "$tuvolo")"

  mkdir -p "$work/ja-newer/folder" "$work/ja-newer/unpacked"
  cp "$tuvolo" "$work/ja-newer/unpacked/tuvolo.exe"
  echo "tuvolo for Windows" >"$work/ja-newer/unpacked/README.txt"
  echo "Windows 版 tuvolo" >"$work/ja-newer/unpacked/README-ja.txt"
  cp "$fixtures/stations.json" "$work/ja-newer/folder/"
  cp "$fixtures/stations-2022-03-07.rsd" "$work/ja-newer/folder/stations-2024-06-01.rsd"
  cp "$fixtures/stations-2022-03-07.rsd" "$work/ja-newer/folder/stations-2025-11-30.rsd"
  run_on_own_console "$work/ja-newer/folder" "$work/ja-newer/unpacked/tuvolo.exe"
  check_note_end ja-newer 3 "$status" "$(note_ja "$work/ja-newer/folder" "$work/ja-newer/unpacked/tuvolo.exe" \
    "$(no_radiosure_list_ja "$work/ja-newer/unpacked/tuvolo.exe")"$'\n' readme)"

  mkdir -p "$work/ja-case/folder"
  cp "$fixtures/stations-2022-03-07.rsd" "$fixtures/stations.json" "$work/ja-case/folder/"
  run_on_own_console "$work/ja-case/folder" "$tuvolo" -gi=rock
  check_note_end ja-case 4 "$status" "cannot convert : Datas is empty. Do nothing !
$(note_ja "$work/ja-case/folder" "$tuvolo" "$nothing_kept_ja")"

  mkdir -p "$work/ja-cp932/folder"
  cp "$work/cp932/folder/stations-2022-03-07.rsd" "$fixtures/stations.json" "$work/ja-cp932/folder/"
  run_on_own_console "$work/ja-cp932/folder"
  check_note_end ja-cp932 0 "$status" "done.
$(note_ja "$work/ja-cp932/folder" "$tuvolo" "$not_utf8_lines_ja")"
  language_env=()
  note_end="Press Enter to close this window."
fi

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
