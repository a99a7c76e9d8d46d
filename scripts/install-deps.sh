#!/usr/bin/env bash
# Installs the Debian packages the workbench needs to build, run and test.
# Quick and quiet when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qtbase5-dev qtbase5-dev-tools libqt5webkit5-dev
  libtinyxml2-dev libsqlite3-dev libcurl4-openssl-dev libarchive-dev zlib1g-dev
  libbenchmark-dev
  xvfb xauth fonts-noto-cjk
  zip unzip p7zip-full python3 sqlite3 jq
  libdeflate-dev libarchive-tools time
  libcpp-httplib-dev libssl-dev curl
  tinyproxy dante-server
  python3-spyne openssl
  qtkeychain-qt5-dev gnome-keyring dbus-daemon xdg-utils
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
