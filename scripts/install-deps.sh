#!/usr/bin/env bash
# Installs every Debian package that building, running and testing VornTone needs.
# Idempotent: packages already present are skipped, so a second run does nothing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git clang libclang-rt-14-dev clang-format
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev hyperfine
  # Qt 6
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev qt6-qpa-plugins
  # Qt's own texts (file dialogs, message box buttons) in Chinese; lrelease and lupdate for the
  # window's English texts (translations/)
  qt6-translations-l10n qt6-l10n-tools
  # player library: decoding and sound output
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libsdl2-dev
  # MIDI songs: FluidSynth and a small General MIDI sound font
  libfluidsynth-dev timgm6mb-soundfont
  # MP3 encoder (loaded at run time) and reference tools used by tests and benchmarks
  libmp3lame0 libmp3lame-dev ffmpeg lame
  # beyond MP3 and WAVE: loudness, tags, Ogg Vorbis rings
  libebur128-dev libtag1-dev libvorbis-dev
  # skins, text and online services
  libpugixml-dev zlib1g-dev libcurl4-openssl-dev fonts-noto-cjk
  # the ring service: HTTP server (which needs WebSockets to configure), SQL drivers, QR codes, and
  # PostgreSQL and nginx for the multi-instance setup and its tests, wrk for its benchmark
  qt6-httpserver-dev qt6-websockets-dev libqt6sql6-sqlite libqt6sql6-psql libqrencode-dev postgresql
  nginx-light wrk
  # embedded web pages
  qt6-webengine-dev
  # small file systems for disk-full tests
  dosfstools mtools util-linux e2fsprogs
  # X server for running the program on a machine without a display
  xvfb xauth
  # screen reader access read as Orca reads it: the accessibility bus, a session bus, pyatspi
  at-spi2-core dbus python3-pyatspi
  # Debian packages (scripts/package.sh) and the tools that check them: lintian, the desktop entry's
  # and AppStream validators, the MIME database, systemd-analyze for the service unit
  dpkg-dev lintian desktop-file-utils appstream shared-mime-info systemd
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
