#!/usr/bin/env bash
# Checks that the documents name only what exists in the sources.
#
#   doc_names_test.sh check SOURCE_DIR [DOCUMENT...]
#     In each DOCUMENT (default: README.md, docs/*.md and the manual pages
#     man/*.1.in of SOURCE_DIR):
#     - every repository path (one that starts with src/, tests/, scripts/,
#       bench/, docs/, cmake/, packaging/ or man/, a "*" standing for any
#       part of a name) and every relative link of a Markdown document names
#       a file or folder of SOURCE_DIR;
#     - every code name in backticks that looks like a function, a type, a
#       test or a benchmark (a qualified name "a::b", a snake_case or
#       CamelCase name, a test "Suite.Name", a name "BM_..."), and every
#       source file named by its name alone ("main.cpp"), is found in the
#       code of SOURCE_DIR (src/, tests/ but its data, bench/, fuzz/,
#       scripts/, cmake/, packaging/, .ci/ and the CMakeLists.txt files).
#     Each name that is not there is reported with its document and line.
#     The names of others that the documents give (the system's, the
#     tools') are listed in foreign_names.txt next to this script.
#   doc_names_test.sh selftest SOURCE_DIR
#     The check reports names planted in a document, each with its line,
#     and passes the names that exist.
set -uo pipefail

script=$(realpath "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every word of the code, and every file's name with and without its
# extension. The documents themselves do not count, nor this script, whose
# self-test names what does not exist.
code_words() {
  local source=$1
  (cd "$source" && find src tests bench fuzz scripts cmake packaging .ci CMakeLists.txt \
    -path tests/data -prune -o -path fuzz/corpus -prune -o -path bench/data -prune \
    -o -path fuzz/artifacts -prune -o -type f \
    ! -name doc_names_test.sh -print 2>/dev/null) >"$work/files"
  {
    (cd "$source" && xargs -d '\n' grep -ohE '[A-Za-z_][A-Za-z0-9_]*' <"$work/files")
    sed -E 's|.*/||; p; s/\..*//' "$work/files"
  } | sort -u >"$work/words"
  grep -vE '^(#|$)' "$(dirname "$script")/foreign_names.txt" >"$work/foreign"
}

# The candidates of one document: "LINE<TAB>KIND<TAB>NAME", KIND being
# path, link or name.
candidates() {
  awk -v markdown="$2" '
    function emit(kind, name) { printf "%d\t%s\t%s\n", FNR, kind, name }
    {
      line = $0
      # Repository paths, not inside another path or a word.
      rest = line
      while (match(rest, /(^|[^A-Za-z0-9_.\/~-])(src|tests|scripts|bench|docs|cmake|packaging|man)\/[A-Za-z0-9_.*\/-]*/)) {
        path = substr(rest, RSTART, RLENGTH)
        sub(/^[^a-z]/, "", path)
        sub(/[.]+$/, "", path)
        emit("path", path)
        rest = substr(rest, RSTART + RLENGTH)
      }
      if (!markdown) next
      # Relative links: [text](target), the target without its anchor.
      rest = line
      while (match(rest, /\]\([^) ]+\)/)) {
        target = substr(rest, RSTART + 2, RLENGTH - 3)
        rest = substr(rest, RSTART + RLENGTH)
        sub(/#.*/, "", target)
        if (target != "" && target !~ /^[a-z]+:/) emit("link", target)
      }
      # Code names in backticks.
      rest = line
      while (match(rest, /`[^`]+`/)) {
        span = substr(rest, RSTART + 1, RLENGTH - 2)
        rest = substr(rest, RSTART + RLENGTH)
        sub(/\(.*\)$/, "", span)
        if (span ~ /^[A-Za-z_][A-Za-z0-9_]*(::~?[A-Za-z_][A-Za-z0-9_]*)+$/ ||
            span ~ /^BM_[A-Za-z0-9_]+$/ ||
            span ~ /^[A-Z][A-Za-z0-9]*\.[A-Z][A-Za-z0-9]*$/ ||
            span ~ /^_*[a-z][a-z0-9]*(_[a-z0-9]+)+$/ ||
            span ~ /^[A-Z][a-z0-9]+([A-Z][a-z0-9]*)+$/)
          emit("name", span)
        else if (span ~ /^[A-Za-z0-9_.-]+\.(cpp|hpp|h|sh|cmake|in|awk)$/)
          emit("file", span)
      }
    }' "$1"
}

check() {
  local source document
  source=$(realpath "$1")
  shift
  local documents=("$@")
  if ((${#documents[@]} == 0)); then
    documents=("$source/README.md" "$source"/docs/*.md "$source"/man/*.1.in)
  fi
  code_words "$source"
  local failures=0 checked=0 line kind name shown
  for document in "${documents[@]}"; do
    shown=${document#"$source"/}
    local markdown=0
    [[ $document == *.md ]] && markdown=1
    while IFS=$'\t' read -r line kind name; do
      checked=$((checked + 1))
      grep -qxF "$name" "$work/foreign" && continue
      case $kind in
        path)
          # A "*" in a path stands for any part of a name.
          if ! compgen -G "$source/${name%/}" >/dev/null; then
            echo "$shown:$line: no such file or folder: $name"
            failures=$((failures + 1))
          fi ;;
        link)
          if [ ! -e "$(dirname "$document")/$name" ]; then
            echo "$shown:$line: the link leads nowhere: $name"
            failures=$((failures + 1))
          fi ;;
        file)
          if ! grep -qxF "$name" "$work/words"; then
            echo "$shown:$line: no such file in the sources: $name"
            failures=$((failures + 1))
          fi ;;
        name)
          # Each part of a qualified name or a test's name is a word of the code.
          local part missing=
          for part in $(tr -s ':.~' '\n' <<<"$name"); do
            grep -qxF "$part" "$work/words" || missing=$part
          done
          if [ -n "$missing" ]; then
            echo "$shown:$line: no such name in the code: $name"
            failures=$((failures + 1))
          fi ;;
      esac
    done < <(candidates "$document" "$markdown")
  done
  if ((failures > 0)); then
    echo "FAIL: $failures of the $checked names in the documents are not in the sources"
    return 1
  fi
  echo "names: all $checked names in ${#documents[@]} documents exist"
}

selftest() {
  local source
  source=$(realpath "$1")
  # Names that existed once and are gone, each on a line of its own, among
  # names that exist; the stale names are put together here so that no
  # file of the sources holds them whole.
  local gone=gone
  cat >"$work/planted.md" <<EOF
# A planted document

The writer lives in \`src/screamer_write.cpp\` and formats with \`write_user_stations\`.
Its header was \`src/screamer_${gone}.hpp\`.
The benchmark \`BM_write_user_stations_${gone}\` timed it.
\`LineChecker${gone^}\` checked the lines, \`pipeline::convert_${gone}\` ran them.
A test: \`Pipeline.Runs${gone^}\`; a file: \`main_${gone}.cpp\`.
See [the map](architecture_${gone}.md), or tests/docs/ and \`pipeline::convert_list\`.
EOF
  cat >"$work/expected" <<EOF
planted.md:4: no such file or folder: src/screamer_gone.hpp
planted.md:5: no such name in the code: BM_write_user_stations_gone
planted.md:6: no such name in the code: LineCheckerGone
planted.md:6: no such name in the code: pipeline::convert_gone
planted.md:7: no such name in the code: Pipeline.RunsGone
planted.md:7: no such file in the sources: main_gone.cpp
planted.md:8: the link leads nowhere: architecture_gone.md
EOF
  mkdir -p "$work/docs"
  cp "$work/planted.md" "$work/docs/planted.md"
  local status=0
  (cd "$work/docs" && bash "$script" check "$source" planted.md) >"$work/actual" 2>&1 || status=$?
  # The document is named as it was given.
  sed -i 's|^.*/planted.md:|planted.md:|' "$work/actual"
  if [ "$status" -ne 1 ] || ! diff -u "$work/expected" <(grep -v '^FAIL:' "$work/actual"); then
    echo "FAIL: the check did not report exactly the planted names (exit code $status):"
    cat "$work/actual"
    return 1
  fi
  cat "$work/actual"
  echo "selftest: the planted names are reported with their lines, the others pass"
}

mode=${1:?usage: doc_names_test.sh check SOURCE_DIR [DOCUMENT...] | selftest SOURCE_DIR}
shift
case $mode in
  check) check "$@" ;;
  selftest) selftest "$@" ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
