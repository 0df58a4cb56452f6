#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Side by side on the private test sound server: `noisebed play` for N seconds
# (30 by default) and SoX playing pink noise into the same server for as long
# (`sox -n -t pulseaudio default synth N pinknoise`), one after the other, ROUNDS
# times (3 by default); CPU seconds of each read from /proc (user + system,
# start-up included), their medians and the median of the rounds' ratios; the
# peak memory of `play`; and,
# where Xvfb and xdotool are there, the window playing for as long after a click
# on START (compared with play after its start-up). The ratio to SoX comes last.
#   bench/compare-live.sh <builddir> [seconds]
set -euo pipefail
build=${1:?usage: bench/compare-live.sh <builddir> [seconds]}
seconds=${2:-30}
here=$(cd "$(dirname "$0")/.." && pwd)
bin="$build/app/noisebed"
[ -x "$bin" ] || { echo "missing $bin" >&2; exit 1; }
command -v sox >/dev/null || { echo "sox is not installed" >&2; exit 1; }

# On the test sound server, whatever the caller's.
if [ -z "${NOISEBED_TEST_SOUND_SERVER_DIR:-}" ]; then
  exec "$here/tools/with-test-sound-server.sh" "$0" "$@"
fi
sox -q -n -t pulseaudio default synth 0.1 pinknoise 2>/dev/null ||
  { echo "sox cannot play into the sound server (apt-get install libsox-fmt-pulse)" >&2; exit 1; }

ticks=$(getconf CLK_TCK)
cpu() { # CPU seconds of a live process, from /proc/PID/stat (utime + stime)
  awk -v t="$ticks" '{ sub(/^.*\) /, ""); printf "%.2f", ($12 + $13) / t }' "/proc/$1/stat"
}
hwm() { awk '/VmHWM/ { print $2 }' "/proc/$1/status"; }

# Runs the command for $seconds, then prints its CPU time, its CPU time after the
# first 3 s (the steady state, scaled to the whole run) and its peak memory, and ends it.
measure() {
  "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep 3
  local early c m
  early=$(cpu "$pid")
  sleep $((seconds - 3))
  c=$(cpu "$pid"); m=$(hwm "$pid")
  kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  echo "$c $(awk -v c="$c" -v e="$early" -v n="$seconds" 'BEGIN { printf "%.2f", (c - e) * n / (n - 3) }') $m"
}

median() { # the median of the numbers on stdin
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print 0; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

rounds=${ROUNDS:-3}
pairs=$(mktemp)
for _ in $(seq "$rounds"); do
  read -r s _ _ < <(measure sox -q -n -t pulseaudio default synth $((seconds + 5)) pinknoise)
  read -r p ps pk < <(measure "$bin" play)
  echo "$s $p $ps $pk" >>"$pairs"
done
sox_cpu=$(awk '{ print $1 }' "$pairs" | median)
play_cpu=$(awk '{ print $2 }' "$pairs" | median)
play_steady=$(awk '{ print $3 }' "$pairs" | median)
play_kb=$(awk '{ print $4 }' "$pairs" | sort -n | tail -1)
ratio=$(awk '{ print ($1 > 0 ? $2 / $1 : 0) }' "$pairs" | median)
rounds_text=$(awk '{ printf "%s/%s ", $2, $1 }' "$pairs")
rm -f "$pairs"

window_cpu=""
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  display=:$((90 + RANDOM % 9))
  Xvfb "$display" -screen 0 800x800x24 >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null' EXIT
  sleep 1
  DISPLAY=$display "$bin" >/dev/null 2>&1 &
  app=$!
  win=""
  for _ in $(seq 50); do
    win=$(DISPLAY=$display xdotool search --onlyvisible --name noisebed 2>/dev/null | head -1) && [ -n "$win" ] && break
    sleep 0.2
  done
  if [ -n "$win" ]; then
    sleep 1
    # START sits at (84..330, 124..180) of the 360 x 640 design, scaled with the window.
    eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$win")"
    DISPLAY=$display xdotool mousemove --window "$win" $((WIDTH * 207 / 360)) $((HEIGHT * 152 / 640)) click 1
    before=$(cpu "$app")
    sleep "$seconds"
    after=$(cpu "$app")
    window_cpu=$(awk -v a="$after" -v b="$before" 'BEGIN { printf "%.2f", a - b }')
    pactl list sink-inputs short | grep -q . || window_cpu=""
  fi
  kill -TERM "$app" 2>/dev/null; wait "$app" 2>/dev/null || true
fi

echo "over ${seconds} s on the test sound server, ${rounds} rounds (play/sox CPU s: ${rounds_text}):"
echo "  sox pink noise:  median ${sox_cpu} s CPU"
echo "  noisebed play:   median ${play_cpu} s CPU (${play_steady} s at the rate after start-up), peak ${play_kb} kB resident"
if [ -n "$window_cpu" ]; then
  echo "  noisebed window: ${window_cpu} s CPU while playing (after start-up)"
  awk -v w="$window_cpu" -v p="$play_steady" 'BEGIN { printf "window / play after start-up: %.2f (goal <= 1.3)\n", (p > 0 ? w / p : 0) }'
else
  echo "  noisebed window: not measured (needs Xvfb and xdotool, and START to play)"
fi
echo "play / sox:      ${ratio} (median of the rounds' ratios; goal <= 1.5)"
