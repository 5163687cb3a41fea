#!/usr/bin/env bash
# Installs what is missing, builds the program and the ring service, starts the service on a free
# local port and then the program from its program folder; the service stops when the program exits.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# Lets clones in other folders share compiled objects.
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target vorntone-program vorntone-ringservice

program_dir="$PWD/build/bin"
data_dir="$PWD/build/ringservice-data"
settings="$program_dir/optionv5.ini"
# Marks a settings file this script wrote; any other optionv5.ini belongs to its owner and is left alone.
marker="; Written by scripts/run.sh for the local ring service"
mkdir -p "$data_dir"

# The port our own settings file names, so the addresses in it stay valid from run to run.
port=0
if [ -f "$settings" ] && head -n 1 "$settings" | grep -qxF "$marker"; then
  port=$(sed -n 's|^UpLoad=http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$settings" | head -n 1)
  port=${port:-0}
fi

start_service() {
  rm -f "$data_dir/port"
  "$program_dir/vorntone-ringservice" --data "$data_dir" --port "$1" --port-file "$data_dir/port" \
    >"$data_dir/service.log" 2>&1 &
  service_pid=$!
  for _ in $(seq 1 100); do
    if [ -s "$data_dir/port" ]; then return 0; fi
    if ! kill -0 "$service_pid" 2>/dev/null; then return 1; fi
    sleep 0.1
  done
  kill "$service_pid" 2>/dev/null || true
  return 1
}

service_pid=""
stop_service() {
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
}
trap stop_service EXIT
# Ctrl-C, a closed terminal or a kill end the script through its EXIT trap, so the service goes too.
trap 'exit 130' INT TERM HUP

# The remembered port may have been taken meanwhile: then any free one, and the settings follow it.
if ! start_service "$port" && { [ "$port" = 0 ] || ! start_service 0; }; then
  echo "The ring service did not start (see $data_dir/service.log); online commands will fail." >&2
  service_pid=""
else
  port=$(cat "$data_dir/port")
  echo "Ring service: http://127.0.0.1:$port/ (data in $data_dir)"
  # Standing in for the host player's installer: the settings it would have written, unless the
  # program folder already has settings of its own.
  if [ ! -f "$settings" ] || head -n 1 "$settings" | grep -qxF "$marker"; then
    base="http://127.0.0.1:$port"
    tmp="$settings.tmp.$$"
    cat >"$tmp" <<INI
$marker
[Klingmo]
Recommand=$base/rings/recommended.txt
Pinda=$base/pinda
OtherRing=$base/otherring?enc=gbk&song=%s&from=%s
UpLoad=$base/upload
ToPhone=$base/tophone?ring=%s&phone=%s&from=%s
ToPerson=$base/toperson?ring=%s&from=%s
HotSell=$base/ring?id=%s&t=%s&m=%s&p=%s
PhoneNum=134,135,136,137,138,139,147,150,151,152,157,158,159,172,178,182,183,184,187,188,195,197,198
INI
    mv "$tmp" "$settings"
  fi
fi

cd "$program_dir"
status=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No display here: give the program a virtual one rather than failing.
  xvfb-run -a ./vorntone "$@" || status=$?
else
  ./vorntone "$@" || status=$?
fi
exit "$status"
