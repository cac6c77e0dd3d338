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
client=./build/dataquery-client
args=("$@")

# Without a display a window cannot open. A command line that names no command would open
# one, so the check runs in the terminal instead; a line that names a command is the
# program's to run or refuse, and nothing is added to it.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  if [ ${#args[@]} -eq 0 ] || [[ "${args[0]}" == -* ]]; then
    wants_window=yes
    for a in "${args[@]}"; do
      case "$a" in --check | --help | -h | --version) wants_window=no ;; esac
    done
    if [ "$wants_window" = yes ]; then
      echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are empty), so running dataquery-client --check" >&2
      args=(--check "${args[@]}")
    fi
  fi
fi

port_in_use() { (exec 3<>/dev/tcp/127.0.0.1/9080) 2>/dev/null; }

# The settings the command line would use once every source (options, environment, profile,
# settings file, keyring) is resolved. A line the program refuses, one that calls no
# service and one that asks for help get no mock: the program tells them apart itself.
settings="$("$client" settings -- "${args[@]}" 2>/dev/null)" || exec "$client" "${args[@]}"
value_of() { awk -F'\t' -v name="$1" '$1 == name { print $2 }' <<<"$settings"; }
origin_of() { awk -F'\t' -v name="$1" '$1 == name { print $3 }' <<<"$settings"; }

# The local mock stands in only for the default endpoint, and only when nothing serves it.
if [ "$(value_of endpoint)" != "$default_endpoint" ] || [ -n "$(value_of wsdl)" ] || port_in_use; then
  exec "$client" "${args[@]}"
fi

# The mock takes the password the call will send when the script can see it; a fresh one
# otherwise, which the client gets only when no source gives it one, so it never outranks
# an option, a variable or the keyring.
fresh_password() { od -An -N18 -tx1 /dev/urandom | tr -d ' \n'; }
mock_args=(--port 9080 --user "$(value_of user)")
case "$(origin_of password)" in
  option)
    for ((i = 0; i < ${#args[@]}; i++)); do
      case "${args[i]}" in
        --password-file=*) password_file="${args[i]#--password-file=}" ;;
        --password-file) [ $((i + 1)) -lt ${#args[@]} ] && password_file="${args[i + 1]}" ;;
      esac
    done
    mock_args+=(--password-file "$password_file")
    ;;
  environment)
    export DATAQUERY_MOCK_PASSWORD="$DATAQUERY_PASSWORD"
    ;;
  keyring*)
    echo "run.sh: the password comes from the system keyring, which the local mock cannot read, so the mock will refuse the call; give it with --password-file FILE or DATAQUERY_PASSWORD to reach the mock" >&2
    DATAQUERY_MOCK_PASSWORD="$(fresh_password)"
    export DATAQUERY_MOCK_PASSWORD
    ;;
  *)
    DATAQUERY_MOCK_PASSWORD="$(fresh_password)"
    export DATAQUERY_MOCK_PASSWORD
    export DATAQUERY_PASSWORD="$DATAQUERY_MOCK_PASSWORD"
    ;;
esac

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
"$client" "${args[@]}" || status=$?
exit "$status"
