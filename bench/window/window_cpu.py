#!/usr/bin/env python3
"""CPU use of the windowed player at 60 frames per second.

Starts an X server of its own (Xvfb), runs the demo in a window with the
console (DEMO_WAIT_FOR_TAPS keeps it running), opens the console with a click
on its frame-rate button (xdotool), then samples the player's CPU time (all
its threads) over ten seconds: every frame is drawn by the software renderer
and copied into the window. Prints it as a share of one core next to the
target (under one core).

    bench/window/window_cpu.py [BUILD_DIR]      (default: build)
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "boot"))
from idle_cpu import cpu_seconds  # noqa: E402
from unpack_vs_infozip import gamehost_of  # noqa: E402

SECONDS = 10
TARGET_CORES = 1.0
# The frame-rate button's centre on the 1280 x 720 screen (origin top left).
FPS_BUTTON = (50, 35)


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-screen", "0", "1280x1024x24"],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as numbers:
        number = numbers.readline().strip()
    if not number:
        xvfb.kill()
        sys.exit("window_cpu.py: Xvfb did not start (install xvfb)")
    return xvfb, ":" + number


def xdotool(display, *args):
    return subprocess.run(["timeout", "20", "xdotool", *args], env=dict(os.environ, DISPLAY=display), check=True,
                          capture_output=True, text=True).stdout


def main():
    gamehost = gamehost_of(sys.argv, "window_cpu.py")
    work = tempfile.mkdtemp(prefix="gh-window-bench-")
    xvfb, display = start_xvfb()
    player = None
    gui = os.path.join(work, "gui.json")
    try:
        env = dict(os.environ, DISPLAY=display, DEMO_WAIT_FOR_TAPS="1", DEMO_ECHO_PORT="1", DEMO_DOWNLOAD_URL="")
        player = subprocess.Popen([gamehost, "run", "--data", os.path.join(work, "data"), "--fps", "60", "--window",
                                   "--console", "--seconds", str(SECONDS + 10), "--dump-gui", gui], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, env=env)
        window = xdotool(display, "search", "--sync", "--onlyvisible", "--name", "^gamehost$").split()[0]
        time.sleep(1)  # the boot's frames
        xdotool(display, "mousemove", "--sync", "--window", window, str(FPS_BUTTON[0]), str(FPS_BUTTON[1]), "click", "1")
        time.sleep(1)
        cpu0, wall0 = cpu_seconds(player.pid), time.monotonic()
        time.sleep(SECONDS)
        cpu, wall = cpu_seconds(player.pid) - cpu0, time.monotonic() - wall0
        if player.poll() is not None:
            sys.exit("window_cpu.py: the player ended during the sample")
        # Ctrl-C: the player ends after the frame and writes what the GUI drew.
        player.send_signal(signal.SIGINT)
        player.wait(timeout=20)
        console = [c for c in json.load(open(gui)) if c["kind"] == "window" and c["text"] == "DEBUGGER"]
        if not console or console[0]["rect"][2] != 1200:
            sys.exit("window_cpu.py: the click did not open the console")
        print("windowed demo with the open console at 60 fps: %.2f s of CPU in %.1f s, %.2f cores (target < %.1f)" %
              (cpu, wall, cpu / wall, TARGET_CORES))
    finally:
        if player:
            player.kill()
            player.wait()
        # Asked to stop, Xvfb removes its lock file and socket.
        xvfb.terminate()
        try:
            xvfb.wait(timeout=5)
        except subprocess.TimeoutExpired:
            xvfb.kill()
            xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
