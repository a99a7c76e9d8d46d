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
  zip unzip p7zip-full python3 sqlite3
  libdeflate-dev libarchive-tools time
  libcpp-httplib-dev libssl-dev curl
  tinyproxy dante-server
)

# The SOCKS5 proxy of the download tests checks user names and passwords
# against the system's accounts: a locked account of its own, whose password
# each test run sets to a fresh random one.
ensure_proxy_test_user() {
  if [ "$(id -u)" = 0 ] && ! id orb-proxy-test >/dev/null 2>&1; then
    useradd --system --no-create-home --shell /usr/sbin/nologin orb-proxy-test
  fi
}

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  ensure_proxy_test_user
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
ensure_proxy_test_user
