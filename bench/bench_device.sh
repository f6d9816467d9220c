#!/usr/bin/env bash
# The device layer driven as a user does, in the real program under Xvfb with a device folder
# (TARVELL_DEVICE_ROOT), each figure the best of five fresh starts:
#   - Open Remote (Ctrl+D) with 5,000 map values in the device registry: from the key to the
#     dialog shown and the program idle again (target: under a second);
#   - Open Remote with a sparse 1.5 GB CurrentMap.dat: resident growth (target: under 200 MB);
#   - a sparse 2 GB POI file opened from the dialog: resident growth (target: under 1.3 GB; the
#     file is refused with a warning naming it and its size);
# and whether the program still answers after each. Needs Xvfb and xdotool.
#   bench/bench_device.sh [BUILD_DIR]      (default: build)
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
EXE="$BUILD/src/app/tarvell"
WORK=$(mktemp -d)
XPID=""
PID=""
cleanup() {
  [ -n "$PID" ] && kill "$PID" 2>/dev/null || true
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
load() { uptime | sed 's/.*load/load/'; }

Xvfb :149 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
XPID=$!
export DISPLAY=:149
sleep 1

# A device folder for one case: maps5000, currentmap or hugepoi.
make_device() {
  rm -rf "$WORK/device" "$WORK/home"
  mkdir -p "$WORK/device/My Documents" "$WORK/device/Program Files/Navigator" "$WORK/home"
  python3 - "$WORK/device" "$1" <<'PY'
import os, sys
device, case = sys.argv[1], sys.argv[2]
if case == "maps5000":
    with open(os.path.join(device, ".registry.ini"), "w") as f:
        f.write("[HKEY_CURRENT_USER\\Software\\TomTom\\TomTom Navigator\\Maps]\n")
        for i in range(5000):
            f.write("Map%d=\\SD Card\\Map%d\n" % (i, i))
if case == "currentmap":
    with open(os.path.join(device, "Program Files", "Navigator", "CurrentMap.dat"), "wb") as f:
        f.write(b"\1\2\3\4\\SD Card\\Europe-map\\\0")
        f.truncate(1536 << 20)
if case == "hugepoi":
    with open(os.path.join(device, "huge.ov2"), "wb") as f:
        f.truncate(2 << 30)
PY
}

status() { awk -v k="$1" '$1 == k ":" { print $2 }' "/proc/$PID/status"; }
cpu() { awk '{ print $14 + $15 }' "/proc/$PID/stat"; }
windows() { xdotool search --onlyvisible --pid "$PID" 2>/dev/null | wc -l; }

# Waits until the program's CPU time stands still for 30 ms.
wait_idle() {
  local prev now
  prev=$(cpu)
  for _ in $(seq 1 3000); do
    sleep 0.03
    now=$(cpu)
    [ "$now" = "$prev" ] && return
    prev=$now
  done
}

# One fresh start of the program on the case's device; sets MS (Ctrl+D to idle), GROWTH_MB (peak
# resident minus resident before) and ALIVE.
run_once() {
  make_device "$1"
  HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" TARVELL_DEVICE_ROOT="$WORK/device" "$EXE" >/dev/null 2>&1 &
  PID=$!
  for _ in $(seq 1 200); do [ "$(windows)" -gt 0 ] && break; sleep 0.1; done
  sleep 2
  wait_idle
  local before n0 t0 t1
  before=$(status VmRSS)
  n0=$(windows)
  local main
  main=$(xdotool search --onlyvisible --pid "$PID" | head -1)
  xdotool windowactivate --sync "$main" >/dev/null 2>&1
  xdotool windowfocus "$main" >/dev/null 2>&1
  t0=$(date +%s%N)
  xdotool key ctrl+d
  for _ in $(seq 1 6000); do
    xdotool search --onlyvisible --name '^Open Remote' >/dev/null 2>&1 && break
    [ "$(windows)" -gt "$n0" ] && break
    sleep 0.01
  done
  wait_idle
  t1=$(date +%s%N)
  MS=$(((t1 - t0) / 1000000))
  if [ "$1" = hugepoi ]; then
    xdotool type --delay 20 "huge.ov2"
    xdotool key Return
    sleep 2
    wait_idle
  fi
  GROWTH_MB=$((($(status VmHWM) - before) / 1024))
  ALIVE=no
  kill -0 "$PID" 2>/dev/null && ALIVE=yes
  kill "$PID" 2>/dev/null || true
  wait "$PID" 2>/dev/null || true
  PID=""
}

echo "device layer bench, $(load)"
for case in maps5000 currentmap hugepoi; do
  best_ms="" best_mb=""
  alive=yes
  for _ in 1 2 3 4 5; do
    run_once "$case"
    [ "$ALIVE" = yes ] || alive=no
    if [ -z "$best_ms" ] || [ "$MS" -lt "$best_ms" ]; then best_ms=$MS; fi
    if [ -z "$best_mb" ] || [ "$GROWTH_MB" -lt "$best_mb" ]; then best_mb=$GROWTH_MB; fi
  done
  printf "  %-11s Open Remote %6d ms, resident growth %5d MB, program answers: %s\n" "$case" "$best_ms" "$best_mb" "$alive"
done
echo "load average after: $(load)"
