#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Stops and starts the private test sound server of tools/with-test-sound-server.sh,
# on the same socket, as a server that dies and comes back would:
#   test-sound-server-ctl.sh stop      kills the server and waits until it is gone
#   test-sound-server-ctl.sh start     starts it again and waits until it answers
#   test-sound-server-ctl.sh restart   both
# Works only inside a with-test-sound-server.sh run (NOISEBED_TEST_SOUND_SERVER_DIR).
set -uo pipefail

dir=${NOISEBED_TEST_SOUND_SERVER_DIR:?"not inside tools/with-test-sound-server.sh"}

stop() {
  [ -f "$dir/pid" ] || return 0
  local pid
  pid=$(cat "$dir/pid")
  kill "$pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  rm -f "$dir/pid"
}

start() {
  [ -f "$dir/pid" ] && kill -0 "$(cat "$dir/pid")" 2>/dev/null && return 0
  rm -f "$dir/native"
  setsid "$dir/start-server.sh" >>"$dir/pulse.out" 2>&1 </dev/null &
  echo $! >"$dir/pid"
  for _ in $(seq 100); do
    if pactl info >/dev/null 2>&1; then
      pactl set-default-sink noisebed_null >/dev/null
      pactl set-default-source noisebed_sine >/dev/null
      return 0
    fi
    kill -0 "$(cat "$dir/pid")" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

case "${1:-}" in
  stop) stop ;;
  start) start ;;
  restart) stop && start ;;
  *) echo "usage: $0 stop|start|restart" >&2; exit 2 ;;
esac
