#!/usr/bin/env python3
"""Fixed start-up cost of the player library, and what it means for the short WAVE ring job.

    python3 bench/player/startup_bench.py [--runs N] [--baseline PROGRAM_FOLDER]

Builds nothing: needs build/bin (vorntone-cut, libZEZadede.so) and the songs of
bench/audio/run_bench.py under build/bench-audio/.

1. Loading: a fresh process loads libZEZadede.so as the program does (dlopen, RTLD_NOW); reports
   the libraries that became mapped, whether SDL is among them, and the median time of the load.
2. The WAVE job of bench/audio (30 s of the 4-minute MP3 to 16-bit WAVE, fades, x1.5) against the
   ffmpeg reference, in rotating order; wall time and the child's CPU time (user + sys, from wait4),
   both as medians. CPU time moves much less than wall time when other work shares the machine.
   --baseline adds a second program folder (an older vorntone-cut and libZEZadede.so, with
   AudioPlugins/) to the rotation, so before and after are measured under the same load.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.join(ROOT, "build")
SONG = os.path.join(BUILD, "bench-audio", "song.mp3")

LOADER = r"""
import ctypes, os, sys, time
def mapped():
    with open("/proc/self/maps") as f:
        return {l.split()[-1] for l in f if ".so" in l.split()[-1]}
before = mapped()
t = time.perf_counter()
ctypes.CDLL(sys.argv[1], mode=os.RTLD_NOW | os.RTLD_LOCAL)
ms = (time.perf_counter() - t) * 1000
new = mapped() - before
print(len(new), int(any("libSDL2" in p for p in new)), "%.2f" % ms)
"""


def load_cost(library, runs):
    times, count, sdl = [], 0, 0
    for _ in range(runs):
        out = subprocess.run([sys.executable, "-c", LOADER, library], check=True, capture_output=True,
                             text=True).stdout.split()
        count, sdl = int(out[0]), int(out[1])
        times.append(float(out[2]))
    return count, sdl, statistics.median(times)


def run_once(cmd):
    t0 = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: " + " ".join(cmd))
    return time.perf_counter() - t0, usage.ru_utime + usage.ru_stime


def cut(folder, out):
    return [os.path.join(folder, "vorntone-cut"), SONG, "-o", out, "--start", "60", "--end", "90",
            "--fade-in", "2000", "--fade-out", "2000", "--volume", "1.5", "--stereo"]


def reference(out):
    return ["ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-ss", "60", "-i", SONG, "-t", "30", "-af",
            "volume=1.5,afade=t=in:st=0:d=2,afade=t=out:st=28:d=2", "-c:a", "pcm_s16le", "-ar", "44100",
            "-ac", "2", out]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=21, help="rounds of the WAVE job (default 21)")
    parser.add_argument("--baseline", help="another program folder to measure in the same rotation")
    args = parser.parse_args()
    if not os.path.exists(SONG):
        sys.exit("no %s: run bench/audio/run_bench.py once first" % SONG)
    tmp = os.path.join(BUILD, "bench-audio")
    sides = {"vorntone-cut": cut(os.path.join(BUILD, "bin"), os.path.join(tmp, "startup-ours.wav"))}
    if args.baseline:
        sides["baseline"] = cut(os.path.abspath(args.baseline), os.path.join(tmp, "startup-base.wav"))
    sides["ffmpeg"] = reference(os.path.join(tmp, "startup-ref.wav"))

    print("date %s, load average %s" % (time.strftime("%Y-%m-%d %H:%M"), open("/proc/loadavg").read().split()[0]))
    for name, folder in [("current", os.path.join(BUILD, "bin"))] + (
            [("baseline", os.path.abspath(args.baseline))] if args.baseline else []):
        count, sdl, ms = load_cost(os.path.join(folder, "libZEZadede.so"), 15)
        print("loading %-8s libZEZadede.so: %3d libraries mapped, SDL %s, %.1f ms (median of 15)" %
              (name, count, "mapped" if sdl else "not mapped", ms))

    names = list(sides)
    wall = {n: [] for n in names}
    cpu = {n: [] for n in names}
    for n in names:
        run_once(sides[n])  # warm the page cache
    for i in range(args.runs):
        order = names[i % len(names):] + names[:i % len(names)]
        for n in order:
            w, c = run_once(sides[n])
            wall[n].append(w)
            cpu[n].append(c)
    print("WAVE job, %d rounds (load average now %s)" % (args.runs, open("/proc/loadavg").read().split()[0]))
    print("%-14s %9s %9s %11s %10s" % ("", "wall ms", "CPU ms", "wall ratio", "CPU ratio"))
    for n in names:
        ratio_w = statistics.median(a / b for a, b in zip(wall[n], wall["ffmpeg"]))
        ratio_c = statistics.median(a / b for a, b in zip(cpu[n], cpu["ffmpeg"]))
        print("%-14s %9.1f %9.1f %11.3f %10.3f" % (n, statistics.median(wall[n]) * 1000,
                                                   statistics.median(cpu[n]) * 1000, ratio_w, ratio_c))


if __name__ == "__main__":
    main()
