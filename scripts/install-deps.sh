#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the demo need.
# Idempotent and non-interactive: packages already present are left alone, and
# the package lists are refreshed at most once per run.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libpq-dev libmariadb-dev
  libcurl4-openssl-dev
  nlohmann-json3-dev
  zlib1g-dev libzip-dev libpugixml-dev libstb-dev libfmt-dev
  qt6-base-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  postgresql mariadb-server mariadb-client
  xvfb xauth
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  libsystemd-dev dpkg-dev libsodium-dev
  lintian
  locales
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi

# The regional formats are tested in the stores' locale and two others; a minimal system has none.
locales_missing() {
  local l
  for l in pt_BR de_DE en_US; do
    locale -a 2>/dev/null | grep -qx "$l.utf8" || echo "$l"
  done
}
make_locales() {
  local l
  for l in $(locales_missing); do
    echo "install-deps: generating the locale $l.UTF-8"
    $SUDO localedef -i "$l" -c -f UTF-8 "$l.UTF-8"
  done
}

if ((${#missing[@]} == 0)); then
  echo "install-deps: all packages present"
  make_locales
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# Packaged servers must not start system-wide instances: our scripts run their own.
policy_added=0
if [[ ! -e /usr/sbin/policy-rc.d ]]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod +x /usr/sbin/policy-rc.d
  policy_added=1
fi
trap '[[ $policy_added == 1 ]] && $SUDO rm -f /usr/sbin/policy-rc.d' EXIT
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
make_locales
