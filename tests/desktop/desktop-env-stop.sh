#!/bin/bash
# desktop-env-stop.sh RUN_DIR [--keep-logs]
# Ends the processes recorded in RUN_DIR/pids (newest first), by PID only.
# Stopping Xvfb also ends leftover xclip/xsel owners (they exit when the X connection drops).
set -u
RUN=${1:?usage: $0 RUN_DIR [--keep-logs]}
[ -d "$RUN/pids" ] || exit 0
# an orphan that exited stays a zombie until PID 1 reaps it (seconds, or never): `kill -0` still succeeds
alive() { local s; s=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) && [ "$s" != Z ]; }
for n in pulseaudio dunst notify-monitor dbus xvfb; do
  [ -f "$RUN/pids/$n" ] || continue
  read -r pid name <"$RUN/pids/$n"
  # only signal it if the PID still runs the program we started (PIDs get reused)
  case "$(cat "/proc/$pid/comm" 2>/dev/null)" in
    Xvfb|dbus-daemon|dbus-monitor|dunst|pulseaudio) ;;
    *) rm -f "$RUN/pids/$n"; continue ;;
  esac
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 50); do alive "$pid" || break; sleep 0.1; done
  alive "$pid" && { echo "$name ($pid) ignored TERM, sending KILL" >&2; kill -KILL "$pid"; }
  rm -f "$RUN/pids/$n"
done
if [ "${2:-}" = --keep-logs ]; then
  find "$RUN" -mindepth 1 -maxdepth 1 ! -name log -exec rm -rf {} +
else
  rm -rf "$RUN"
fi
