#!/usr/bin/env bash
# Wine's own rare start failure (docs/windows.md), caused on purpose, and
# how the project's Wine runs answer it: once more, with a line saying so,
# and only then. wine_usd_probe.c, preloaded into Wine's processes, takes
# the page of the shared user data before Wine maps it, in the process that
# Wine starts for a program of the given name: once (the first such start),
# or always.
#
#   wine_start_test.sh <wine> <tuvolo.exe> <tuvolo_tests.exe> <tuvolo_platform_windows_tests.exe>
#                      <script(1)> <source folder> <work folder>
#
# Exits 77 (skipped) without a host C compiler to build the probe.
set -uo pipefail
wine=$1 tuvolo=$2 tests_exe=$3 platform_tests_exe=$4 script_program=$5 source=$6 work=$7
source "$source/tests/windows/wine_start.sh"
export WINEDEBUG=-all,err+virtual

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

compiler=$(command -v cc || command -v gcc) || { echo "no host C compiler for the probe: skipped"; exit 77; }
rm -rf "$work" && mkdir -p "$work"
probe=$work/wine_usd_probe.so
"$compiler" -shared -fPIC -o "$probe" "$source/tests/windows/wine_usd_probe.c" || exit 1

note="wine-start: Wine failed to start"
# Runs the rest of the line with the probe taking the page for program $1:
# "once" or "always" ($2).
with_page_taken() {  # program name, once|always, command...
  local name=$1 how=$2
  shift 2
  local once=
  if [ "$how" = once ]; then
    once=$work/take-once
    touch "$once"
  fi
  LD_PRELOAD=$probe TUVOLO_USD_TAKE=$name TUVOLO_USD_TAKE_ONCE=$once "$@"
}

# --- tuvolo.exe started from the shell (scripts/compare-windows and the
# test scripts): wine_start_retried.
mkdir -p "$work/direct"
version_run() { "$wine" "$tuvolo" -v >"$work/direct/out" 2>"$work/direct/err"; }
status=0
with_page_taken tuvolo.exe once wine_start_retried "tuvolo.exe -v" "$work/direct/err" -- version_run \
  2>"$work/direct/said" || status=$?
[ "$status" = 0 ] || fail "shell, first start failed: exit $status after the second start, expected 0"
grep -q '^tuvolo version ' "$work/direct/out" || fail "shell, first start failed: no version line from the second start"
grep -qF "$note tuvolo.exe -v" "$work/direct/said" || fail "shell, first start failed: no line about the second start"

status=0
with_page_taken tuvolo.exe always wine_start_retried "tuvolo.exe -v" "$work/direct/err" -- version_run \
  2>"$work/direct/said" || status=$?
[ "$status" = 1 ] || fail "shell, every start failed: exit $status, expected 1"
[ "$(grep -c "$note" "$work/direct/said")" = 1 ] || fail "shell, every start failed: not exactly one second start"
wine_start_failed "$work/direct/err" || fail "shell, every start failed: Wine's line is not left in standard error"
[ -s "$work/direct/out" ] && fail "shell, every start failed: output from a start that failed"

# A fault of the program's own that ends the same way, status 1 and no
# output, but without Wine's line: no second start.
runs=0
silent_fault() { runs=$((runs + 1)); : >"$work/direct/err"; return 1; }
status=0
wine_start_retried "a silent fault" "$work/direct/err" -- silent_fault 2>"$work/direct/said" || status=$?
[ "$status" = 1 ] && [ "$runs" = 1 ] && [ ! -s "$work/direct/said" ] ||
  fail "a silent fault of the program's: exit $status after $runs run(s), expected 1 after 1, and no line"

# --- tuvolo.exe started by the test programs (tests/support/run_windows.cpp):
# CreateProcessW fails with error 1359.
cd "$(dirname "$tests_exe")" || exit 1
filter=--gtest_filter=ExitCodes.EveryWayARunEnds
status=0
with_page_taken tuvolo.exe once "$wine" "$tests_exe" "$filter" >"$work/tests.out" 2>&1 || status=$?
[ "$status" = 0 ] || fail "CreateProcessW, first start failed: the test failed ($status); see $work/tests.out"
grep -qF "$note tuvolo.exe (CreateProcessW: error 1359" "$work/tests.out" ||
  fail "CreateProcessW, first start failed: no line about the second start"
status=0
with_page_taken tuvolo.exe always "$wine" "$tests_exe" "$filter" >"$work/tests.out" 2>&1 || status=$?
[ "$status" != 0 ] && grep -qF "CreateProcessW failed with error 1359" "$work/tests.out" ||
  fail "CreateProcessW, every start failed: the test did not fail with the start's error"

# The platform tests start their own program as a child the same way; its
# command line begins with "prog".
status=0
with_page_taken prog once "$wine" "$platform_tests_exe" \
  --gtest_filter=WindowsPlatform.RedirectedConsoleStreamsGetTheBytesUnchanged >"$work/child.out" 2>&1 || status=$?
[ "$status" = 0 ] && grep -qF "$note the child (CreateProcessW: error 1359" "$work/child.out" ||
  fail "platform tests' child, first start failed: exit $status; see $work/child.out"

# --- a test program started by CTest (wine_once_more.sh).
status=0
with_page_taken "$(basename "$tests_exe")" once bash "$source/tests/windows/wine_once_more.sh" "$wine" "$tests_exe" \
  --gtest_filter=Utf8* >"$work/ctest.out" 2>&1 || status=$?
[ "$status" = 0 ] && grep -qF "$note $(basename "$tests_exe")" "$work/ctest.out" && grep -q PASSED "$work/ctest.out" ||
  fail "CTest's start, first start failed: exit $status; see $work/ctest.out"

# --- the console checks (wine_console.cmake): redirected and on a console.
status=0
with_page_taken tuvolo.exe once cmake -DSCRIPT="$script_program" -DEMULATOR="$wine" -DTUVOLO="$tuvolo" \
  -DWORK="$work/console" -P "$source/tests/console_help.cmake" >"$work/console.out" 2>&1 || status=$?
[ "$status" = 0 ] && grep -qF "$note tuvolo.exe -hj, redirected" "$work/console.out" ||
  fail "console check, first start failed: exit $status; see $work/console.out"
status=0
with_page_taken tuvolo.exe always cmake -DSCRIPT="$script_program" -DEMULATOR="$wine" -DTUVOLO="$tuvolo" \
  -DWORK="$work/console" -P "$source/tests/console_help.cmake" >"$work/console.out" 2>&1 || status=$?
[ "$status" != 0 ] || fail "console check, every start failed: passed"

((failures == 0)) || { echo "$failures failure(s)"; exit 1; }
echo "Wine's own start failure: started once more, with a line saying so; a second failure, or a silent fault, still fails"
