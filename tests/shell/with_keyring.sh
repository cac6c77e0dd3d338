#!/usr/bin/env bash
# Runs a test in a private D-Bus session whose Secret Service is GNOME Keyring, unlocked by a
# throw-away password, with a home of its own: the test uses a real keyring and never the
# user's. The home is left for the test to inspect and removed afterwards.
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- bash -c '
  printf %s throw-away-keyring-password |
    gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
  exec "$@"' with_keyring "$@"
