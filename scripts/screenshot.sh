#!/usr/bin/env bash
# Makes the README's pictures: docs/explorer.png, the Query Explorer, docs/suite-runner.png,
# the suite runner after a run with one failed case,
# docs/compare.png, its "Compare with..." against a changed clone of the mock's sample, and
# docs/production-profile.png, the explorer on a production profile whose password is in a
# throw-away keyring. Under Xvfb, against the mock with a throw-away password,
# `dataquery-client explore` calls `first` and the window is captured. Not run by test.sh.
# Usage: scripts/screenshot.sh [BUILD_DIR]
# Needs the Debian packages below (installed when missing) and a build of both programs.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

packages=(xvfb xauth imagemagick xdotool fonts-dejavu-core dbus-daemon gnome-keyring sqlite3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
cmake --build "$build" --target dataquery-client dataquery-mock >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display nobody else uses.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1400x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)

password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
XDG_DATA_HOME="$work/data" DATAQUERY_MOCK_PASSWORD="$password" \
  "$build/dataquery-mock" --port 0 2>"$work/mock.log" &
pids+=($!)
# The address a mock names in its log once it listens; empty when it did not start.
address_in() {
  local address=""
  for _ in $(seq 100); do
    address=$(sed -n 's/.*listening on \(http[^ ]*\).*/\1/p' "$1")
    [ -n "$address" ] && break
    sleep 0.1
  done
  echo "$address"
}
endpoint=$(address_in "$work/mock.log")
[ -n "$endpoint" ] || { cat "$work/mock.log"; echo "the mock did not start"; exit 1; }

# A page that fills the table.
mkdir -p "$work/config/dataquery-client"
printf '[Explorer]\nmaxCount=18\n' >"$work/config/dataquery-client/settings.ini"
DISPLAY=":$display" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" \
  DATAQUERY_PASSWORD="$password" "$build/dataquery-client" explore --endpoint "$endpoint" \
  >"$work/client.log" 2>&1 &
pids+=($!)

export DISPLAY=":$display"
window=$(xdotool search --sync --name "Query Explorer" | head -n 1)
sleep 1
# No window manager: give the window the keyboard, then press Ctrl+Return as a user would.
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key ctrl+Return
for _ in $(seq 50); do
  grep -q "first query='KTRVItemBrowser' rows=18 ok" "$work/mock.log" && break
  sleep 0.1
done
sleep 1
import -window "$window" docs/explorer.png
echo "wrote docs/explorer.png"

# The suite runner: Tools > Run Suites..., the suite typed into the file dialog, Run, then the
# failed case selected with its rows on show.
cat >"$work/smoke.yaml" <<'SUITE'
name: smoke
cases:
  - name: first page of items
    call: first
    args: {query: KTRVItemBrowser, max: 5}
    expect: {successful: true, rows: 5, keys: [1, 2, 3, 4, 5], cells: {3: {name: "Item 3"}}}
    save: {last: last-key}
  - name: the next page follows
    call: next
    args: {query: KTRVItemBrowser, max: 5, ref: "${last}"}
    expect: {keys: [6, 7, 8, 9, 10]}
  - name: customers live where they did
    call: first
    args: {query: KTRVCustomerBrowser, max: 4}
    expect: {cells: {2: {name: "Customer 2", city: "Berlin"}}}
  - name: an unknown query is unsuccessful
    call: first
    args: {query: NoSuchQuery}
    expect: {successful: false, error: {match: "Unknown"}}
  - name: items page consistently
    walk: KTRVItemBrowser
    args: {max: 50}
    expect: {rows: 300}
  - name: each browser counts
    call: getRowCount
    each: [{query: KTRVItemBrowser}, {query: KTRVCustomerBrowser}, {query: KTRVOrderBrowser}]
    expect: {min-count: 1}
SUITE
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key ctrl+shift+r
runner=$(xdotool search --sync --name "Run Suites" | head -n 1)
sleep 1
xdotool windowfocus --sync "$runner" 2>/dev/null
xdotool key alt+o
sleep 1
xdotool type --delay 10 "$work/smoke.yaml"
xdotool key Return
sleep 1
xdotool windowfocus --sync "$runner" 2>/dev/null
xdotool key alt+r
sleep 2
# Tab from Run past the other controls to the table, then down to the third case.
xdotool key Tab Tab Tab Tab Tab Tab Tab Down alt+w
sleep 1
import -window "$runner" docs/suite-runner.png
echo "wrote docs/suite-runner.png"
kill "${pids[-1]}"

# The same browser cloned into a second mock, with a changed, a removed and an added row.
DATAQUERY_PASSWORD="$password" "$build/dataquery-client" clone KTRVItemBrowser \
  --to "$work/other.db" --endpoint "$endpoint" >/dev/null
sqlite3 "$work/other.db" "UPDATE browser_ktrvitembrowser SET name = 'Item two' WHERE id = 2;
  UPDATE browser_ktrvitembrowser SET amount = '90.50' WHERE id = 9;
  DELETE FROM browser_ktrvitembrowser WHERE id IN (3, 4);
  INSERT INTO browser_ktrvitembrowser VALUES (0, 'Item 0', '0.5', '2024-01-01');"
DATAQUERY_MOCK_PASSWORD="$password" "$build/dataquery-mock" --port 0 --data "$work/other.db" \
  2>"$work/other.log" &
pids+=($!)
other=$(address_in "$work/other.log")
[ -n "$other" ] || { cat "$work/other.log"; echo "the second mock did not start"; exit 1; }
printf '[Explorer]\nmaxCount=12\n' >"$work/config/dataquery-client/settings.ini"
DISPLAY=":$display" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" \
  DATAQUERY_PASSWORD="$password" "$build/dataquery-client" explore --endpoint "$endpoint" \
  >"$work/client-compare.log" 2>&1 &
pids+=($!)
window=$(xdotool search --sync --name "Query Explorer" | head -n 1)
sleep 1
xdotool windowfocus --sync "$window" 2>/dev/null
# Call > Compare with..., then the other mock's address and Return.
xdotool key alt+c r
compare=$(xdotool search --sync --name "Compare: first" | head -n 1)
sleep 0.5
xdotool windowfocus --sync "$compare" 2>/dev/null
xdotool type --delay 5 "$other"
xdotool key Return
for _ in $(seq 50); do
  grep -q "first query='KTRVItemBrowser' rows=12 ok" "$work/other.log" && break
  sleep 0.1
done
sleep 1
import -window "$compare" docs/compare.png
echo "wrote docs/compare.png"
kill "${pids[-1]}"

# A production profile with its password in a keyring of the picture's own session.
export work endpoint password build
dbus-run-session -- bash -c '
  set -euo pipefail
  export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME/dataquery-client"
  printf %s throw-away | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
  printf "[Explorer]\nmaxCount=18\n" >"$XDG_CONFIG_HOME/dataquery-client/settings.ini"
  "$build/dataquery-client" profile add test --endpoint "$endpoint" >/dev/null
  "$build/dataquery-client" profile add prod --endpoint "$endpoint" --production >/dev/null
  printf "%s\n" "$password" | "$build/dataquery-client" secret set password --profile prod >/dev/null
  "$build/dataquery-client" explore --profile prod >"$work/client2.log" 2>&1 &
  client=$!
  window=$(xdotool search --sync --name "Query Explorer - prod" | head -n 1)
  sleep 1
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key ctrl+Return
  sleep 1
  xdotool key alt+y  # the question before the first call to production
  sleep 2
  import -window "$window" docs/production-profile.png
  kill "$client"'
echo "wrote docs/production-profile.png"
