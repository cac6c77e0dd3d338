#!/usr/bin/env bash
# The code follows .clang-format and passes the .clang-tidy checks.
# Usage: scripts/lint.sh BUILD_DIR   (a configured tree: its compile_commands.json is read)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"

# Our libraries, the program, the mock and the completion generator; generated Qt files are not
# ours. clang-tidy reads a copy of the compile database that holds each of these sources once
# (one compile command per file: a source two programs share is analysed once) and no
# precompiled header, which is GCC's and which clang cannot read. Every one of them must be
# there: a tree built as a unity build names the batches instead, and would check nothing.
mapfile -t product < <(git ls-files 'soap/*.cpp' 'dataquery/*.cpp' 'wsse/*.cpp' 'browserdb/*.cpp' \
  'mock/*.cpp' 'shell/*.cpp' 'packaging/*.cpp')
lint_db="$build/lint"
mkdir -p "$lint_db"
python3 - "$build/compile_commands.json" "$lint_db/compile_commands.json" "$PWD" "${product[@]}" <<'EOF'
import json, os, shlex, sys

source, target, root, *product = sys.argv[1:]
wanted = {os.path.join(root, p) for p in product}
kept = {}
for entry in json.load(open(source)):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path not in wanted or path in kept:
        continue
    words = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
    # Drop "-include .../cmake_pch.hxx" and -Winvalid-pch: GCC's precompiled header.
    args, i = [], 0
    while i < len(words):
        if words[i] == "-include" and i + 1 < len(words) and "cmake_pch" in words[i + 1]:
            i += 2
            continue
        if words[i] == "-Winvalid-pch" or (words[i].startswith("-include") and "cmake_pch" in words[i]):
            i += 1
            continue
        args.append(words[i])
        i += 1
    kept[path] = {"directory": entry["directory"], "file": path, "arguments": args}
missing = sorted(wanted - kept.keys())
if missing:
    sys.exit("lint: the compile database of this tree lacks: " + " ".join(
        os.path.relpath(m, root) for m in missing))
json.dump(list(kept.values()), open(target, "w"), indent=1)
EOF

run-clang-tidy -p "$lint_db" -j "$(nproc)" -quiet >"$build/clang-tidy.log" 2>&1 ||
  { grep -E '(warning|error):' "$build/clang-tidy.log" | sort -u; echo "clang-tidy found problems"; exit 1; }
echo "lint: clang-format and clang-tidy clean (${#product[@]} sources)"
