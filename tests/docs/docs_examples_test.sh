#!/usr/bin/env bash
# Runs the commands that the README and the manual pages show, as written.
#
#   docs_examples_test.sh readme SOURCE_DIR
#     Every command of a "console" block of SOURCE_DIR/README.md ("$ " and
#     the command; the lines after it are its output), in the order of the
#     text, as one shell session in a fresh copy of the sources, the way a
#     newcomer types them after a clone. Where the README shows output, the
#     command's output (standard output and error together) must be that
#     ("..." standing for any number of lines). A command that ends with an
#     exit code other than 0 must be followed by "echo $?", which shows it.
#     "./scripts/test" runs this suite and so is not run here: instead .ci/run
#     must run it. A version line shown ("tuvolo version X.Y.Z") stands for
#     the version in CMakeLists.txt.
#   docs_examples_test.sh man TUVOLO EXAMPLES PAGE...
#     Every command of each page's EXAMPLES, with TUVOLO as "tuvolo", in a
#     folder with the sample pair of EXAMPLES and the files the examples
#     name; each must end with exit code 0, and all pages show the same
#     commands.
#   docs_examples_test.sh installed TUVOLO EXAMPLES README
#     Every command ("    $ " and the command) of the installed program's
#     README, in order, as one session in a fresh folder with TUVOLO as
#     "tuvolo" and EXAMPLES where the README names the installed sample
#     pair; each must end with exit code 0. The manual page commands are
#     left to the package's check, which installs the package.
set -uo pipefail
source "$(dirname "$0")/transcript.sh"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

check_readme() {
  local source
  source=$(realpath "$1")
  local tree=$work/tuvolo steps=$work/steps
  mkdir -p "$tree" "$steps"
  # The sources as a clone has them.
  if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source" && git ls-files -z | xargs -0 cp --parents -t "$tree")
  else
    (cd "$source" && tar -c --exclude='./build*' . | tar -x -C "$tree")
  fi

  awk -v steps="$steps" '
    /^```console$/ { inside = 1; next }
    inside && /^```$/ { inside = 0; next }
    inside && /^\$ / { ++n; printf "%s\n", substr($0, 3) >(steps "/" n ".command"); printf "" >(steps "/" n ".shown"); next }
    inside && n { print >(steps "/" n ".shown") }
    END { print n + 0 >(steps "/count") }' "$source/README.md"
  # The version line the README shows stands for the version of these
  # sources: a release changes the version in CMakeLists.txt alone.
  local version
  version=$(sed -nE 's/^project\(tuvolo VERSION ([0-9.]+) .*/\1/p' "$source/CMakeLists.txt")
  [ -n "$version" ] || fail "no project version in CMakeLists.txt"
  sed -i -E "s/^tuvolo version [0-9]+\.[0-9]+\.[0-9]+\$/tuvolo version $version/" "$steps"/*.shown
  local count i command
  count=$(cat "$steps/count")
  ((count >= 5)) || fail "README.md shows only $count commands"

  # One session: a line that marks where each command's output begins, and
  # one with its exit code after it; $? is handed on to the next command.
  {
    echo 'exec 2>&1'
    # Each process of the session gets two minutes of processor time: a
    # program that loops is killed there (exit code 137, or 152 where the
    # system sends SIGXCPU first), not at the session's limit, which a
    # build from scratch needs, and the session ends with it.
    echo 'ulimit -t 120'
    echo 'status=0'
    for ((i = 1; i <= count; ++i)); do
      command=$(cat "$steps/$i.command")
      echo "echo '@@@ command $i'"
      if [ "$command" = "./scripts/test" ]; then
        echo "echo '@@@ exit 0'"
        continue
      fi
      echo '(exit $status)'
      printf '%s\n' "$command"
      echo "status=\$?; echo \"@@@ exit \$status\"; case \$status in 137 | 152) exit ;; esac"
    done
  } >"$work/session.sh"
  (cd "$tree" && timeout 900 bash --noprofile --norc "$work/session.sh" </dev/null >"$work/session.out")
  awk -v steps="$steps" '
    /^@@@ command [0-9]+$/ { n = $3; out = steps "/" n ".actual"; printf "" >out; next }
    /^@@@ exit [0-9]+$/ { print $3 >(steps "/" n ".exit"); out = ""; next }
    out != "" { print >out }' "$work/session.out"

  for ((i = 1; i <= count; ++i)); do
    command=$(cat "$steps/$i.command")
    if [ ! -f "$steps/$i.exit" ]; then
      fail "README.md: \$ $command did not end"
      continue
    fi
    if [ "$command" = "./scripts/test" ]; then
      grep -qx 'exec ./scripts/test' "$tree/.ci/run" || fail "README.md: .ci/run does not run ./scripts/test"
      echo "run by CI: \$ $command"
      continue
    fi
    local code next=
    code=$(cat "$steps/$i.exit")
    [ -f "$steps/$((i + 1)).command" ] && next=$(cat "$steps/$((i + 1)).command")
    if [ "$code" != 0 ] && [ "$next" != 'echo $?' ]; then
      fail "README.md: \$ $command ended with exit code $code, and the README does not show it"
    fi
    check_shown README.md "\$ $command" "$steps/$i.shown" "$steps/$i.actual"
  done
}

# The lines of the EXAMPLES section (English or Japanese heading) of page $1
# between .EX and .EE, as plain text.
page_examples() {
  awk '
    /^\.SH / { inside = ($0 == ".SH EXAMPLES" || $0 == ".SH 例"); next }
    inside && /^\.EX/ { example = 1; next }
    inside && /^\.EE/ { example = 0; next }
    inside && example' "$1" | sed -e 's/\\-/-/g' -e 's/\\(dq/"/g' -e 's/\\e/\\/g'
}

check_man() {
  local tuvolo examples
  tuvolo=$(realpath "$1") examples=$(realpath "$2")
  shift 2
  mkdir -p "$work/bin"
  ln -s "$tuvolo" "$work/bin/tuvolo"
  local page first=
  for page in "$@"; do
    page_examples "$page" >"$work/examples"
    [ -s "$work/examples" ] || { fail "$page shows no examples"; continue; }
    if [ -z "$first" ]; then
      first=$page
      cp "$work/examples" "$work/first-examples"
    elif ! cmp -s "$work/first-examples" "$work/examples"; then
      fail "$page shows other commands than $first"
      diff -u "$work/first-examples" "$work/examples"
    fi
    local command n=0
    while IFS= read -r command; do
      n=$((n + 1))
      # A folder as the page's reader has it: the sample pair, and the
      # newer list and the other Screamer Radio list that examples name.
      local folder=$work/run-$n-$(basename "$(dirname "$(dirname "$page")")")
      mkdir -p "$folder"
      cp "$examples/stations-2022-03-07.rsd" "$examples/stations.json" "$folder/"
      cp "$examples/stations-2022-03-07.rsd" "$folder/stations-2024-06-01.rsd"
      cp "$examples/stations.json" "$folder/my stations.json"
      if (cd "$folder" && PATH="$work/bin:$PATH" bash -c "$command" >out 2>&1); then
        echo "ran:     $page: $command"
      else
        fail "$page: $command ended with exit code $?:"
        cat "$folder/out"
      fi
    done <"$work/examples"
  done
}

check_installed() {
  local tuvolo examples readme
  tuvolo=$(realpath "$1") examples=$(realpath "$2") readme=$3
  mkdir -p "$work/bin" "$work/installed"
  ln -sf "$tuvolo" "$work/bin/tuvolo"
  local command n=0
  while IFS= read -r command; do
    n=$((n + 1))
    case $command in
      man\ *) echo "left to the package check: $command"; continue ;;
    esac
    command=${command//\/usr\/share\/doc\/tuvolo\/examples/$examples}
    if (cd "$work/installed" && PATH="$work/bin:$PATH" bash -c "$command" >"$work/out" 2>&1); then
      echo "ran:     $command"
    else
      fail "$readme: $command ended with exit code $?:"
      cat "$work/out"
    fi
  done < <(sed -n 's/^    \$ //p' "$readme")
  ((n >= 3)) || fail "$readme shows only $n commands"
}

mode=${1:?usage: docs_examples_test.sh readme SOURCE_DIR | man TUVOLO EXAMPLES PAGE... | installed TUVOLO EXAMPLES README}
shift
case $mode in
  readme) check_readme "$@" ;;
  man) check_man "$@" ;;
  installed) check_installed "$@" ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
((failures == 0)) || exit 1
echo "$mode: every example works as written"
