#!/usr/bin/env python3
"""The song overview and the new ring formats against ffmpeg.

One command: python3 bench/audio/overview_bench.py [--runs N] [--no-build]
- waveform of a 4-minute MP3 (goal: at most 1.0x `ffmpeg -i SONG -f s16le /dev/null`), and the time
  until its first columns can be drawn (goal: 100 ms);
- the chorus suggestion (goal: at most 1.5x that decode), in the window's way (one decode for both)
  and as `vorntone-cut --suggest` (a process of its own, loading the player library);
- an M4R ring of 29 s (goal: at most 1.0x `ffmpeg -ss S -i SONG -t L -c:a aac -b:a 128k OUT.m4a`);
- where the suggestion starts on the twelve generated forms of its test (goal: 11 of 12 within 1 s of
  a chorus start, median offset under 0.3 s).
Medians over paired runs, the order swapped every pair.
"""
import argparse
import json
import os
import statistics
import subprocess
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.join(ROOT, "build")
PROGRAM = os.path.join(BUILD, "bin")
CUT = os.path.join(PROGRAM, "vorntone-cut")
OVERVIEW = os.path.join(BUILD, "bench-bin", "bench_overview")
FORMS = os.path.join(BUILD, "bench-bin", "bench_chorus_forms")
WORK = os.path.join(BUILD, "bench-audio")


def sh(args, **kw):
    subprocess.run(args, check=True, **kw)


def timed(args):
    t = time.perf_counter()
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t


def song():
    os.makedirs(WORK, exist_ok=True)
    path = os.path.join(WORK, "overview-4min.mp3")
    if not os.path.exists(path):
        tones = ("aevalsrc=exprs='0.3*(0.6*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*0.5*t))+0.4*sin(2*PI*331*t))|"
                 "0.3*(0.6*sin(2*PI*277*t)*(0.6+0.4*sin(2*PI*0.7*t))+0.4*sin(2*PI*440*t))':s=44100:d=240")
        sh(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", tones,
            "-f", "lavfi", "-i", "anoisesrc=c=pink:a=0.04:r=44100:d=240", "-filter_complex",
            "[0][1]amix=inputs=2:normalize=0", "-c:a", "libmp3lame", "-b:a", "192k", path])
    return path


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--no-build", action="store_true")
    a = ap.parse_args()
    if not a.no_build:
        lock = "/tmp/vorntone-build.lock"  # the lock every build on this machine takes
        sh(["flock", lock, "cmake", "--build", BUILD, "--target", "vorntone-cut", "ZEZadede", "VornAac",
            "bench_overview", "bench_chorus_forms"], stdout=subprocess.DEVNULL)
    s = song()
    decode = ["ffmpeg", "-nostdin", "-v", "error", "-i", s, "-f", "s16le", "-y", "/dev/null"]
    m4r_ref = ["ffmpeg", "-nostdin", "-v", "error", "-y", "-ss", "60", "-i", s, "-t", "29", "-c:a", "aac",
               "-b:a", "128k", os.path.join(WORK, "ref.m4a")]
    m4r_ours = [CUT, s, "-o", os.path.join(WORK, "ours.m4r"), "--start", "60", "--end", "89"]
    suggest = [CUT, "--suggest", s]
    rows = {k: [] for k in ("decode", "first", "scan", "waveform", "suggest_cli", "m4r_ours", "m4r_ref")}
    for i in range(a.runs):
        pair = [("decode", decode), ("overview", None)]
        if i % 2:
            pair.reverse()
        for name, cmd in pair:
            if cmd:
                rows[name].append(timed(cmd))
            else:
                out = subprocess.run([OVERVIEW, PROGRAM, s], check=True, capture_output=True, text=True).stdout
                r = json.loads(out)
                rows["first"].append(r["first_columns"])
                rows["scan"].append(r["scan"] + r["suggest"])
                rows["waveform"].append(r["waveform_only"])
        rows["suggest_cli"].append(timed(suggest))
        pair = [("m4r_ours", m4r_ours), ("m4r_ref", m4r_ref)]
        if i % 2:
            pair.reverse()
        for name, cmd in pair:
            rows[name].append(timed(cmd))
    med = {k: statistics.median(v) for k, v in rows.items()}
    d = med["decode"]
    print(f"ffmpeg decode to s16le:       {d:.3f} s")
    print(f"waveform (alone):             {med['waveform']:.3f} s  = {med['waveform'] / d:.2f}x  (goal <= 1.0x)")
    print(f"first columns after start:    {med['first'] * 1000:.1f} ms            (goal <= 100 ms)")
    print(f"waveform + chorus, one decode:{med['scan']:.3f} s  = {med['scan'] / d:.2f}x  (goal <= 1.5x)")
    print(f"vorntone-cut --suggest:       {med['suggest_cli']:.3f} s  = {med['suggest_cli'] / d:.2f}x")
    print(f"M4R 29 s ring:                {med['m4r_ours']:.3f} s vs ffmpeg {med['m4r_ref']:.3f} s"
          f" = {med['m4r_ours'] / med['m4r_ref']:.2f}x  (goal <= 1.0x)")
    lines = subprocess.run([FORMS], check=True, capture_output=True, text=True).stdout.splitlines()
    for line in lines[:-1]:
        f = json.loads(line)
        print(f"  {f['form']:<92} start {f['start']:7.3f} s, {f['offset']:.3f} s from a chorus start")
    total = json.loads(lines[-1])
    print(f"chorus found on the twelve forms: {total['within_1s']} of {total['forms']} within 1 s, median offset"
          f" {total['median_offset']:.3f} s  (goal: >= 11, < 0.3 s)")


if __name__ == "__main__":
    main()
