# Wine's rare start failure, told apart from a fault of tuvolo.exe's, for
# the scripts that run Windows programs under Wine (sourced):
#
#   source tests/windows/wine_start.sh
#
# About one start in five thousand, Wine 8.0 without its preloader finds the
# C heap of its own loader where it maps the page it shares with every
# Windows program, and the start ends before any Windows code runs: exit
# status 1 from `wine program.exe`, or CreateProcessW failing (error 1359)
# for a program started from another one, such as `wine cmd /c program.exe`
# ("Can't recognize ..." from cmd). With the channel err+virtual on
# (WINEDEBUG=-all,err+virtual, as scripts/lib.sh and the CTest settings set
# it), Wine says so on standard error in the line below; a fault of
# tuvolo's never prints it. docs/windows.md has the whole story.

wine_start_failure_line='err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data'

# True when one of the files holds Wine's line.
wine_start_failed() {
  grep -qsaF "$wine_start_failure_line" "$@"
}

# The line that says a start is run once more.
wine_start_note() {  # what ran
  echo "wine-start: Wine failed to start $1 (\"failed to map the shared user data\", Wine's own start failure, see docs/windows.md); running it once more" >&2
}

# Runs the command once, and once more when its output holds Wine's line,
# with a line on standard error saying so; the status is that of the last
# run. The files are where the command leaves what it printed, the command
# is a program or a function of the caller:
#
#   wine_start_retried "what ran" file... -- command...
wine_start_retried() {
  # The names of its own are unusual: the command, often a function of the
  # caller, sees them as it sees the caller's.
  local wine_start_label_=$1
  shift
  local wine_start_files_=()
  while [ "$#" -gt 0 ] && [ "$1" != -- ]; do
    wine_start_files_+=("$1")
    shift
  done
  shift
  local wine_start_status_=0
  "$@" || wine_start_status_=$?
  if wine_start_failed "${wine_start_files_[@]}"; then
    wine_start_note "$wine_start_label_"
    wine_start_status_=0
    "$@" || wine_start_status_=$?
  fi
  return "$wine_start_status_"
}
