# shellcheck shell=bash
# What the completion tests share, sourced by each: a scratch folder to complete file names
# in, and `check`, which completes a command line as bash would.
# Usage: source completion_check.sh FUNCTION   (the function the script under test registers)
completion_function="$1"
export LC_ALL=C
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1

failed=0
# check EXPECTED WORD...: the last word is the one being completed; EXPECTED is sorted.
check() {
  local expected="$1" got
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  "$completion_function"
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' ')
  if [ "$got" != "$expected" ]; then
    echo "FAIL: '$*': expected '$expected', got '$got'"
    failed=$((failed + 1))
  fi
}

# report WHAT: the outcome of the checks, as the test's exit status.
report() {
  if [ "$failed" -ne 0 ]; then
    echo "$failed completion cases failed"
    exit 1
  fi
  echo "$1: all cases passed"
}
