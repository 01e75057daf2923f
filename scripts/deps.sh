#!/usr/bin/env bash
# Installs the Debian packages gamehost needs, in two groups:
#
#   scripts/deps.sh run    what building and running the player needs (make run)
#   scripts/deps.sh test   that, plus what the tests, benchmarks and CI need
#                          (make test; also the default)
#   scripts/deps.sh --list GROUP   prints the group's packages, installs nothing
#
# Quiet when everything is already there; one apt-get update, then one install.
set -euo pipefail

# Building and running: the compiler and build tools, the libraries the host
# links (SDL2 for the player's window; the demo package is packed by gamehost
# itself), the CJK font the renderer draws text with, and zip to make a
# package as the README shows.
run_packages=(
  build-essential cmake ninja-build pkg-config zip
  libluajit2-5.1-dev libzip-dev zlib1g-dev liblzma-dev liblz4-dev
  libcurl4-openssl-dev libssl-dev libstb-dev nlohmann-json3-dev libcli11-dev libfmt-dev
  fonts-wqy-microhei
  libastcenc-dev libsdl2-dev
)
# The suite, the benchmarks and CI: GoogleTest, Google Benchmark, clang for
# the fuzz targets, the peers the tests start (nginx, openssl, an X server for
# the window with xdotool to click in it) and the reference tools they
# compare with.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  nginx lzma-alone unzip openssl python3 procps git xvfb xdotool
)

list=false
if [ "${1:-}" = "--list" ]; then
  list=true
  shift
fi
group=${1:-test}
case "$group" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "deps.sh: unknown group '$group' (run or test)" >&2
    exit 2
    ;;
esac
if $list; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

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
