#!/usr/bin/env bash
# The downloader against the curl command line tool, on one file from a local
# nginx: alternately `curl -s -o FILE URL` and download_bench_driver, five
# times each; prints both medians and their ratio next to the target (2.0),
# the same for their processor time, the driver's peak memory for a small and
# the large file (flat memory shows as equal figures), and a system-call count
# of one host download.
#
#   bench/download/run.sh [BUILD_DIR]      (default: build; SIZE_MB=256, RUNS=5)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
driver=$build/bench/download/download_bench_driver
size_mb=${SIZE_MB:-256}
runs=${RUNS:-5}
target=2.0
if [ ! -x "$driver" ]; then
  echo "run.sh: build the driver first: cmake --build $build --target download_bench_driver" >&2
  exit 1
fi

# The figures mean something only for an optimised build (a Debug build of
# the host took some 70 % longer than a Release build).
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
echo "build: $build (${build_type:-unknown type})"
case "$build_type" in
  Release | RelWithDebInfo | MinSizeRel) ;;
  *) echo "run.sh: warning: not an optimised build; build with -DCMAKE_BUILD_TYPE=Release for real figures" >&2 ;;
esac

work=$(mktemp -d /tmp/gh-download-bench-XXXXXX)
nginx_pid=
cleanup() {
  if [ -n "$nginx_pid" ]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/www" "$work/tmp"
head -c $((size_mb * 1024 * 1024)) /dev/urandom > "$work/www/big.bin"
head -c $((16 * 1024 * 1024)) /dev/urandom > "$work/www/small.bin"
cat > "$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/tmp/body;
  proxy_temp_path $work/tmp/proxy;
  fastcgi_temp_path $work/tmp/fastcgi;
  uwsgi_temp_path $work/tmp/uwsgi;
  scgi_temp_path $work/tmp/scgi;
  default_type application/octet-stream;
  sendfile on;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
  }
}
CONF
/usr/sbin/nginx -p "$work/" -c "$work/nginx.conf" -e "$work/error.log" &
nginx_pid=$!
for _ in $(seq 200); do
  curl -sfI "http://127.0.0.1:$port/big.bin" >/dev/null 2>&1 && break
  sleep 0.05
done
url=http://127.0.0.1:$port/big.bin

# "wall cpu": seconds taken by the command, and its processor time (user +
# system), on stdout. The processor time shows where the host's time goes
# and moves less than the wall time when the machine is shared.
timed() {
  local TIMEFORMAT='%R %U %S' t
  t=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
  awk -v t="$t" 'BEGIN { split(t, f, " "); printf "%.3f %.3f\n", f[1], f[2] + f[3] }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

curl_times=()
host_times=()
curl_cpu=()
host_cpu=()
for i in $(seq "$runs"); do
  rm -f "$work/curl.bin" "$work/host.bin"
  read -r wall cpu < <(timed curl -s -o "$work/curl.bin" "$url")
  curl_times+=("$wall")
  curl_cpu+=("$cpu")
  read -r wall cpu < <(timed "$driver" "$url" "$work/host.bin")
  host_times+=("$wall")
  host_cpu+=("$cpu")
  cmp -s "$work/www/big.bin" "$work/host.bin" || { echo "run.sh: the host's file differs from the served one" >&2; exit 1; }
  echo "run $i: curl ${curl_times[-1]} s (cpu ${curl_cpu[-1]} s), host ${host_times[-1]} s (cpu ${host_cpu[-1]} s)"
done
curl_median=$(median "${curl_times[@]}")
host_median=$(median "${host_times[@]}")
ratio=$(awk -v h="$host_median" -v c="$curl_median" 'BEGIN { printf "%.2f", h / c }')
curl_cpu_median=$(median "${curl_cpu[@]}")
host_cpu_median=$(median "${host_cpu[@]}")
cpu_ratio=$(awk -v h="$host_cpu_median" -v c="$curl_cpu_median" 'BEGIN { printf "%.2f", h / c }')
echo "file: ${size_mb} MiB from nginx on 127.0.0.1"
echo "median curl -s -o: ${curl_median} s (cpu ${curl_cpu_median} s)"
echo "median host:       ${host_median} s (cpu ${host_cpu_median} s)"
echo "ratio host/curl:   ${ratio} (target <= ${target}); processor time ${cpu_ratio}"

rm -f "$work/host.bin"
small=$("$driver" "http://127.0.0.1:$port/small.bin" "$work/small.out")
large=$("$driver" "$url" "$work/host.bin")
echo "peak RSS, 16 MiB download:        ${small##*peak_rss_kb=} KiB"
echo "peak RSS, ${size_mb} MiB download:       ${large##*peak_rss_kb=} KiB"

if command -v strace >/dev/null; then
  rm -f "$work/host.bin"
  echo "system calls of one host download (strace -c -f; slows the run, counts only):"
  strace -c -f -o "$work/strace.txt" "$driver" "$url" "$work/host.bin" >/dev/null
  head -n 12 "$work/strace.txt"
fi
