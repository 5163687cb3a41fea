#!/usr/bin/env python3
"""Even loudness: time and peak memory of vorntone-cut --loudness against the same ring without it,
for sections of 1, 10, 30 and 58 minutes of one hour-long song (memory must stay flat), and the
rings' loudness and true peak as ffmpeg's EBU R128 meter reads them.

    vt-lock python3 bench/audio/loudness_bench.py [--runs N] [--lengths 1,10,30,58] [--format mp3]

Builds nothing: needs build/bin (vorntone-cut, libZEZadede.so). The song (58 minutes of the
music-like signal of run_bench.py, MP3 192 kbit/s) is made once under build/bench-audio/. Each
length runs N pairs (plain and --loudness alternately, the order swapped every pair) and prints
the medians, the median of the per-pair ratios, and the largest peak resident set (wait4).
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.join(ROOT, "build")
CUT = os.path.join(BUILD, "bin", "vorntone-cut")
WORK = os.path.join(BUILD, "bench-audio")
SONG_SECONDS = 3500  # 58 min 20 s


def song():
    os.makedirs(WORK, exist_ok=True)
    path = os.path.join(WORK, "long.mp3")
    if os.path.exists(path):
        return path
    seconds = SONG_SECONDS
    tones = ("aevalsrc=exprs='0.3*(0.6*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*0.5*t))+0.4*sin(2*PI*331*t))|"
             "0.3*(0.6*sin(2*PI*277*t)*(0.6+0.4*sin(2*PI*0.7*t))+0.4*sin(2*PI*440*t))':s=44100:d=%g" % seconds)
    noise = "anoisesrc=c=pink:a=0.04:r=44100:d=%g" % seconds
    tmp = path + ".tmp.mp3"
    subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", tones,
                    "-f", "lavfi", "-i", noise, "-filter_complex",
                    "[1]asplit[n1][n2];[0][n1]amix=inputs=2:normalize=0[a];[a][n2]amix=inputs=2:normalize=0,"
                    "pan=stereo|c0=c0|c1=c1", "-c:a", "libmp3lame", "-b:a", "192k", tmp], check=True)
    os.rename(tmp, path)
    return path


def run_once(cmd):
    t0 = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = proc.stderr.read().decode(errors="replace")
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - t0
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: %s\n%s" % (" ".join(cmd), err))
    return wall, usage.ru_maxrss / 1024.0, usage.ru_utime + usage.ru_stime


def meter(path):
    err = subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-i", path, "-af", "ebur128=peak=true",
                          "-f", "null", "-"], capture_output=True, text=True).stderr
    i = re.findall(r"I:\s+(-?[\d.]+) LUFS", err)
    p = re.findall(r"Peak:\s+(-?[\d.]+) dBFS", err)
    return float(i[-1]), float(p[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=3, help="pairs per length (default 3)")
    parser.add_argument("--lengths", default="1,10,30,58", help="section lengths in minutes")
    parser.add_argument("--format", default="mp3", help="mp3, wav, m4r or ogg (default mp3)")
    args = parser.parse_args()
    s = song()
    out = os.path.join(WORK, "loudness." + args.format)
    print("date: %s, %d pairs per length, load average %s, format %s" %
          (time.strftime("%Y-%m-%d %H:%M"), args.runs, " ".join(open("/proc/loadavg").read().split()[:3]),
           args.format))
    print("%-8s %9s %9s %7s %9s %9s %9s %9s %8s %8s" %
          ("minutes", "plain s", "even s", "ratio", "cpu ratio", "plain MiB", "even MiB", "LUFS", "dBTP", ""))
    for minutes in [float(m) for m in args.lengths.split(",")]:
        base = [CUT, s, "-o", out, "--start", "0", "--end", "%g" % (minutes * 60)]
        plain, even = base, base + ["--loudness", "-14"]
        a, b, ratios, cpu_ratios, mem_a, mem_b = [], [], [], [], [], []
        for i in range(args.runs):
            order = [(plain, a, mem_a), (even, b, mem_b)]
            if i % 2:
                order.reverse()
            cpu = {}
            for cmd, times, mems in order:
                wall, rss, cpu_s = run_once(cmd)
                times.append(wall)
                mems.append(rss)
                cpu[id(cmd)] = cpu_s
            ratios.append(b[-1] / a[-1])
            cpu_ratios.append(cpu[id(even)] / cpu[id(plain)])
        # The last run of each pair order may have been the plain one: render the even ring once more
        # for the meter.
        run_once(even)
        lufs, peak = meter(out)
        print("%-8g %9.2f %9.2f %7.3f %9.3f %9.1f %9.1f %9.1f %9.1f  %s" %
              (minutes, statistics.median(a), statistics.median(b), statistics.median(ratios),
               statistics.median(cpu_ratios), max(mem_a), max(mem_b), lufs, peak,
               "ok" if statistics.median(ratios) <= 1.3 and max(mem_b) <= 64 and abs(lufs + 14) <= 0.5
               and peak <= -1.0 else "MISSED"))
        sys.stdout.flush()
    print("load average after: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))


if __name__ == "__main__":
    main()
