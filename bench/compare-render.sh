#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Side by side: one hour of the main sound rendered by `noisebed render` to a
# float WAV, each run followed by `dd` writing the same number of bytes to the
# same folder and flushing them (the physical limit of the job), RUNS times (5
# by default); one hour of SoX's pink noise written the same way; the peak
# memory of the renderer for one hour and for ten, and the ten hours read back
# by SoX and libsndfile. Medians and the median of the pairs' ratios come last.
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

median() { # the median of the numbers on stdin
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print 0; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

runs=${RUNS:-5}
# One hour rendered, then dd writing and flushing as many bytes to the same folder, pair after pair, so both
# meet the same disk and the same neighbours; the medians and the median of the pairs' ratios are quoted.
: >"$out/pairs.txt"
for _ in $(seq "$runs"); do
  ours=$(run "$bin" render --seconds 3600 --seed 1 --output "$out/ours.wav")
  bytes=$(stat -c %s "$out/ours.wav")
  rm -f "$out"/*.wav
  dd=$(run dd if=/dev/zero of="$out/dd.wav" bs=1M iflag=count_bytes count="$bytes" conv=fsync)
  rm -f "$out"/*.wav
  echo "$ours $dd" >>"$out/pairs.txt"
done
: >"$out/sox.txt"
for _ in 1 2 3; do
  run sox -n -r 44100 -c 1 -b 32 -e floating-point "$out/sox.wav" synth 3600 pinknoise | cut -d' ' -f1 >>"$out/sox.txt"
  rm -f "$out"/*.wav
done
ten=$(run "$bin" render --seconds 36000 --seed 1 --output "$out/ten.wav")
# Ten hours of float are past 4 GiB (RF64): the length both readers see. SoX reads such a file through to
# count it, which takes minutes.
tenSox=$(soxi -s "$out/ten.wav" 2>&1 | tr '\n' ' ')
tenSndfile=$(sndfile-info "$out/ten.wav" 2>/dev/null | awk '/^Frames/ { print $3 }' || true)
rm -f "$out"/*.wav

oursMedian=$(awk '{ print $1 }' "$out/pairs.txt" | median)
ddMedian=$(awk '{ print $3 }' "$out/pairs.txt" | median)
ratioMedian=$(awk '{ print $1 / $3 }' "$out/pairs.txt" | median)
memMax=$(awk '{ print $2 }' "$out/pairs.txt" | sort -n | tail -1)
soxMedian=$(median <"$out/sox.txt")
echo "render 1 h / dd, pair by pair (wall s): $(awk '{ printf "%s/%s ", $1, $3 }' "$out/pairs.txt")"
awk -v o="$oursMedian" -v m="$memMax" -v s="$soxMedian" -v t="$ten" -v d="$ddMedian" -v r="$ratioMedian" \
    -v x="$tenSox" -v y="${tenSndfile:-not read (sndfile-programs missing)}" -v n="$runs" 'BEGIN {
  split(t, c, " ");
  printf "noisebed render, 1 h to float WAV: median %.2f s of %d runs, peak memory %.1f MB (goal <= 40)\n", o, n, m / 1024;
  printf "noisebed render, 10 h to float WAV: %.2f s, peak memory %.1f MB\n", c[1], c[2] / 1024;
  printf "the 10 h render read back: SoX %s samples, libsndfile %s frames (10 h are 1587600000)\n", x, y;
  printf "sox synth 3600 pinknoise to float WAV: median %.2f s\n", s;
  printf "dd writing the same bytes to the same folder, flushed: median %.2f s\n", d;
  printf "ratio sox/noisebed (how many times faster): %.1fx\n", s / o;
  printf "ratio noisebed/dd, median of the pairs (goal: at most 1.3): %.2f\n", r;
}'
