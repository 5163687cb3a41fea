#!/usr/bin/env python3
"""Looped rings: the junction step against the ring's own 99th percentile of steps.

Renders looping rings with vorntone-cut from generated music (tones with a tremolo and seeded pink
noise), decodes each with ffmpeg, cuts it to the length its container declares, joins it to itself
and prints junction step / p99 per format. Usage: loop_junction.py CUT_BINARY WORKDIR [seeds]
"""
import array
import json
import os
import subprocess
import sys

SECTIONS = [("5.3", "25.05"), ("2.71", "22.4"), ("12.02", "15.05")]
FORMATS = ["wav", "mp3", "m4r", "ogg"]


def music(path, seed, rate=44100):
    if os.path.exists(path):
        return
    tones = ("aevalsrc=exprs='0.3*(0.6*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*0.5*t))+0.4*sin(2*PI*331*t))|"
             "0.3*(0.6*sin(2*PI*277*t)*(0.6+0.4*sin(2*PI*0.7*t))+0.4*sin(2*PI*440*t))':s=%d:d=30" % rate)
    noise = "anoisesrc=c=pink:a=0.04:r=%d:d=30:seed=%d" % (rate, seed)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", tones, "-f", "lavfi", "-i", noise,
                    "-filter_complex", "[0][1]amix=inputs=2:normalize=0,pan=stereo|c0=c0|c1=c1",
                    "-c:a", "pcm_s16le", path], check=True)


def junction(ring):
    probe = json.loads(subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-of", "json", ring],
                                      check=True, capture_output=True).stdout)["streams"][0]
    ch = probe["channels"]
    rate = int(probe["sample_rate"])
    pcm = array.array("h", subprocess.run(["ffmpeg", "-v", "error", "-i", ring, "-f", "s16le", "-"],
                                          check=True, capture_output=True).stdout)
    declared = round(float(probe["duration"]) * rate)
    frames = min(len(pcm) // ch, declared)
    steps = []
    for c in range(ch):
        s = pcm[c:frames * ch:ch]
        steps.extend(abs(s[i] - s[i - 1]) for i in range(1, len(s)))
    steps.sort()
    p99 = steps[len(steps) * 99 // 100] if steps else 0
    step = max(abs(pcm[c] - pcm[(frames - 1) * ch + c]) for c in range(ch))
    return step, p99, frames, rate


def main():
    cut, work = sys.argv[1], sys.argv[2]
    seeds = [int(s) for s in sys.argv[3].split(",")] if len(sys.argv) > 3 else list(range(1, 9))
    formats = sys.argv[4].split(",") if len(sys.argv) > 4 else FORMATS
    os.makedirs(work, exist_ok=True)
    over = {f: [] for f in formats}
    for seed in seeds:
        song = os.path.join(work, "music%d.wav" % seed)
        music(song, seed)
        for start, end in SECTIONS:
            line = "seed %2d %5s-%5s" % (seed, start, end)
            for f in formats:
                ring = os.path.join(work, "ring.%s" % f)
                subprocess.run([cut, song, "-o", ring, "--loop", "--start", start, "--end", end], check=True,
                               capture_output=True)
                step, p99, frames, rate = junction(ring)
                ratio = step / p99 if p99 else float("inf")
                over[f].append(ratio)
                line += "  %s %5.2fx (%d)" % (f, ratio, frames)
            print(line, flush=True)
    for f in formats:
        bad = sorted(r for r in over[f] if r > 1.0)
        print("%s: %d/%d over 1.0x%s" % (f, len(bad), len(over[f]),
                                        (", max %.2fx" % bad[-1]) if bad else ""))


if __name__ == "__main__":
    main()
