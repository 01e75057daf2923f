#!/usr/bin/env bash
# A short, repeatable fuzz run for CI: a fixed seed and a fixed number of
# runs, from a fresh scratch corpus (the seed corpus, when given, stays as
# built). Any crash, leak, timeout or over-large allocation fails the run.
#   fuzz/smoke.sh TARGET RUNS SCRATCH_DIR [SEED_DIR...]
# GH_FUZZ_FULL_STACKS=1 records whole allocation stacks: libraries built
# without frame pointers (libzip) otherwise hide the frames that the leak
# suppressions in .ci/lsan.supp name.
set -euo pipefail
target=$1 runs=$2 scratch=$3
shift 3
rm -rf "$scratch"
mkdir -p "$scratch"
unwind=""
[ -n "${GH_FUZZ_FULL_STACKS:-}" ] && unwind=":fast_unwind_on_malloc=0"
exec env ASAN_OPTIONS="detect_leaks=1$unwind" \
  LSAN_OPTIONS="suppressions=$(dirname "$0")/../.ci/lsan.supp" \
  "$target" -seed=1 -runs="$runs" -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=256 "$scratch" "$@"
