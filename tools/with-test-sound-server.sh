#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command against a private PulseAudio server: its own runtime folder and
# socket, a null sink as the default output and a sine source as the default
# input (the "microphone"); beside it a private session bus (for the media
# controls and the one-window rule), a private system bus (where the tests put
# a stand-in login manager: nothing a test does reaches the machine's own) and
# a private config folder. The server and
# the bus are stopped by their pids whatever happens, and the command's exit
# status is returned.
#
# The command (and the tests it runs) can stop and start the same server again,
# on the same socket, with tools/test-sound-server-ctl.sh: the folder of the run
# is in NOISEBED_TEST_SOUND_SERVER_DIR.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d /tmp/noisebed-pulse.XXXXXX)
export NOISEBED_TEST_SOUND_SERVER_DIR="$dir"
export NOISEBED_TEST_SOUND_SERVER_CTL="$here/test-sound-server-ctl.sh"
export PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state" XDG_RUNTIME_DIR="$dir/xdg"
mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export PULSE_SERVER="unix:$dir/native"
export PULSE_CLIENTCONFIG=/dev/null
# Recordings made by tests land in a folder of the run, never in the user's store.
export XDG_DATA_HOME="$dir/data"
mkdir -p "$XDG_DATA_HOME"
# And the nights LISTEN keeps.
export XDG_STATE_HOME="$dir/state-home"
# Remembered choices too.
export XDG_CONFIG_HOME="$dir/config"

# How the server is started, kept so that it can be started again the same way.
cat >"$dir/start-server.sh" <<SERVER
#!/usr/bin/env bash
exec pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \\
  --system=no --disable-shm=yes --log-target=file:"$dir/pulse.log" \\
  -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \\
  -L "module-null-sink sink_name=noisebed_null rate=44100 channels=2" \\
  -L "module-sine-source source_name=noisebed_sine rate=8000 frequency=440" \\
  -L "module-always-sink"
SERVER
chmod +x "$dir/start-server.sh"

cleanup() {
  "$here/test-sound-server-ctl.sh" stop >/dev/null 2>&1
  if [ -s "$dir/bus.pid" ]; then kill "$(cat "$dir/bus.pid")" 2>/dev/null; fi
  if [ -s "$dir/system-bus.pid" ]; then kill "$(cat "$dir/system-bus.pid")" 2>/dev/null; fi
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM

if ! "$here/test-sound-server-ctl.sh" start; then
  echo "The test sound server did not start:" >&2
  cat "$dir/pulse.out" "$dir/pulse.log" >&2 2>/dev/null
  exit 1
fi
echo "Test sound server up (pid $(cat "$dir/pid"), $PULSE_SERVER)"

if command -v dbus-daemon >/dev/null 2>&1 &&
   address=$(dbus-daemon --session --fork --address="unix:path=$dir/bus" --print-address=1 --print-pid=3 3>"$dir/bus.pid"); then
  export DBUS_SESSION_BUS_ADDRESS="$address"
  echo "Test session bus up (pid $(cat "$dir/bus.pid"), $address)"
else
  # Tests that need the bus see it missing and say so; the rest run as before.
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-bus"
  echo "No dbus-daemon: the tests run without a session bus"
fi

# A bus like the system's, but anyone may own any name on it (the tests' stand-in
# login manager owns org.freedesktop.login1) and it answers only this run.
cat >"$dir/system-bus.conf" <<BUS
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/system-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
BUS
if command -v dbus-daemon >/dev/null 2>&1 &&
   address=$(dbus-daemon --config-file="$dir/system-bus.conf" --fork --print-address=1 --print-pid=3 3>"$dir/system-bus.pid"); then
  export DBUS_SYSTEM_BUS_ADDRESS="$address"
  echo "Test system bus up (pid $(cat "$dir/system-bus.pid"), $address)"
else
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/no-system-bus"
  echo "No dbus-daemon: the tests run without a system bus"
fi

"$@"
