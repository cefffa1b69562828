#!/usr/bin/env bash
# Runs a command inside a private D-Bus session bus that carries gnome-keyring's Secret
# Service, with a fresh login keyring unlocked by a known test password. Nothing of the
# user's own keyring or session is touched.
#   with-keyring.sh COMMAND [ARGS...]
set -euo pipefail

if [ -z "${OV_KEYRING_SESSION:-}" ]; then
  export OV_KEYRING_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ov-keyring.XXXXXX")
chmod 700 "$scratch"
cleanup() { rm -rf "$scratch"; }
trap cleanup EXIT

# The keyring files and the daemon's control socket live in the scratch folder.
export XDG_DATA_HOME="$scratch/data"
export XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

password="${OV_TEST_KEYRING_PASSWORD:-test-keyring}"
# --unlock reads the password on standard input and creates the login keyring, which
# becomes the default collection, when there is none.
eval "$(printf '%s' "$password" | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL

# The daemon claims the Secret Service's name on the bus a moment after it answers; a
# client that comes first would start a second daemon, which has no unlocked keyring.
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.05
done

"$@"
