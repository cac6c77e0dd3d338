#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program with any arguments given.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
dq_install_missing

cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"
exec ./build/dataquery-client "$@"
