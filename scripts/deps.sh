#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing gamehost need.
# Quiet when everything is already there; one apt-get update, then one install.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libluajit2-5.1-dev libzip-dev zlib1g-dev liblzma-dev liblz4-dev
  libcurl4-openssl-dev libssl-dev libstb-dev nlohmann-json3-dev libcli11-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev libastcenc-dev
  clang libclang-rt-14-dev
  nginx lzma-alone unzip zip openssl python3 procps
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "deps.sh: missing Debian packages: ${missing[*]}" >&2
  echo "deps.sh: run as root (or: sudo apt-get install ${missing[*]})" >&2
  exit 1
fi

echo "deps.sh: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
