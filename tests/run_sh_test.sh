#!/usr/bin/env bash
# run.sh as a new user runs it: what it adds to a command line, when it starts the local mock
# and which password the mock takes. The script runs in a copy of the checkout's top whose
# build steps do nothing and whose build/ holds the programs built already.
# Usage: run_sh_test.sh RUN_SH CLIENT MOCK
set -uo pipefail
run_sh="$1" client="$2" mock="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/top/scripts" "$work/top/build" "$work/bin" "$work/config"
cp "$run_sh" "$work/top/run.sh"
echo 'dq_install_missing() { :; }' >"$work/top/scripts/deps.sh"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
chmod +x "$work/bin/cmake"
ln -s "$client" "$work/top/build/dataquery-client"
ln -s "$mock" "$work/top/build/dataquery-mock"

failed=0
fail() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}
# Runs run.sh without a display (no platform that stands in for one), a settings file of its own
# and no settings in the environment, for a minute at most.
run() {
  timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u DATAQUERY_ENDPOINT \
    -u DATAQUERY_PASSWORD -u DATAQUERY_USER -u DATAQUERY_PROFILE PATH="$work/bin:$PATH" \
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" "$@" >"$work/out" 2>"$work/err"
}
port_in_use() { (exec 3<>/dev/tcp/127.0.0.1/9080) 2>/dev/null; }

# A line that names a command gets nothing added.
run "$work/top/run.sh" profile list || fail "profile list exited $?: $(head -5 "$work/err")"
grep -q "No profiles" "$work/out" || fail "profile list printed: $(head -5 "$work/out" "$work/err")"
run "$work/top/run.sh" explore
grep -q "unknown argument" "$work/err" && fail "explore was given an option: $(head -5 "$work/err")"
grep -q "running dataquery-client --check" "$work/err" && fail "explore ran the check: $(head -5 "$work/err")"
grep -q "no display to open the window on" "$work/err" || fail "explore without a display: $(head -5 "$work/err")"
run "$work/top/run.sh" settings --help || fail "settings --help exited $?"
grep -q "^Usage: dataquery-client settings" "$work/out" || fail "settings --help: $(head -5 "$work/out")"

# A profile whose endpoint is elsewhere: no mock, and its failure is the program's own.
run "$work/top/run.sh" profile add far --endpoint http://127.0.0.1:1/nothing
run "$work/top/run.sh" call test --profile far
grep -q "started the local mock" "$work/err" && fail "a mock for another endpoint: $(head -5 "$work/err")"

if port_in_use; then
  echo "SKIP: something listens on 9080; the mock cases are left out"
else
  # No password anywhere: the mock's fresh one reaches the call.
  run "$work/top/run.sh" call test || fail "call test without a password exited $?: $(head -5 "$work/err")"
  grep -q "started the local mock" "$work/err" || fail "no mock started: $(head -5 "$work/err")"
  # A password from the environment: the mock takes it, it is not replaced.
  run env DATAQUERY_PASSWORD=from-the-environment "$work/top/run.sh" call test ||
    fail "call test with DATAQUERY_PASSWORD exited $?: $(head -5 "$work/err")"
  # A password file: the mock takes the same one.
  echo from-a-file >"$work/password"
  run "$work/top/run.sh" call test --password-file "$work/password" ||
    fail "call test with --password-file exited $?: $(head -5 "$work/err")"
  # The check when no command is named.
  run "$work/top/run.sh" || fail "the check exited $?: $(head -5 "$work/err")"
  grep -q "running dataquery-client --check" "$work/err" || fail "no check: $(head -5 "$work/err")"
fi

[ "$failed" -eq 0 ] && echo "run.sh: all cases passed"
exit "$failed"
