#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command against a private PulseAudio server: its own runtime folder and
# socket, a null sink as the default output and a sine source as the default
# input (the "microphone"). The server is stopped by its pid whatever happens,
# and the command's exit status is returned.
set -uo pipefail

dir=$(mktemp -d /tmp/noisebed-pulse.XXXXXX)
export PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state" XDG_RUNTIME_DIR="$dir/xdg"
mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export PULSE_SERVER="unix:$dir/native"
export PULSE_CLIENTCONFIG=/dev/null
# Recordings made by tests land in a folder of the run, never in the user's store.
export XDG_DATA_HOME="$dir/data"
mkdir -p "$XDG_DATA_HOME"

pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
  --system=no --disable-shm=yes --log-target=file:"$dir/pulse.log" \
  -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
  -L "module-null-sink sink_name=noisebed_null rate=44100 channels=2" \
  -L "module-sine-source source_name=noisebed_sine rate=8000 frequency=440" \
  -L "module-always-sink" >"$dir/pulse.out" 2>&1 &
pid=$!

cleanup() {
  kill "$pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM

ready=0
for _ in $(seq 100); do
  if pactl info >/dev/null 2>&1; then ready=1; break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ $ready -ne 1 ]; then
  echo "The test sound server did not start:" >&2
  cat "$dir/pulse.out" "$dir/pulse.log" >&2 2>/dev/null
  exit 1
fi
pactl set-default-sink noisebed_null
pactl set-default-source noisebed_sine
echo "Test sound server up (pid $pid, $PULSE_SERVER)"

"$@"
