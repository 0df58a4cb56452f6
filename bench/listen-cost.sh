#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What LISTEN costs the main thread with our own sound playing, against LISTEN
# alone, in % of one core (bench/listen_bench.cpp: the listener fed as live,
# every 50 ms a capture and the output's block through the tap). Medians of
# three runs of each, side by side; the goal is at most 2 % of one core more.
#   bench/listen-cost.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
bench="$build/bench/noisebed_listen_bench"
[ -x "$bench" ] || { echo "no $bench; build first" >&2; exit 2; }
echo "== $bench --benchmark_format=csv"
csv=$("$bench" --benchmark_format=csv 2>/dev/null)
echo "$csv" | grep -E 'BM_Listen/[01]/.*_median' || true
echo "$csv" | awk -F, '
  NR == 1 { for (i = 1; i <= NF; ++i) { gsub(/"/, "", $i); if ($i == "core_pct") col = i } }
  /BM_Listen\/0\/.*_median/ { alone = $col }
  /BM_Listen\/1\/.*_median/ { played = $col }
  END {
    if (col == "" || alone == "" || played == "") { print "no figures"; exit 1 }
    printf "LISTEN alone %.3f %% of one core, with our sound %.3f %%: %.3f %% more (goal: at most 2)\n",
           alone, played, played - alone
  }'
