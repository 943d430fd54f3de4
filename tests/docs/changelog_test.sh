#!/usr/bin/env bash
# Checks that CHANGELOG.md has a section for the version of the sources.
#
#   changelog_test.sh check SOURCE_DIR
#     SOURCE_DIR/CHANGELOG.md has the heading "## [Unreleased]" and, below
#     it, "## [X.Y.Z] - DATE" for the version and the release date that
#     CMakeLists.txt sets.
#   changelog_test.sh selftest SOURCE_DIR
#     The check fails for a CMakeLists.txt whose version was raised (the
#     next patch version) without a section, and passes once the section is
#     there.
set -uo pipefail

script=$(realpath "$0")

check() {
  local source=$1 version date
  version=$(sed -nE 's/^project\(tuvolo VERSION ([0-9.]+) .*/\1/p' "$source/CMakeLists.txt")
  date=$(sed -nE 's/^set\(TUVOLO_RELEASE_DATE ([0-9-]+)\)$/\1/p' "$source/CMakeLists.txt")
  if [ -z "$version" ] || [ -z "$date" ]; then
    echo "FAIL: no project version or release date in $source/CMakeLists.txt"
    return 1
  fi
  local headings
  headings=$(grep -E '^## ' "$source/CHANGELOG.md" 2>/dev/null)
  if [ "$(head -n 1 <<<"$headings")" != "## [Unreleased]" ]; then
    echo "FAIL: CHANGELOG.md does not begin its sections with \"## [Unreleased]\""
    return 1
  fi
  if ! grep -qxF "## [$version] - $date" <<<"$headings"; then
    echo "FAIL: CHANGELOG.md has no section \"## [$version] - $date\" for the version of CMakeLists.txt"
    return 1
  fi
  echo "changelog: a section for $version ($date)"
}

selftest() {
  local source=$1 work status version raised date
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  cp "$source/CMakeLists.txt" "$source/CHANGELOG.md" "$work/"
  # The next patch version, which no section names yet.
  version=$(sed -nE 's/^project\(tuvolo VERSION ([0-9.]+) .*/\1/p' "$work/CMakeLists.txt")
  date=$(sed -nE 's/^set\(TUVOLO_RELEASE_DATE ([0-9-]+)\)$/\1/p' "$work/CMakeLists.txt")
  raised=${version%.*}.$((${version##*.} + 1))
  sed -i -E "s/^(project\(tuvolo VERSION )[0-9.]+/\1$raised/" "$work/CMakeLists.txt"
  bash "$script" check "$work" >"$work/out"
  status=$?
  if [ "$status" -ne 1 ] || ! grep -qF "\"## [$raised] - $date\"" "$work/out"; then
    echo "FAIL: a raised version without a section was not reported (exit code $status):"
    cat "$work/out"
    return 1
  fi
  cat "$work/out"
  sed -i "s/^## \\[Unreleased\\]\$/&\\n\\n## [$raised] - $date/" "$work/CHANGELOG.md"
  if ! bash "$script" check "$work"; then
    echo "FAIL: the check fails with the section added"
    return 1
  fi
  echo "selftest: a version without a section fails, with one it passes"
}

mode=${1:?usage: changelog_test.sh check SOURCE_DIR | selftest SOURCE_DIR}
shift
case $mode in
  check) check "$@" ;;
  selftest) selftest "$@" ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
