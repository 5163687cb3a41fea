#!/usr/bin/env python3
"""Rendering benchmarks: vorntone-cut against ffmpeg's own fast form of the same job.

One command: python3 bench/audio/run_bench.py [--runs N] [--no-build] [--instructions]
Builds what it needs (through the shared build lock), generates the songs once under
build/bench-audio/, runs every comparison as paired runs (ours and the reference alternately,
the order swapped every pair) and prints medians, the median of the per-pair ratios and peak memory.
--instructions instead counts the instructions of the standard MP3 job and its WAVE form (callgrind,
one run each, per thread): figures the load of a shared machine does not move.
"""
import argparse
import glob
import os
import re
import statistics
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.join(ROOT, "build")
CUT = os.path.join(BUILD, "bin", "vorntone-cut")
SHAPING = os.path.join(BUILD, "bench-bin", "bench_shaping")
WORK = os.path.join(BUILD, "bench-audio")

JOB = dict(start=60, length=30, fade=2, volume=1.5)


def sh(args, **kw):
    subprocess.run(args, check=True, **kw)


def build():
    lock = "/tmp/vorntone-build.lock"  # the lock every build on this machine takes
    sh(["flock", lock, "cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DVT_BUILD_TESTS=ON"],
       stdout=subprocess.DEVNULL)
    sh(["flock", lock, "cmake", "--build", BUILD, "--target", "vorntone-cut", "ZEZadede", "bench_shaping"],
       stdout=subprocess.DEVNULL)


def ffmpeg(*args):
    sh(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", *args])


def songs():
    """The 4-minute song in every source form, and a 60-minute FLAC."""
    os.makedirs(WORK, exist_ok=True)
    # Music-like material: two tones with a slow tremolo and some pink noise, different per channel,
    # peaking near -6 dBFS so that the x1.5 volume of the standard job stays below full scale. A
    # clipped ring is a different signal for LAME (it works harder on it), while ffmpeg's float
    # filters never clip: the "loud" song measures that case on its own.
    tones = ("aevalsrc=exprs='{a}*(0.6*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*0.5*t))+0.4*sin(2*PI*331*t))|"
             "{a}*(0.6*sin(2*PI*277*t)*(0.6+0.4*sin(2*PI*0.7*t))+0.4*sin(2*PI*440*t))':s=44100:d={d}")
    noise = "anoisesrc=c=pink:a={n}:r=44100:d={d}"
    out = {}

    def make(name, seconds, codec_args, amplitude=0.3, noise_amplitude=0.04):
        path = os.path.join(WORK, name)
        if not os.path.exists(path):
            tmp = path + ".tmp." + name.rsplit(".", 1)[1]
            ffmpeg("-f", "lavfi", "-i", tones.format(a=amplitude, d=seconds),
                   "-f", "lavfi", "-i", noise.format(n=noise_amplitude, d=seconds),
                   "-filter_complex", "[1]asplit[n1][n2];[0][n1]amix=inputs=2:normalize=0[a];"
                   "[a][n2]amix=inputs=2:normalize=0,pan=stereo|c0=c0|c1=c1", *codec_args, tmp)
            os.rename(tmp, path)
        out[name] = path

    make("song.mp3", 240, ["-c:a", "libmp3lame", "-b:a", "192k"])
    make("song.flac", 240, ["-c:a", "flac"])
    make("song.ogg", 240, ["-c:a", "libvorbis", "-q:a", "5"])
    make("song.m4a", 240, ["-c:a", "aac", "-b:a", "192k"])
    make("song_u8.wav", 240, ["-c:a", "pcm_u8"])
    make("song_s24.wav", 240, ["-c:a", "pcm_s24le"])
    make("hour.flac", 3600, ["-c:a", "flac"])
    make("loud.mp3", 240, ["-c:a", "libmp3lame", "-b:a", "192k"], amplitude=0.55, noise_amplitude=0.1)
    return out


def run_once(cmd):
    """Wall time in seconds and peak resident memory in MiB of one run."""
    t0 = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - t0
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (proc.returncode, " ".join(cmd), err))
    return wall, usage.ru_maxrss / 1024.0


def paired(ours, ref, runs):
    a, b, ratios, mem_a, mem_b = [], [], [], [], []
    run_once(ours), run_once(ref)  # warm the page cache and the loader
    for i in range(runs):
        order = [(ours, a, mem_a), (ref, b, mem_b)]
        if i % 2:
            order.reverse()
        for cmd, times, mems in order:
            w, m = run_once(cmd)
            times.append(w)
            mems.append(m)
        ratios.append(a[-1] / b[-1])
    return statistics.median(a), statistics.median(b), statistics.median(ratios), max(mem_a), max(mem_b)


def cut(song, out, start=JOB["start"], length=JOB["length"], fmt=None):
    cmd = [CUT, song, "-o", out, "--start", str(start), "--end", str(start + length),
           "--fade-in", str(JOB["fade"] * 1000), "--fade-out", str(JOB["fade"] * 1000),
           "--volume", str(JOB["volume"]), "--stereo"]
    if out.endswith(".mp3"):
        cmd += ["--bitrate", "128"]
    return cmd


def reference(song, out):
    af = "volume={v},afade=t=in:st=0:d={f},afade=t=out:st={o}:d={f}".format(
        v=JOB["volume"], f=JOB["fade"], o=JOB["length"] - JOB["fade"])
    cmd = ["ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-ss", str(JOB["start"]), "-i", song,
           "-t", str(JOB["length"]), "-af", af]
    if out.endswith(".mp3"):
        cmd += ["-c:a", "libmp3lame", "-b:a", "128k", "-compression_level", "5", "-joint_stereo", "0"]
    else:
        cmd += ["-c:a", "pcm_s16le"]
    return cmd + ["-ar", "44100", "-ac", "2", out]


def instructions(cmd):
    """Instructions of one run of cmd: the total and each thread's, in millions (callgrind)."""
    out = os.path.join(WORK, "callgrind.out")
    for f in glob.glob(out + "*"):
        os.remove(f)
    sh(["valgrind", "--tool=callgrind", "--separate-threads=yes", "--callgrind-out-file=" + out] + cmd,
       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    threads = []
    for f in sorted(glob.glob(out + "-*")):
        with open(f) as data:
            m = re.search(r"^totals: (\d+)", data.read(), re.M)
        threads.append(int(m.group(1)) / 1e6 if m else 0.0)
    return sum(threads), threads


def count_instructions(s):
    print("instructions (millions, callgrind, one run each; ours per thread in order of creation: main,")
    print("ring maker worker, then for MP3 the encoder and the read-ahead, for WAVE the read-ahead)")
    for label, ext in [("MP3 from MP3 (standard job)", "mp3"), ("WAVE from MP3", "wav")]:
        ours, threads = instructions(cut(s["song.mp3"], os.path.join(WORK, "ours." + ext)))
        ref, _ = instructions(reference(s["song.mp3"], os.path.join(WORK, "ref." + ext)))
        print("%-30s ours %8.1f  ffmpeg %8.1f  ratio %.3f  threads %s" %
              (label, ours, ref, ours / ref, " / ".join("%.1f" % t for t in threads)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=9, help="paired runs per comparison (default 9)")
    parser.add_argument("--no-build", action="store_true", help="use the binaries already built")
    parser.add_argument("--instructions", action="store_true", help="count instructions instead of timing")
    args = parser.parse_args()
    if not args.no_build:
        build()
    s = songs()
    if args.instructions:
        count_instructions(s)
        return
    ours_mp3 = os.path.join(WORK, "ours.mp3")
    ref_mp3 = os.path.join(WORK, "ref.mp3")
    ours_wav = os.path.join(WORK, "ours.wav")
    ref_wav = os.path.join(WORK, "ref.wav")

    rows = []
    peaks = []

    def compare(label, ours, ref, limit):
        mo, mr, ratio, peak_o, peak_r = paired(ours, ref, args.runs)
        peaks.append((label, peak_o))
        target = "<= %.1f %-4s" % (limit, "ok" if ratio <= limit else "OVER") if limit != float("inf") else "(info)   "
        rows.append("%-34s %8.1f %8.1f %7.3f  %s %7.1f %7.1f" %
                    (label, mo * 1000, mr * 1000, ratio, target, peak_o, peak_r))

    print("date: %s, %d paired runs, load average %s" %
          (time.strftime("%Y-%m-%d %H:%M"), args.runs, open("/proc/loadavg").read().split()[0]))
    print("%-34s %8s %8s %7s  %-9s %7s %7s" % ("job", "ours ms", "ref ms", "ratio", "target", "MiB", "ref MiB"))
    compare("MP3 from MP3 (standard job)", cut(s["song.mp3"], ours_mp3), reference(s["song.mp3"], ref_mp3), 1.0)
    for name, label in [("song.flac", "FLAC"), ("song.ogg", "Vorbis"), ("song.m4a", "AAC"),
                        ("song_u8.wav", "8-bit WAVE"), ("song_s24.wav", "24-bit WAVE")]:
        compare("MP3 from " + label, cut(s[name], ours_mp3), reference(s[name], ref_mp3), 1.1)
    compare("MP3 from a loud MP3 (x1.5 clips)", cut(s["loud.mp3"], ours_mp3), reference(s["loud.mp3"], ref_mp3),
            float("inf"))
    compare("WAVE from MP3", cut(s["song.mp3"], ours_wav), reference(s["song.mp3"], ref_wav), 0.8)
    compare("seek: FLAC at 3000 s vs at 60 s", cut(s["hour.flac"], ours_wav, start=3000),
            cut(s["hour.flac"], ours_wav, start=60), 1.1)
    for row in rows:
        print(row)

    # Memory must not grow with the section: 30 s against 10 minutes of the hour-long FLAC.
    _, short_peak = run_once(cut(s["hour.flac"], ours_mp3, start=60, length=30))
    _, long_peak = run_once(cut(s["hour.flac"], ours_mp3, start=60, length=600))
    worst = max(p for _, p in peaks + [("", short_peak), ("", long_peak)])
    print("peak memory: worst %.1f MiB (<= 64: %s); 30 s section %.1f MiB, 600 s section %.1f MiB (flat: %s)" %
          (worst, "ok" if worst <= 64 else "OVER", short_peak, long_peak,
           "ok" if long_peak <= short_peak * 1.1 + 1 else "NO"))

    if os.path.exists(SHAPING):
        out = subprocess.run([SHAPING, "--benchmark_format=csv"], capture_output=True, text=True).stdout
        for line in out.splitlines():
            if line.startswith('"BM_'):
                f = line.split(",")
                print("shaping %-22s %8.0f MB/s" % (f[0].strip('"').replace("BM_Shape", ""), float(f[5]) / 1e6))


if __name__ == "__main__":
    main()
