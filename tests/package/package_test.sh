#!/usr/bin/env bash
# Builds the Debian package, checks its dependencies and files, unpacks it into a temporary
# root (no dpkg database touched) and starts the installed station once, offscreen: it must
# come up, stay up and close in order on SIGTERM.
# Usage: package_test.sh <build directory>
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
station_pid=
cleanup() {
  [ -n "$station_pid" ] && kill -9 "$station_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package_test: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/pkg/tavrin-monitor_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package was made"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6widgets6 libqt6network6 libsodium libcanberra0 libmosquitto1; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib"
done
[ "$(dpkg-deb -f "$deb" Package)" = tavrin-monitor ] || fail "wrong package name"

dpkg-deb -x "$deb" "$work/root"
root=$work/root
for f in usr/lib/tavrin-monitor/TavrinMonitor \
         usr/share/applications/tavrin-monitor.desktop \
         usr/share/icons/hicolor/scalable/apps/tavrin-monitor.svg \
         usr/share/icons/hicolor/48x48/apps/tavrin-monitor.png \
         usr/share/icons/hicolor/256x256/apps/tavrin-monitor.png \
         usr/share/doc/tavrin-monitor/README.md \
         usr/bin/tavrin-stationd \
         usr/lib/systemd/system/tavrin-stationd.service; do
  [ -s "$root/$f" ] || fail "the package lacks $f"
done
[ "$(readlink "$root/usr/bin/tavrin-monitor")" = ../lib/tavrin-monitor/TavrinMonitor ] ||
  fail "usr/bin/tavrin-monitor is not a link to the program"
grep -q '^Exec=tavrin-monitor$' "$root/usr/share/applications/tavrin-monitor.desktop" ||
  fail "the desktop entry does not start tavrin-monitor"
unit=$root/usr/lib/systemd/system/tavrin-stationd.service
grep -q '^ExecStart=/usr/bin/tavrin-stationd --station-dir ' "$unit" ||
  fail "the service unit does not start /usr/bin/tavrin-stationd with a station directory"
grep -q '^Restart=on-failure$' "$unit" || fail "the service unit does not restart on failure"
"$root/usr/bin/tavrin-stationd" --help | grep -q -- '--station-dir DIR' ||
  fail "the installed tavrin-stationd does not run"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/tavrin-monitor.desktop"
fi

# A user with an empty home starts the installed program.
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
export XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$root/usr/bin/tavrin-monitor" >"$work/station.log" 2>&1 &
station_pid=$!
sleep 3
kill -0 "$station_pid" 2>/dev/null || { cat "$work/station.log" >&2; fail "the station did not stay up"; }
kill -TERM "$station_pid"
rc=0
for _ in $(seq 100); do
  kill -0 "$station_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$station_pid" 2>/dev/null; then
  fail "the station did not close within 10 s of SIGTERM"
fi
wait "$station_pid" || rc=$?
station_pid=
[ "$rc" -eq 0 ] || { cat "$work/station.log" >&2; fail "the station closed with status $rc on SIGTERM"; }
echo "package_test: $(basename "$deb") installs and starts"
