#!/usr/bin/env python3
"""The player's start-up unpack against Info-ZIP.

Builds a package whose lua.zip holds 2,000 script-like files (about 20 MB,
deflated), then alternately boots it with `gamehost run --fps 0` on a fresh
data directory and unpacks the same lua.zip with `unzip -q`, five times each.
Prints both medians, their ratio next to the target (1.3) and the player's
peak memory next to its limit (archive size + 16 MiB).

    bench/boot/unpack_vs_infozip.py [BUILD_DIR]      (default: build)
"""
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

FILES = 2000
FILE_SIZE = 10 * 1024
RUNS = 5
TARGET_RATIO = 1.3
EXTRA_MIB = 16


def script_text(rng, size):
    words = ["local", "function", "end", "return", "if", "then", "else", "for", "in", "pairs", "self", "nil",
             "true", "false", "table.insert", "string.format", "math.floor", "player", "score", "level"]
    out, n = [], 0
    while n < size:
        line = " ".join(rng.choice(words) for _ in range(8)) + " -- " + str(rng.random()) + "\n"
        out.append(line)
        n += len(line)
    return "".join(out)[:size]


def build_package(work):
    rng = random.Random(7)
    lua_zip = os.path.join(work, "lua.zip")
    with zipfile.ZipFile(lua_zip, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("cfg", "bench-1")
        z.writestr("src/Lua/Main.lua", "function Main() Application.Quit() end\n")
        for i in range(FILES - 2):
            z.writestr("src/Lua/mod%04d.lua" % i, script_text(rng, FILE_SIZE))
    package = os.path.join(work, "bench.apk")
    with zipfile.ZipFile(package, "w", zipfile.ZIP_STORED) as z:
        z.writestr("assets/cfg", "bench-1")
        z.write(lua_zip, "assets/lua.zip")
    return package, lua_zip


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def gamehost_of(argv, script):
    """The gamehost of the build directory named on the command line (default: build)."""
    build = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "build")
    gamehost = os.path.join(build, "src", "app", "gamehost")
    if not os.access(gamehost, os.X_OK):
        sys.exit("%s: build gamehost first (cmake --build %s)" % (script, build))
    return gamehost


def main():
    gamehost = gamehost_of(sys.argv, "unpack_vs_infozip.py")
    work = tempfile.mkdtemp(prefix="gh-unpack-bench-")
    try:
        package, lua_zip = build_package(work)
        archive_mib = os.path.getsize(lua_zip) / 2**20
        host, infozip = [], []
        for run in range(RUNS):
            data = os.path.join(work, "data%d" % run)
            host.append(timed([gamehost, "run", package, "--data", data, "--fps", "0"]))
            shutil.rmtree(data)
            out = os.path.join(work, "unzip%d" % run)
            infozip.append(timed(["unzip", "-q", "-o", lua_zip, "-d", out]))
            shutil.rmtree(out)
        # ru_maxrss of the children is the largest of them: the player (unzip is far smaller).
        peak_mib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
        ratio = statistics.median(host) / statistics.median(infozip)
        print("lua.zip: %d files, %.1f MiB deflated" % (FILES, archive_mib))
        print("gamehost run --fps 0: median %.3f s; unzip -q: median %.3f s" %
              (statistics.median(host), statistics.median(infozip)))
        print("ratio %.2f (target <= %.1f): %s" % (ratio, TARGET_RATIO, "ok" if ratio <= TARGET_RATIO else "OVER"))
        limit = archive_mib + EXTRA_MIB
        print("player peak memory %.1f MiB (limit %.1f MiB, archive + %d MiB): %s" %
              (peak_mib, limit, EXTRA_MIB, "ok" if peak_mib <= limit else "OVER"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
