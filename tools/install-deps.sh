#!/usr/bin/env bash
# Installs what building, running and testing the shell needs on Debian 12, then the
# front-end packages pinned by package-lock.json. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev libcurl4-openssl-dev
  nlohmann-json3-dev libbrotli-dev
)
test_packages=(
  googletest libgtest-dev xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools openbox
  xdotool xclip x11-utils x11-xserver-utils openssl procps clang-format systemd e2fsprogs wmctrl util-linux bsdutils
  speech-dispatcher
)
want=("${packages[@]}")
[ "${1:-}" = "--test" ] && want+=("${test_packages[@]}")
# Node.js with npm may come from another packaging of Node; only ask for Debian's when
# there is none at all.
command -v npm >/dev/null 2>&1 || want+=(nodejs npm)

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -f package-lock.json ]; then
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund --loglevel=error
  fi
fi
