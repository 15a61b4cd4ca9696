#!/usr/bin/env bash
# Runs the end-to-end test of the station under a private X server and accessibility bus.
# Exits 77 (skipped) where no X server or accessibility bus can be started.
# Usage: run_e2e.sh <TavrinMonitor> <tavrin-sim>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
station=$1
sim=$2
skip() { echo "station_e2e: skipped: $*"; exit 77; }

command -v Xvfb >/dev/null || skip "no Xvfb"
command -v dbus-run-session >/dev/null || skip "no dbus-run-session"
launcher=$(ls /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher 2>/dev/null | head -n 1)
[ -n "$launcher" ] || skip "no AT-SPI bus launcher"
/usr/bin/python3 -c 'import pyatspi, Xlib' 2>/dev/null || skip "no python3-pyatspi / python3-xlib"

work=$(mktemp -d /tmp/tavrin-e2e.XXXXXX)
display=:$((100 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null' EXIT
for _ in $(seq 50); do
  DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
kill -0 $xvfb 2>/dev/null || skip "Xvfb did not start"

export DISPLAY=$display
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- bash -c '
  "$0" --launch-immediately >/dev/null 2>&1 &
  sleep 1
  /usr/bin/python3 "$1/station_e2e.py" --station "$2" --sim "$3" --plant "$1/plant.txt" --work "$4"
' "$launcher" "$here" "$station" "$sim" "$work"
rc=$?
if [ $rc -eq 0 ]; then
  rm -rf "$work"
else
  echo "station_e2e: logs and a screenshot are in $work"
fi
exit $rc
