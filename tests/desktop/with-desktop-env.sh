#!/bin/bash
# with-desktop-env.sh CMD [ARGS...]
# Runs CMD inside a private headless desktop (Xvfb, session D-Bus with a notification
# server, PulseAudio with a null sink) that is started for this one command and always
# stopped afterwards. CMD's exit status is returned; service logs are printed on failure.
set -u
here=$(cd "$(dirname "$0")" && pwd)
run=$(mktemp -d /tmp/qm-desktop.XXXXXX)
cleanup() { "$here/desktop-env-stop.sh" "$run" >/dev/null 2>&1; }
trap cleanup EXIT
trap 'exit 130' INT TERM
if ! "$here/desktop-env-start.sh" "$run" >"$run.start.log" 2>&1; then
  cat "$run.start.log" >&2; rm -f "$run.start.log"; exit 1
fi
rm -f "$run.start.log"
# shellcheck disable=SC1091
. "$run/env"
export QM_DESKTOP_RUN="$run"
"$@"
status=$?
if [ "$status" -ne 0 ] && [ -d "$run/log" ]; then
  for f in "$run"/log/*.err; do [ -s "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }; done
fi
exit "$status"
