#!/usr/bin/env bash
# What help2man reads to write a manual page: the --help of DQ_MAN_PROGRAM, then for each
# command its --help lists under "Commands" that command's --help as a section of its own.
# The usage lines are put in the form help2man takes for the synopsis: a further form of the
# command line starts with "or:", a usage line broken in two is joined.
set -euo pipefail
if [ "${1-}" != --help ] || [ -z "${DQ_MAN_PROGRAM-}" ]; then
  echo "usage: DQ_MAN_PROGRAM=PROGRAM $0 --help" >&2
  exit 2
fi
name=$(basename "$DQ_MAN_PROGRAM")

"$DQ_MAN_PROGRAM" --help | awk -v name="$name" '
  done_usage { print; next }
  /^$/ { print held; print; done_usage = 1; next }
  NR == 1 { held = $0; next }
  {
    line = $0
    sub(/^ +/, "", line)
    if (index(line, name " ") == 1) { print held; held = "  or: " line } else { held = held " " line }
  }
  END { if (!done_usage) print held }'

# The commands: the first word of each line of the "Commands" section.
# awk reads the help to its end, so the program never writes into a closed pipe.
commands=$("$DQ_MAN_PROGRAM" --help | awk '
  /^Commands/ { listing = 1; next }
  listing && /^$/ { listing = 0 }
  listing && /^  [a-z]/ { print $1 }')
for command in $commands; do
  printf '\n*%s command*\n\n' "$command"
  "$DQ_MAN_PROGRAM" "$command" --help
done
