#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `noisebed detect` over an 8-hour night, at 8 kHz (stereo, as takes are) and at
# 44.1 kHz (mono, as a phone or field recorder writes it): wall time, how many
# times faster than real time, and peak memory. The nights are made with SoX:
# a quiet room with a one-second sound every minute.
#   bench/detect-night.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
bin="$build/app/noisebed"
[ -x "$bin" ] || { echo "no $bin; build first" >&2; exit 2; }
work=$(mktemp -d /tmp/noisebed-detect-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

night() { # rate channels file
  sox -n -r "$1" -c "$2" -b 16 "$work/noise.wav" synth 60 whitenoise vol 0.003
  sox -n -r "$1" -c "$2" -b 16 "$work/tone.wav" synth 1 sine 300 vol 0.2 pad 30 29
  sox -m "$work/noise.wav" "$work/tone.wav" "$work/minute.wav"
  sox "$work/minute.wav" "$3" repeat 479
  rm -f "$work/noise.wav" "$work/tone.wav" "$work/minute.wav"
}

for format in "8000 2" "44100 1"; do
  set -- $format
  file="$work/night-$1.wav"
  night "$1" "$2" "$file"
  mkdir -p "$work/takes-$1"
  /usr/bin/time -f "%e %M" -o "$work/time" "$bin" detect "$file" --output-dir "$work/takes-$1" \
    --start "2026-01-01 22:00:00" --timeline "$work/night-$1.png" >"$work/out" 2>/dev/null
  read -r secs kb <"$work/time"
  takes=$(ls "$work/takes-$1" | wc -l)
  awk -v r="$1" -v c="$2" -v s="$secs" -v kb="$kb" -v t="$takes" 'BEGIN {
    printf "detect, 8 h at %d Hz, %d ch: %.1f s, %.0fx real time, peak memory %.1f MB, %d takes\n",
           r, c, s, 28800 / s, kb / 1024, t }'
  rm -rf "$file" "$work/takes-$1"
done
