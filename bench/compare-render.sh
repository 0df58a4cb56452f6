#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Side by side: one hour of the main sound rendered by `noisebed render` to a
# float WAV, and one hour of SoX's pink noise written the same way, in the same
# run; then the peak memory of the renderer for one hour and for ten; then `dd`
# writing the same number of bytes to the same folder and flushing them, which is
# the physical limit of the job. The ratios come last.
set -euo pipefail
build=${1:?usage: bench/compare-render.sh <builddir>}
bin="$build/app/noisebed"
[ -x "$bin" ] || { echo "missing $bin" >&2; exit 1; }
command -v sox >/dev/null || { echo "sox is not installed" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time is not installed (apt-get install time)" >&2; exit 1; }

out=$(mktemp -d "${TMPDIR:-/tmp}/noisebed-bench.XXXXXX")
trap 'rm -rf "$out"' EXIT

run() { # prints "wall-seconds peak-kilobytes" of the command
  /usr/bin/time -f "%e %M" -o "$out/time.txt" "$@" >/dev/null 2>&1
  cat "$out/time.txt"
}

best() { # the best wall time of three runs, with that run's peak memory
  local b="" line
  for _ in 1 2 3; do
    line=$(run "$@")
    rm -f "$out"/*.wav
    if [ -z "$b" ] || awk -v t="${line% *}" -v b="${b% *}" 'BEGIN { exit !(t < b) }'; then b=$line; fi
  done
  echo "$b"
}

ours=$(best "$bin" render --seconds 3600 --seed 1 --output "$out/ours.wav")
theirs=$(best sox -n -r 44100 -c 1 -b 32 -e floating-point "$out/sox.wav" synth 3600 pinknoise)
ten=$(run "$bin" render --seconds 36000 --seed 1 --output "$out/ten.wav")
# Ten hours of float are past 4 GiB (RF64): the length both readers see. SoX reads such a file through to
# count it, which takes minutes.
tenSox=$(soxi -s "$out/ten.wav" 2>&1 | tr '\n' ' ')
rm -f "$out"/*.wav
# The render's file, byte for byte as large, written by dd and flushed to disk as the render flushes it.
bytes=$(( $(awk 'BEGIN { printf "%d", 3600 * 44100 }') * 4 + 94 ))
dd=$(best dd if=/dev/zero of="$out/dd.wav" bs=1M iflag=count_bytes count="$bytes" conv=fsync)

awk -v o="$ours" -v s="$theirs" -v t="$ten" -v d="$dd" -v x="$tenSox" 'BEGIN {
  split(o, a, " "); split(s, b, " "); split(t, c, " "); split(d, e, " ");
  printf "noisebed render, 1 h to float WAV: %.2f s, peak memory %.1f MB\n", a[1], a[2] / 1024;
  printf "noisebed render, 10 h to float WAV: %.2f s, peak memory %.1f MB\n", c[1], c[2] / 1024;
  printf "SoX reads the 10 h render as %s samples (10 h are 1587600000)\n", x;
  printf "sox synth 3600 pinknoise to float WAV: %.2f s\n", b[1];
  printf "dd writing the same bytes to the same folder, flushed: %.2f s\n", e[1];
  printf "ratio sox/noisebed (how many times faster): %.1fx\n", b[1] / a[1];
  printf "ratio noisebed/dd (goal: at most 2): %.2f\n", a[1] / e[1];
}'
