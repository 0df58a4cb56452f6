#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Side by side: 600 s of pink noise from our generator (noisebed_pink600, 44100 Hz
# mono float) and from SoX's pinknoise (its default rate, 48000 Hz mono), both thrown
# away. Rates are in samples made per second of wall time; the ratio ours/SoX
# comes last.
set -euo pipefail
build=${1:?usage: bench/compare-sox.sh <builddir>}
ours="$build/bench/noisebed_pink600"
[ -x "$ours" ] || { echo "missing $ours (build the noisebed_pink600 target)" >&2; exit 1; }
command -v sox >/dev/null || { echo "sox is not installed" >&2; exit 1; }

seconds() { # runs the command, prints its wall time in seconds
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }'
}

best() { # the best of three runs
  local b="" t
  for _ in 1 2 3; do
    t=$(seconds "$@")
    if [ -z "$b" ] || awk -v t="$t" -v b="$b" 'BEGIN { exit !(t < b) }'; then b=$t; fi
  done
  echo "$b"
}

t_ours=$(best "$ours")
t_sox=$(best sox -n -t null /dev/null synth 600 pinknoise)
sox_rate=$(( $(sox -n -t f32 - synth 1 pinknoise | wc -c) / 4 ))

awk -v to="$t_ours" -v ts="$t_sox" -v sr="$sox_rate" 'BEGIN {
  ours = 600 * 44100 / to; soxs = 600 * sr / ts;
  printf "noisebed pink: 600 s at 44100 Hz in %.3f s = %.1f Msamples/s\n", to, ours / 1e6;
  printf "sox pinknoise: 600 s at %d Hz in %.3f s = %.1f Msamples/s\n", sr, ts, soxs / 1e6;
  printf "ratio noisebed/sox: %.1fx\n", ours / soxs;
}'
