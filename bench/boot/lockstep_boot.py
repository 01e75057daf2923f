#!/usr/bin/env python3
"""The player's boot with lockstep frames against the same boot without.

Boots the 2,000-file package of unpack_vs_infozip.py on a fresh data directory
with `gamehost run --lockstep --fps 0` and with `--no-lockstep --fps 0`,
alternately, seven times each. Prints both medians and their ratio next to
the target (1.1): lockstep frames should cost the work, not the workers' poll
periods.

    bench/boot/lockstep_boot.py [BUILD_DIR]      (default: build)
"""
import os
import shutil
import statistics
import sys
import tempfile

from unpack_vs_infozip import build_package, gamehost_of, timed

RUNS = 7
TARGET_RATIO = 1.1


def main():
    gamehost = gamehost_of(sys.argv, "lockstep_boot.py")
    work = tempfile.mkdtemp(prefix="gh-lockstep-bench-")
    try:
        package, _ = build_package(work)
        times = {"--lockstep": [], "--no-lockstep": []}
        for run in range(RUNS):
            for mode, runs in times.items():
                data = os.path.join(work, "data%d" % run)
                runs.append(timed([gamehost, "run", package, "--data", data, "--fps", "0", mode]))
                shutil.rmtree(data)
        lockstep, free = statistics.median(times["--lockstep"]), statistics.median(times["--no-lockstep"])
        ratio = lockstep / free
        print("boot of %s, %d runs each" % (os.path.basename(package), RUNS))
        print("--lockstep --fps 0: median %.3f s; --no-lockstep --fps 0: median %.3f s" % (lockstep, free))
        print("ratio %.2f (target <= %.1f): %s" % (ratio, TARGET_RATIO, "ok" if ratio <= TARGET_RATIO else "OVER"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
