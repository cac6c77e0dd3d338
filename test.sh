#!/usr/bin/env bash
# Installs what is missing, then:
#   1. builds the programs, the packaging helpers and the benchmarks with warnings as errors
#      (build/) and checks formatting and clang-tidy,
#   2. builds and runs every test under AddressSanitizer, LeakSanitizer and
#      UndefinedBehaviorSanitizer (build-asan/),
#   3. runs each fuzzer briefly (build-fuzz/, see fuzz.sh),
#   4. builds the Debian package and checks it and the install (scripts/package_check.sh).
# Set DQ_FUZZ_SECONDS to fuzz longer (default 45 per target).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
dq_install_missing

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# Each stage prints its time when it ends ("== build: 312 s"), and the whole at the end.
stage_name=""
stage_start=$SECONDS
stage() {  # stage NAME: ends the stage running, begins NAME (none: ends the last)
  [ -n "$stage_name" ] && echo "== $stage_name: $((SECONDS - stage_start)) s"
  stage_name="$1"
  stage_start=$SECONDS
  [ -z "$1" ] || echo "== $1"
}

stage build
# What the package needs, and the benchmarks compiled: the programs, the packaging helpers and
# the benchmark programs, configured as run.sh configures them (optimised, without debug
# information, unity builds), so either script may follow the other in this tree. The tests are
# built and run in build-asan/.
release=(-DDQ_WERROR=ON -DDQ_BUILD_TESTS=ON -DDQ_BUILD_BENCH=ON -DDQ_PACKAGING=ON -DDQ_PCH=OFF
  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG")
cmake -S . -B build -G Ninja "${release[@]}" -DDQ_UNITY_BUILD=ON >/dev/null
cmake --build build -j "$jobs" --target dataquery-client dataquery-mock dataquery-docs \
  dataquery-bench dataquery-explorer-bench

stage lint
# clang-tidy reads the compile commands of a tree configured as build/ but source by source
# (not built: it needs nothing generated).
cmake -S . -B build-lint -G Ninja "${release[@]}" -DDQ_UNITY_BUILD=OFF >/dev/null
scripts/lint.sh build-lint

stage "sanitizer build"
# Every test, with precompiled headers; line tables are all the sanitizers' reports need.
cmake -S . -B build-asan -G Ninja -DDQ_WERROR=ON -DDQ_SANITIZE=ON -DDQ_BUILD_BENCH=OFF \
  -DDQ_PCH=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 >/dev/null
cmake --build build-asan -j "$jobs"

stage "tests under sanitizers"
# Many tests wait on sockets and timers: a few more at once than there are cores.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j $((jobs + 2)) >build-asan/ctest.log 2>&1 ||
  { cat build-asan/ctest.log; echo "tests under sanitizers failed"; exit 1; }
tail -n 3 build-asan/ctest.log

stage fuzzing
./fuzz.sh "${DQ_FUZZ_SECONDS:-45}"

stage package
# The completion's test needs the packaging of build/ (the sanitizer build has none).
ctest --test-dir build -R '^packaging_' --output-on-failure
scripts/package_check.sh build
stage ""
echo "== test.sh: $SECONDS s"
