#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program with any arguments given.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
dq_install_missing run

# Only the two programs: the tests, benchmarks, manual pages and package are test.sh's.
# A tree test.sh configured keeps its settings, so either script may follow the other.
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build >/dev/null
else
  # Optimised as usual but without debug information, which costs a quarter of the build, and
  # the libraries compiled a few sources at a time (unity build), which saves another third.
  cmake -S . -B build -G Ninja -DDQ_BUILD_TESTS=OFF -DDQ_BUILD_BENCH=OFF -DDQ_PACKAGING=OFF \
    -DDQ_UNITY_BUILD=ON -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" >/dev/null
fi
cmake --build build -j "$(nproc)" --target dataquery-client dataquery-mock

default_endpoint="http://localhost:9080/BrelvoWebTier/services/DataQueryService"
args=("$@")

# The endpoint in effect: the environment, else --endpoint among the arguments, else the default.
endpoint="${DATAQUERY_ENDPOINT:-}"
if [ -z "$endpoint" ]; then
  endpoint="$default_endpoint"
  for ((i = 0; i < ${#args[@]}; i++)); do
    case "${args[i]}" in
      --endpoint=*) endpoint="${args[i]#--endpoint=}" ;;
      --endpoint) [ $((i + 1)) -lt ${#args[@]} ] && endpoint="${args[i + 1]}" ;;
    esac
  done
fi

# Without a display the window cannot open; the check runs in the terminal instead.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # Only a window would open: the other modes run in the terminal anyway.
  has_mode=no
  for a in "${args[@]}"; do
    case "$a" in --check | call | --help | --version) has_mode=yes ;; esac
  done
  if [ "$has_mode" = no ]; then
    echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are empty), so running dataquery-client --check" >&2
    args=(--check "${args[@]}")
  fi
fi

port_in_use() { (exec 3<>/dev/tcp/127.0.0.1/9080) 2>/dev/null; }

if [ "$endpoint" != "$default_endpoint" ] || port_in_use; then
  exec ./build/dataquery-client "${args[@]}"
fi

# Nothing serves the default endpoint: start the local mock there with a fresh password
# that both programs get through the environment, and stop it when the program ends.
DATAQUERY_MOCK_PASSWORD="$(od -An -N18 -tx1 /dev/urandom | tr -d ' \n')"
export DATAQUERY_MOCK_PASSWORD
export DATAQUERY_PASSWORD="$DATAQUERY_MOCK_PASSWORD"
user="${DATAQUERY_USER:-admin}"
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    --user=*) user="${args[i]#--user=}" ;;
    --user) [ $((i + 1)) -lt ${#args[@]} ] && user="${args[i + 1]}" ;;
  esac
done
export DATAQUERY_USER="$user"
# A password file among the arguments would win over the environment; the mock takes it too.
mock_args=(--port 9080 --user "$user")
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    --password-file=*) mock_args+=(--password-file "${args[i]#--password-file=}") ;;
    --password-file) [ $((i + 1)) -lt ${#args[@]} ] && mock_args+=(--password-file "${args[i + 1]}") ;;
  esac
done

./build/dataquery-mock "${mock_args[@]}" &
mock_pid=$!
trap 'kill "$mock_pid" 2>/dev/null || true; wait "$mock_pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  port_in_use && break
  kill -0 "$mock_pid" 2>/dev/null || { echo "run.sh: the local mock service did not start" >&2; exit 1; }
  sleep 0.1
done
echo "run.sh: started the local mock service at $default_endpoint" >&2
status=0
./build/dataquery-client "${args[@]}" || status=$?
exit "$status"
