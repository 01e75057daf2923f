#!/usr/bin/env python3
"""CPU use of a connected, idle game in a normal run.

Starts `gamehost echo-server` on a free port, then runs a game whose Main
connects to it and does nothing else, at 60 frames per second (a normal run:
no lockstep). Once connected, the player's CPU time (all its threads) is sampled over ten seconds; prints it as a share of one core next
to the target (0.2 %: idle workers sleep their poll periods, the frames do
nothing).

    bench/boot/idle_cpu.py [BUILD_DIR]      (default: build)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

from unpack_vs_infozip import gamehost_of

SECONDS = 10
TARGET_PERCENT = 0.2
MAIN = """
function Main()
  local recv = {}
  SocketManager.setup(recv)
  SocketManager.onConnect = function() print("idle game: connected") end
  SocketManager.connect("127.0.0.1", tonumber(os.getenv("IDLE_PORT")))
end
"""


def build_package(work):
    lua_zip = os.path.join(work, "lua.zip")
    with zipfile.ZipFile(lua_zip, "w") as z:
        z.writestr("cfg", "idle-1")
        z.writestr("src/Lua/Main.lua", MAIN)
    package = os.path.join(work, "idle.apk")
    with zipfile.ZipFile(package, "w") as z:
        z.writestr("assets/cfg", "idle-1")
        z.write(lua_zip, "assets/lua.zip")
    return package


def read_line_matching(stream, pattern, what):
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        line = stream.readline()
        if not line:
            break
        match = re.search(pattern, line)
        if match:
            return match
    sys.exit("idle_cpu.py: no line telling %s" % what)


def cpu_seconds(pid):
    # Every thread's time on a CPU in nanoseconds, the first field of its schedstat
    # (the clock ticks of /proc/PID/stat are too coarse for a tenth of a percent).
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            total += int(open("/proc/%d/task/%s/schedstat" % (pid, task)).read().split()[0])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total / 1e9


def main():
    gamehost = gamehost_of(sys.argv, "idle_cpu.py")
    work = tempfile.mkdtemp(prefix="gh-idle-bench-")
    server = subprocess.Popen([gamehost, "echo-server", "--port", "0"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True)
    player = None
    try:
        port = read_line_matching(server.stdout, r"listening on 127\.0\.0\.1:(\d+)", "the echo server's port").group(1)
        player = subprocess.Popen([gamehost, "run", build_package(work), "--data", os.path.join(work, "data"), "--fps",
                                   "60", "--seconds", str(SECONDS + 5)], stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True, env=dict(os.environ, IDLE_PORT=port))
        read_line_matching(player.stdout, r"idle game: connected", "that the game connected")
        time.sleep(1)  # the first frames after the boot settle
        cpu0, wall0 = cpu_seconds(player.pid), time.monotonic()
        time.sleep(SECONDS)
        cpu, wall = cpu_seconds(player.pid) - cpu0, time.monotonic() - wall0
        percent = 100 * cpu / wall
        print("connected idle game at 60 fps: %.3f s of CPU in %.1f s, %.2f %% of one core (target ~%.1f)" %
              (cpu, wall, percent, TARGET_PERCENT))
    finally:
        for process in (player, server):
            if process:
                process.kill()
                process.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
