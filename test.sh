#!/usr/bin/env bash
# Installs what is missing, then:
#   1. builds with warnings as errors (build/) and checks formatting and clang-tidy,
#   2. builds and runs every test under AddressSanitizer, LeakSanitizer and
#      UndefinedBehaviorSanitizer (build-asan/),
#   3. runs each fuzzer briefly (build-fuzz/, see fuzz.sh),
#   4. runs every test of the plain build,
#   5. builds the Debian package and checks it and the install (scripts/package_check.sh).
# Set DQ_FUZZ_SECONDS to fuzz longer (default 45 per target).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
dq_install_missing

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== build"
# Everything on, also in a tree that run.sh configured for the programs alone.
cmake -S . -B build -G Ninja -DDQ_WERROR=ON -DDQ_BUILD_TESTS=ON -DDQ_BUILD_BENCH=ON \
  -DDQ_PACKAGING=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
scripts/lint.sh build

echo "== tests under sanitizers"
cmake -S . -B build-asan -G Ninja -DDQ_WERROR=ON -DDQ_SANITIZE=ON -DDQ_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" >build-asan/ctest.log 2>&1 ||
  { cat build-asan/ctest.log; echo "tests under sanitizers failed"; exit 1; }
tail -n 3 build-asan/ctest.log

echo "== fuzzing"
./fuzz.sh "${DQ_FUZZ_SECONDS:-45}"

echo "== tests"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== package"
scripts/package_check.sh build
