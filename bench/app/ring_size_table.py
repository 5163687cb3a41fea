#!/usr/bin/env python3
"""What each ring format really writes: the figures behind the window's size estimate.

One command: python3 bench/app/ring_size_table.py [--no-build]
Renders rings with vorntone-cut (the window's ring maker) for every format over a table of section
lengths, mono and stereo, the MP3 qualities, sample rates and song kinds: a plain tone, a synthetic
mix, band music (tests/support/band_midi.py, rendered by the player library's FluidSynth, three
arrangements), pink and white noise. Prints one line per ring (bytes, kbit/s of section), then for
OGG the highest kbit/s seen per sample rate and channel count against libvorbis's nominal rate,
which the estimate's upper bound is built on.
"""
import argparse
import os
import subprocess
from collections import defaultdict

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.join(ROOT, "build")
CUT = os.path.join(BUILD, "bin", "vorntone-cut")
WORK = os.path.join(BUILD, "bench-ring-sizes")

# lavfi sources (70 s), and the band arrangements (rendered from MIDI).
KINDS = {
    "tone": "sine=frequency=440:sample_rate=44100",
    "synth": ("aevalsrc='0.25*sin(2*PI*220*t)*(1+0.5*sin(2*PI*2*t))+0.2*sin(2*PI*330*t)"
              "+0.15*sin(2*PI*440*t+sin(2*PI*5*t))+0.1*sin(2*PI*660*t)"
              "+0.3*lt(mod(t,0.5),0.05)*(random(0)-0.5)':sample_rate=44100"),
    "pink": "anoisesrc=color=pink:amplitude=0.3:sample_rate=44100",
    "white": "anoisesrc=color=white:amplitude=0.3:sample_rate=44100",
    "band1": 1, "band2": 2, "band3": 3,
}
RATES = (8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 96000)
# libvorbis's nominal kbit/s at the ring's quality 0.4 (vorbis_encode_init_vbr), by channels and rate.
NOMINAL = {1: {8000: 25.2, 11025: 32.0, 12000: 32.0, 16000: 56.0, 22050: 45.111, 24000: 45.111, 32000: 78.0,
               44100: 86.0, 48000: 86.0, 96000: 86.0},
           2: {8000: 36.4, 11025: 50.8, 12000: 50.8, 16000: 77.333, 22050: 77.333, 24000: 77.333, 32000: 120.0,
               44100: 128.0, 48000: 128.0, 96000: 128.0}}


def run(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def song(kind, rate):
    os.makedirs(WORK, exist_ok=True)
    base = os.path.join(WORK, f"{kind}-44100.wav")
    if not os.path.exists(base):
        src = KINDS[kind]
        if isinstance(src, int):
            mid = os.path.join(WORK, f"{kind}.mid")
            run(["python3", os.path.join(ROOT, "tests", "support", "band_midi.py"), mid, str(src)])
            run([CUT, mid, "-o", base, "--format", "wav", "--stereo"])
        else:
            run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", src, "-t", "70", "-ac", "2",
                 "-c:a", "pcm_s16le", base])
    path = os.path.join(WORK, f"{kind}-{rate}.wav")
    if not os.path.exists(path):
        run(["ffmpeg", "-v", "error", "-y", "-i", base, "-ar", str(rate), "-c:a", "pcm_s16le", path])
    return path


def ring(src, fmt, seconds, channels, bitrate=None):
    out = os.path.join(WORK, f"ring.{fmt}")
    end = 5 + seconds
    args = [CUT, src, "-o", out, "--start", "0:05", "--end", f"{end // 60}:{end % 60:02d}", "--format", fmt,
            "--mono" if channels == 1 else "--stereo"]
    if bitrate:
        args += ["--bitrate", str(bitrate)]
    run(args)
    return os.path.getsize(out)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--no-build", action="store_true")
    a = p.parse_args()
    if not a.no_build:
        subprocess.run(["cmake", "--build", BUILD, "--target", "vorntone-program"], check=True)
    slopes = defaultdict(list)
    headers = defaultdict(list)
    print("format kind rate channels quality seconds bytes kbps")
    for rate in RATES:
        for kind in KINDS:
            src = song(kind, rate)
            for ch in (1, 2):
                sizes = {}
                for s in (5, 15, 29, 60):
                    cases = [("ogg", None)]
                    if kind == "band1" and rate in (44100, 22050, 8000):
                        # (320 kbit/s from a song below 32 kHz: the MP3 encoder refuses it)
                        qualities = (32, 64, 128, 192, 320) if rate >= 32000 else (32, 64, 128, 192)
                        cases += [("mp3", q) for q in qualities] + [("wav", None)]
                        if s < 30:
                            cases.append(("m4r", None))
                    for fmt, q in cases:
                        b = ring(src, fmt, s, ch, q)
                        kbps = b * 8 / s / 1000
                        print(f"{fmt} {kind} {rate} {ch} {q or '-'} {s} {b} {kbps:.1f}", flush=True)
                        if fmt == "ogg":
                            sizes[s] = b
                slope = (sizes[60] - sizes[15]) / 45
                slopes[(rate, ch)].append(slope * 8 / 1000)
                headers[(rate, ch)].append(sizes[15] - 15 * slope)
    print()
    print("OGG: per sample rate and channels, the highest kbit/s of section (the growth from 15 s to")
    print("60 s, so without the headers), its ratio to libvorbis's nominal rate, and the largest")
    print("headers (bytes beyond that rate)")
    for (rate, ch) in sorted(slopes):
        kbps = max(slopes[(rate, ch)])
        print(f"  {rate} Hz, {ch} ch: {kbps:.1f} kbit/s ({kbps / NOMINAL[ch][rate]:.3f} x nominal), "
              f"headers {max(headers[(rate, ch)]):.0f} B")


if __name__ == "__main__":
    main()
