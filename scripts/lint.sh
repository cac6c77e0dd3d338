#!/usr/bin/env bash
# The code follows .clang-format and passes the .clang-tidy checks.
# Usage: scripts/lint.sh BUILD_DIR   (a build with compile_commands.json)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"

# Our libraries, the program, the mock and the completion generator; generated Qt files are not ours.
run-clang-tidy -p "$build" -j "$(nproc)" -quiet \
  "^$PWD/(soap|dataquery|wsse|browserdb|mock|shell|packaging)/.*\.cpp$" >"$build/clang-tidy.log" 2>&1 ||
  { grep -E '(warning|error):' "$build/clang-tidy.log" | sort -u; echo "clang-tidy found problems"; exit 1; }
echo "lint: clang-format and clang-tidy clean"
