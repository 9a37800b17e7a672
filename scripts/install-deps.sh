#!/usr/bin/env bash
# Installs, through apt-get and by package name, whatever the build and the tests need
# and the machine lacks. Safe to run again: it does nothing when all is there.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libxml2-dev libcurl4-openssl-dev libssl-dev libsqlite3-dev libzip-dev
  libsoci-dev libpq-dev postgresql
  libopencc-dev opencc libicu-dev
  qt6-base-dev libfontconfig-dev fonts-wqy-zenhei
  libcpp-httplib-dev
  xvfb xauth zip unzip python3
  libcairo2-dev libpango1.0-dev poppler-utils
  libmsgpack-cxx-dev
  clang libclang-rt-dev llvm
  dpkg-dev libbz2-dev liblzma-dev zlib1g-dev
  chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  SUDO=sudo
fi
export DEBIAN_FRONTEND=noninteractive
# Another apt-get or dpkg (an unattended upgrade, another build) may hold the package manager's lock:
# wait for it a while instead of failing at once.
lock_wait=${KR_APT_LOCK_TIMEOUT:-600}
apt=($SUDO apt-get -o "DPkg::Lock::Timeout=$lock_wait")
echo "(if another apt-get or dpkg holds the package manager's lock, waiting up to $lock_wait s for it)"
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"

if printf '%s\n' "${missing[@]}" | grep -qx qt6-base-dev; then
  dpkg-query -W -f='${Status}' qt6-base-dev | grep -q 'install ok installed' \
    || { echo "qt6-base-dev could not be installed: the Qt widget set cannot be built" >&2; exit 1; }
fi
