# Sourced by the tests that run the examples of a document. The sourcing
# script defines fail().

transcript_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# check_shown DOCUMENT COMMAND SHOWN ACTUAL: says "ran:" when DOCUMENT shows
# no output for COMMAND (file SHOWN is empty), "matched:" when the output in
# file ACTUAL is what it shows ("..." standing for any lines), and fails
# with the difference otherwise.
check_shown() {
  local document=$1 command=$2 shown=$3 actual=$4
  if [ ! -s "$shown" ]; then
    echo "ran:     $command"
  elif awk -f "$transcript_dir/transcript_match.awk" "$shown" "$actual"; then
    echo "matched: $command"
  else
    fail "$command shows other output than $document"
    diff -u --label "$document" --label output "$shown" "$actual"
  fi
}
