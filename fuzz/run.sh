#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# fuzz/run.sh BUILD SECONDS TARGET...: runs each fuzz target of the fuzz build in
# BUILD, one at a time, for SECONDS each, from the seeds and past faults kept in
# tests/fuzz/corpus/TARGET (read, never written) and the corpus it grew in
# BUILD/fuzz-corpus/TARGET (kept from run to run). The first target that finds
# a fault stops the run with status 1, after its report and the command that
# replays the input it saved. Each target's line gives its runs, speed and the
# coverage it reached (libFuzzer's cov: edges and ft: features).
set -uo pipefail
if [ $# -lt 3 ]; then
  echo "usage: fuzz/run.sh BUILD SECONDS TARGET..." >&2
  exit 2
fi
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
kept=$(cd "$here/../tests/fuzz/corpus" && pwd)
seconds=$2
shift 2
passed=0
for target in "$@"; do
  fuzzer=$build/fuzz/noisebed_fuzz_$target
  corpus=$build/fuzz-corpus/$target
  crashes=$build/fuzz-crashes/$target
  log=$build/fuzz-logs/$target.log
  mkdir -p "$corpus" "$crashes" "$(dirname "$log")"
  if [ ! -x "$fuzzer" ]; then
    echo "fuzz $target: no such target ($fuzzer)" >&2
    exit 2
  fi
  # A target without kept seeds starts from what the seed writer makes, written into its grown corpus.
  seeds=$kept/$target
  if [ ! -d "$seeds" ]; then
    seeds=$corpus
    "$build/fuzz/noisebed_fuzz_seeds" "$target" "$corpus" || exit 2
  fi
  # One process on one core; an input that allocates 2 GiB at once or runs 30 s is a fault too.
  # The readers' own messages go nowhere (-close_fd_mask); libFuzzer's and the sanitizers' reports stay.
  LSAN_OPTIONS=suppressions=$here/lsan.supp:print_suppressions=0 \
    "$fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=65536 -close_fd_mask=3 \
    -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" "$seeds" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  inputs=$(find "$corpus" "$seeds" -type f | sort -u | wc -l)
  # The last status line: "#N DONE cov: E ft: F corp: ..." (or the last pulse before it).
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
  if [ "$status" -ne 0 ]; then
    echo "fuzz $target: FAULT (status $status) after ${runs:-?} runs; the end of $log:" >&2
    tail -n 80 "$log" >&2
    input=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
    if [ -n "$input" ]; then
      echo "fuzz $target: the input is $input" >&2
      echo "fuzz $target: replay it with: $fuzzer $input" >&2
    fi
    echo "fuzz: $passed passed, 1 failed"
    exit 1
  fi
  echo "fuzz $target: ${runs:-0} runs in ${seconds} s (${rate:-0}/s), ${cov:-cov: ? ft: ?}, corpus of $inputs inputs, no fault"
  passed=$((passed + 1))
done
echo "fuzz: $passed passed, 0 failed"
