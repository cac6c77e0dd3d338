#!/usr/bin/env bash
# Builds the libFuzzer targets with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang) and runs each for SECONDS seconds, seeded with the peer captures (the request
# fuzzer with the request the client writes).
# Usage: ./fuzz.sh [SECONDS]   (default 60; the fuzzers run one per core at a time)
set -euo pipefail
cd "$(dirname "$0")"
seconds="${1:-60}"
source scripts/deps.sh
dq_install_missing

build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DDQ_FUZZ=ON -DDQ_BUILD_SHELL=OFF \
  -DDQ_BUILD_TESTS=OFF -DDQ_BUILD_BENCH=OFF -DDQ_BUILD_MOCK=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target response_fuzzer request_fuzzer wsdl_fuzzer \
  response_head_fuzzer trace_fuzzer trace_seed

fixtures="$(cd .. && pwd)/shared/fixtures"
seed() {  # from the peer captures: bodies, heads, whole answers, or the description
  local target="$1" corpus="$2"
  mkdir -p "$corpus"
  case "$target" in
    response_fuzzer)
      for f in "$fixtures"/*.http; do
        # first byte picks the result class; the rest is the body after the head
        for op in $'\x00' $'\x01' $'\x02'; do
          { printf '%s' "$op"; sed '1,/^\r\{0,1\}$/d' "$f"; } >"$corpus/$(basename "$f").$(printf '%d' "'$op")"
        done
      done ;;
    request_fuzzer)
      # the request the client writes for `test` (without its Password element)
      "$build/fuzz/trace_seed" | tail -c +3 >"$corpus/test-request" ;;
    wsdl_fuzzer) cp "$fixtures/DataQueryService.wsdl" "$corpus/" ;;
    response_head_fuzzer)
      for f in "$fixtures"/*.http; do sed '/^\r\{0,1\}$/q' "$f" >"$corpus/$(basename "$f")"; done ;;
    trace_fuzzer)
      # the request the client writes (without its Password element), a NUL, a whole answer
      "$build/fuzz/trace_seed" >"$build/trace-request.seed"
      for f in "$fixtures"/*.http; do
        { cat "$build/trace-request.seed"; printf '\0'; cat "$f"; } >"$corpus/$(basename "$f")"
      done ;;
  esac
}

targets=(response_fuzzer request_fuzzer wsdl_fuzzer response_head_fuzzer trace_fuzzer)
for target in "${targets[@]}"; do seed "$target" "$build/corpus/$target"; done

# One fuzzer per core at a time, each for the whole SECONDS; their reports in order afterwards.
fuzz() {  # fuzz TARGET: runs it, leaves its log and its exit status in the build tree
  local target="$1" code=0
  "$build/fuzz/$target" "$build/corpus/$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -timeout=10 -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/$target-" \
    2>"$build/$target.log" || code=$?
  echo "$code" >"$build/$target.status"
}
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$(nproc)" ]; then
    wait -n
    running=$((running - 1))
  fi
  rm -f "$build/$target.status"
  fuzz "$target" &
  running=$((running + 1))
done
wait

status=0
for target in "${targets[@]}"; do
  echo "== $target for ${seconds}s"
  code=$(cat "$build/$target.status" 2>/dev/null || echo 1)
  grep -E '^(#[0-9]+.*(DONE|pulse)|stat::number_of_executed_units|stat::peak_rss_mb)|cov:' "$build/$target.log" | tail -3
  if [ "$code" -ne 0 ]; then
    status=1
    tail -40 "$build/$target.log"
  fi
done
exit $status
