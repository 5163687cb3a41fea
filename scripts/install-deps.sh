#!/usr/bin/env bash
# Installs every Debian package that building, running and testing VornTone needs.
# Idempotent: packages already present are skipped, so a second run does nothing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git clang libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev hyperfine
  # Qt 6
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev qt6-qpa-plugins
  # player library: decoding and sound output
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libsdl2-dev
  # MP3 encoder (loaded at run time) and reference tools used by tests and benchmarks
  libmp3lame0 libmp3lame-dev ffmpeg lame
  # beyond MP3 and WAVE: loudness, tags, Ogg Vorbis rings
  libebur128-dev libtag1-dev libvorbis-dev
  # skins, text and online services
  libpugixml-dev zlib1g-dev libcurl4-openssl-dev fonts-noto-cjk
  # small file systems for disk-full tests
  dosfstools mtools util-linux e2fsprogs
  # X server for running the program on a machine without a display
  xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
