# The pieces that the scripts in this folder share. A script sources it
# once it has changed into the project's root folder:
#
#   source scripts/lib.sh
#
# Nothing here runs by itself; each function is one step that two or more
# scripts take the same way.

# How many jobs a build or a test run takes at once, the one rule of every
# script: JOBS when set, otherwise the cores the step may use, at most 8.
# Those are the cores of the machine, or of the taskset list given (such as
# 0,1 or 0-3) that the step's programs are held to.
tuvolo_jobs() {
  if [ -n "${JOBS:-}" ]; then
    echo "$JOBS"
    return
  fi
  local cores=0 part
  if [ -n "${1:-}" ]; then
    for part in ${1//,/ }; do
      if [[ $part == *-* ]]; then cores=$((cores + ${part#*-} - ${part%-*} + 1)); else cores=$((cores + 1)); fi
    done
  else
    cores=$(nproc)
  fi
  echo $((cores < 8 ? cores : 8))
}

# Exports SOURCE_DATE_EPOCH, the time every release artifact carries: as
# given, otherwise the time of the last commit, or outside git midnight UTC
# of the release date in CMakeLists.txt.
tuvolo_source_date_epoch() {
  if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    local release_date
    release_date=$(sed -nE 's/^set\(TUVOLO_RELEASE_DATE ([0-9-]+)\)$/\1/p' CMakeLists.txt)
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date -u -d "$release_date" +%s)
  fi
  export SOURCE_DATE_EPOCH
}

# The plain native tuvolo in build/, that other builds are compared with:
# the folder is configured when it never was, and the program built or
# brought up to date, quietly.
tuvolo_native_program() {
  if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build build -j "$(tuvolo_jobs)" --target tuvolo >/dev/null
}

# The Wine that runs tuvolo.exe and its tests, with its settings exported: a
# prefix of the Windows build's own (WINEPREFIX, when not given), so that
# nothing in the user's ~/.wine is touched; quiet but for the one line with
# which Wine tells its own rare start failure (err+virtual; tests/windows/
# wine_start.sh, docs/windows.md), without the .NET and
# HTML engines it would offer to install; a UTF-8 locale, so that Wine
# turns the UTF-8 arguments it is given into the right wide command line.
# The prefix is set up on its first use.
tuvolo_wine=${TUVOLO_WINE:-/usr/lib/wine/wine64}
tuvolo_wineserver=/usr/lib/wine/wineserver64
tuvolo_wine_settings() {
  export WINEPREFIX="${WINEPREFIX:-$PWD/build-windows/wine-prefix}"
  export WINEDEBUG=-all,err+virtual
  export WINEDLLOVERRIDES="mscoree=;mshtml="
  export LC_ALL=C.UTF-8
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "setting up the Wine prefix $WINEPREFIX (Wine's first start, some seconds)"
    "$tuvolo_wine" wineboot --init </dev/null >/dev/null 2>&1 || true
    tuvolo_wine_wait  # the prefix is complete once its server has ended
  fi
}

# Waits until the prefix's Wine server has ended, so that a script leaves no
# Wine process behind.
tuvolo_wine_wait() {
  "$tuvolo_wineserver" -w || true
}

# The time each step of a script took: tuvolo_step_start once, then
# tuvolo_step_done NAME after each step; tuvolo_took lists them.
tuvolo_took=()
tuvolo_step_start() { tuvolo_step_started=$SECONDS; }
tuvolo_step_done() {
  tuvolo_took+=("$1 $((SECONDS - tuvolo_step_started)) s")
  tuvolo_step_started=$SECONDS
}

# Runs a command as root: directly when root, otherwise through sudo.
tuvolo_as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# Adds a foreign architecture to dpkg when it is missing, and updates apt's
# lists so that its packages can be found.
tuvolo_add_dpkg_architecture() {
  if ! dpkg --print-foreign-architectures | grep -qx "$1"; then
    echo "adding the $1 architecture to dpkg"
    tuvolo_as_root dpkg --add-architecture "$1"
    tuvolo_as_root apt-get -o DPkg::Lock::Timeout=600 update -qq
  fi
}

# Checks that the emulated C library can start a thread, before the tests
# do: a check of the set-up, not of tuvolo (a loader of another glibc build
# than the C library spins for ever in pthread_create, docs/targets.md).
#
#   tuvolo_check_emulated_threads TRIPLE EMULATOR...
tuvolo_check_emulated_threads() {
  local triple=$1
  shift
  local dir
  dir=$(mktemp -d)
  cat >"$dir/thread.cpp" <<'PROGRAM'
#include <cstdio>
#include <thread>
int main() {
  int value = 0;
  std::thread([&value] { value = 1; }).join();
  std::printf("%d\n", value);
}
PROGRAM
  "$triple-g++" -std=c++20 -O1 "$dir/thread.cpp" -o "$dir/thread"
  local answer
  answer=$(timeout 60 "$@" "$dir/thread" || true)
  rm -rf "$dir"
  if [ "$answer" != 1 ]; then
    echo "the emulated C library of $triple cannot start a thread ($*); see docs/targets.md" >&2
    return 1
  fi
}
