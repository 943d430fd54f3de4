# Whether a command's output is what a document shows for it:
#
#   awk -f transcript_match.awk SHOWN ACTUAL
#
# exits 0 when the lines of ACTUAL are those of SHOWN, where a line "..."
# in SHOWN stands for any number of lines (none included), and 1 otherwise.
# SHOWN holds at least one line.
BEGIN { shown_lines = 0; actual_lines = 0 }
FNR == NR { shown[++shown_lines] = $0; next }
{ actual[++actual_lines] = $0 }
END {
  # fits[i, j]: the first i shown lines stand for the first j actual ones.
  fits[0, 0] = 1
  for (j = 1; j <= actual_lines; ++j) fits[0, j] = 0
  for (i = 1; i <= shown_lines; ++i) {
    for (j = 0; j <= actual_lines; ++j) {
      if (shown[i] == "...")
        fits[i, j] = fits[i - 1, j] || (j > 0 && fits[i, j - 1])
      else
        fits[i, j] = j > 0 && fits[i - 1, j - 1] && shown[i] == actual[j]
    }
  }
  exit fits[shown_lines, actual_lines] ? 0 : 1
}
