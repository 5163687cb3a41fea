#!/usr/bin/env python3
"""Player library benchmarks, side by side with FFmpeg's own tools.

    python3 bench/player/run_bench.py [build-dir] [runs]

Builds nothing: needs the targets ZEZadede and zez_decode (cmake --build build --target zez_decode).
Generates its fixtures in a temporary folder, runs each side `runs` times alternately (default 5)
and prints medians and ratios. Goals: decoding <= 1.05x `ffmpeg -i F -f s16le -y /dev/null`;
open-to-"opened" of a 10-minute VBR MP3 without a seek table <= 1.0x `ffprobe -count_packets`,
with the duration equal to the decoded length.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../build"))
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
PROGRAM_DIR = os.path.join(BUILD, "bin")
TOOL = os.path.join(BUILD, "bench-bin", "zez_decode")


def run(args, **kw):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)


def timed(args):
    start = time.perf_counter()
    out = run(args).stdout
    return time.perf_counter() - start, out


def fields(line):
    words = line.split()
    return {words[i]: words[i + 1] for i in range(0, len(words) - 1, 2)}


def ffmpeg(*args):
    run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", *args])


def make_fixtures(folder):
    def source(seconds, name):
        # Music-like: a chord over soft pink noise, stereo 44.1 kHz.
        path = os.path.join(folder, name)
        ffmpeg("-f", "lavfi", "-i", f"sine=frequency=220:duration={seconds}:sample_rate=44100",
               "-f", "lavfi", "-i", f"sine=frequency=277:duration={seconds}:sample_rate=44100",
               "-f", "lavfi", "-i", f"anoisesrc=duration={seconds}:color=pink:amplitude=0.15:sample_rate=44100",
               "-filter_complex", "[0][1][2]amix=inputs=3,aformat=channel_layouts=stereo", path)
        return path

    wav4 = source(240, "four.wav")
    songs = {}
    songs["MP3 (192k CBR)"] = os.path.join(folder, "four.mp3")
    ffmpeg("-i", wav4, "-b:a", "192k", songs["MP3 (192k CBR)"])
    songs["FLAC"] = os.path.join(folder, "four.flac")
    ffmpeg("-i", wav4, songs["FLAC"])
    songs["AAC (m4a, 192k)"] = os.path.join(folder, "four.m4a")
    ffmpeg("-i", wav4, "-c:a", "aac", "-b:a", "192k", songs["AAC (m4a, 192k)"])
    # Kinds whose packet durations the container does not confirm: opening counts them by decoding.
    songs["Vorbis (q4)"] = os.path.join(folder, "four.ogg")
    ffmpeg("-i", wav4, "-c:a", "libvorbis", "-q:a", "4", songs["Vorbis (q4)"])
    songs["Opus (128k)"] = os.path.join(folder, "four.opus")
    ffmpeg("-i", wav4, "-c:a", "libopus", "-b:a", "128k", songs["Opus (128k)"])
    songs["WMA (wmav2 128k)"] = os.path.join(folder, "four.wma")
    ffmpeg("-i", wav4, "-c:a", "wmav2", "-b:a", "128k", songs["WMA (wmav2 128k)"])
    wav10 = source(600, "ten.wav")
    vbr = os.path.join(folder, "ten_vbr_noxing.mp3")
    run(["lame", "--quiet", "-V", "4", "-t", wav10, vbr])
    return songs, vbr


def median_pair(a, b):
    ta, tb = [], []
    for _ in range(RUNS):
        ta.append(a())
        tb.append(b())
    return statistics.median(ta), statistics.median(tb)


def main():
    if not os.path.exists(TOOL):
        sys.exit(f"missing {TOOL}: cmake --build {BUILD} --target zez_decode")
    print(f"date {time.strftime('%Y-%m-%d %H:%M')}, {RUNS} runs each, medians, build {BUILD}")
    with tempfile.TemporaryDirectory() as folder:
        songs, vbr = make_fixtures(folder)
        print("\nDecoding a 4-minute 44.1 kHz stereo song to 16-bit PCM (goal: ratio <= 1.05)")
        print(f"{'format':18} {'library s':>10} {'ffmpeg s':>10} {'ratio':>7}")
        for label, path in songs.items():
            ours, theirs = median_pair(
                lambda: timed([TOOL, PROGRAM_DIR, path])[0],
                lambda: timed(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", path, "-f", "s16le", "-y",
                               "/dev/null"])[0])
            print(f"{label:18} {ours:10.3f} {theirs:10.3f} {ours / theirs:7.3f}")

        print("\nOpen to 'opened' (state 4), 10-minute VBR MP3 without a seek table (goal: ratio <= 1.0)")
        decoded = fields(run([TOOL, PROGRAM_DIR, vbr]).stdout)
        opened = fields(run([TOOL, PROGRAM_DIR, "--open-player", vbr]).stdout)
        ours, theirs = median_pair(
            lambda: float(fields(run([TOOL, PROGRAM_DIR, "--open-player", vbr]).stdout)["open_seconds"]),
            lambda: timed(["ffprobe", "-v", "error", "-count_packets", "-select_streams", "a:0",
                           "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", vbr])[0])
        whole, _ = median_pair(lambda: timed([TOOL, PROGRAM_DIR, "--open-player", vbr])[0], lambda: 0.0)
        print(f"{'library s':>10} {'ffprobe s':>10} {'ratio':>7}")
        print(f"{ours:10.3f} {theirs:10.3f} {ours / theirs:7.3f}   (Open call to state 4, in process)")
        print(f"{whole:10.3f} {theirs:10.3f} {whole / theirs:7.3f}   (whole bench process, start-up included)")
        same = opened["samples"] == decoded["decoded_samples"]
        print(f"duration {opened['duration']} s = {opened['samples']} samples; decoded {decoded['decoded_samples']}"
              f" samples: {'match' if same else 'MISMATCH'}")


if __name__ == "__main__":
    main()
