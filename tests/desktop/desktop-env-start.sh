#!/bin/bash
# desktop-env-start.sh RUN_DIR
# Starts Xvfb, a private session D-Bus, dbus-monitor, dunst and a PulseAudio daemon with a
# null sink, all private to RUN_DIR. Then `. RUN_DIR/env` gives DISPLAY, PULSE_SERVER,
# DBUS_SESSION_BUS_ADDRESS, HOME, ... Stop everything with desktop-env-stop.sh RUN_DIR.
set -eu
RUN=$(mkdir -p "${1:?usage: $0 RUN_DIR}" && cd "$1" && pwd)
mkdir -p "$RUN/pids" "$RUN/log" "$RUN/home" "$RUN/xdg" "$RUN/pulse/run" "$RUN/pulse/state"
chmod 700 "$RUN/xdg" "$RUN/pulse/run"

ms() { echo $(( $(date +%s%N) / 1000000 )); }
# start NAME CMD... : background it, stdio to log files, record "pid name"
start() { local n=$1; shift
  "$@" </dev/null >"$RUN/log/$n.out" 2>"$RUN/log/$n.err" &
  echo "$! $n" >"$RUN/pids/$n"; }
alive() { local s; s=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) && [ "$s" != Z ]; }
# wait_for NAME PID TIMEOUT_S CHECK... : poll CHECK every 10 ms; each CHECK that asks a
# service gets a time limit of its own, so that one that never answers cannot stop the poll
wait_for() { local n=$1 pid=$2 t0; t0=$(ms); shift 2
  local end=$(( t0 + ${1}000 )); shift
  until "$@" >/dev/null 2>&1; do
    alive "$pid" || { echo "$n died; see $RUN/log/$n.err" >&2; cat "$RUN/log/$n.err" >&2; exit 1; }
    [ "$(ms)" -lt "$end" ] || { echo "$n not ready in time" >&2; exit 1; }
    sleep 0.01
  done
  echo "$n ready after $(( $(ms) - t0 )) ms"; }

cat >"$RUN/env" <<EOF
export HOME='$RUN/home' XDG_RUNTIME_DIR='$RUN/xdg'
export XDG_CONFIG_HOME='$RUN/home/.config' XDG_CACHE_HOME='$RUN/home/.cache'
export PULSE_SERVER='unix:$RUN/pulse/native' PULSE_COOKIE='$RUN/pulse/cookie'
export PULSE_RUNTIME_PATH='$RUN/pulse/run' PULSE_STATE_PATH='$RUN/pulse/state'
EOF
. "$RUN/env"

# --- X server: Xvfb picks a free display and writes its number to fd 3 when ready
: >"$RUN/display"
start xvfb Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$RUN/display"
read -r XPID _ <"$RUN/pids/xvfb"
wait_for xvfb "$XPID" 10 grep -q '^[0-9]' "$RUN/display"
echo "export DISPLAY=:$(head -1 "$RUN/display")" >>"$RUN/env"
. "$RUN/env"

# --- private session bus: no <servicedir>, so nothing is D-Bus-activated behind our back
cat >"$RUN/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$RUN/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
: >"$RUN/bus.addr"
start dbus dbus-daemon --config-file="$RUN/bus.conf" --nofork --nopidfile --print-address=3 3>"$RUN/bus.addr"
read -r BPID _ <"$RUN/pids/dbus"
wait_for dbus "$BPID" 10 grep -q '^unix:' "$RUN/bus.addr"
echo "export DBUS_SESSION_BUS_ADDRESS='$(head -1 "$RUN/bus.addr")'" >>"$RUN/env"
. "$RUN/env"

# --- observer: every call/signal on the Notifications interface goes to log/notify-monitor.out
start notify-monitor dbus-monitor --session "interface='org.freedesktop.Notifications'"
read -r MPID _ <"$RUN/pids/notify-monitor"
wait_for notify-monitor "$MPID" 10 grep -q 'member=NameLost' "$RUN/log/notify-monitor.out"

# --- notification server: dunst on Xvfb; -print logs each notification to log/dunst.out
cat >"$RUN/dunstrc" <<'EOF'
[global]
    font = Monospace 8
    show_age_threshold = -1
    dmenu = /bin/false
    browser = /bin/false
[urgency_low]
    timeout = 2
[urgency_normal]
    timeout = 2
[urgency_critical]
    timeout = 2
EOF
start dunst dunst -config "$RUN/dunstrc" -print
read -r DPID _ <"$RUN/pids/dunst"
has_notify_owner() {
  timeout -k 1 10 dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications | grep -q 'boolean true'; }
wait_for dunst "$DPID" 10 has_notify_owner

# --- audio: user-mode PulseAudio (works as root, warns), only a null sink + unix socket
cat >"$RUN/pulse/minimal.pa" <<EOF
load-module module-null-sink sink_name=testsink sink_properties=device.description=TestSink rate=44100 channels=2 norewinds=1
load-module module-native-protocol-unix socket=$RUN/pulse/native auth-anonymous=1
set-default-sink testsink
set-default-source testsink.monitor
EOF
start pulseaudio pulseaudio -n -F "$RUN/pulse/minimal.pa" --exit-idle-time=-1 --daemonize=no \
  --use-pid-file=no --log-target=stderr --log-level=notice
read -r PPID_ _ <"$RUN/pids/pulseaudio"
wait_for pulseaudio "$PPID_" 10 timeout -k 1 10 pactl info

echo "environment: . $RUN/env"
