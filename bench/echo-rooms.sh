#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The echo canceller in simulated bedrooms (bench/echo_rooms.cpp): 10-minute
# nights of a stand-in main sound at balance 0.5 through a linear room (28 ms),
# a soft-clipped small speaker (60 ms) and an 80 ppm clock drift, each with a
# snore, talk, a dog, a phone and a door. For each room and each canceller
# library (SpeexDSP, WebRTC's AEC) and without one: ERLE in dB after 10 s,
# events found of five, takes of our own sound, the largest change of an
# event's level, and the delay, drift and speaker's curve found from the
# sound; then each canceller's cost in seconds of 16 kHz audio per CPU second
# (with and without a clipping speaker's curve), and what fitting that curve
# on a minute costs.
#   bench/echo-rooms.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=${1:-build}
seconds=${2:-600}
rooms="$build/bench/noisebed_echo_rooms"
[ -x "$rooms" ] || { echo "no $rooms; build first" >&2; exit 2; }
echo "== $rooms $seconds 16000"
"$rooms" "$seconds" 16000 2>/dev/null
