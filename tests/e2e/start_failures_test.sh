#!/bin/bash
# start_failures_test.sh QUILLMARK HELPERS_DIR MODEL TOKENIZER ARTIFACTS_DIR
# Start-ups that must stop before any window is drawn (run by with-desktop-env.sh): no
# display, no model to be had, no renderer, and an audit database made with another
# passphrase.
set -u
app=$1 helpers=$2 model=$3 tokenizer=$4
. "$(dirname "$0")/e2e_lib.sh"

# start [SETTING=VALUE...]: one start of the program with these settings added to its
# environment, while watch_windows records every window shown on the screen; sets $status.
start() {
  rm -f "$work/watch.in" && mkfifo "$work/watch.in"
  "$helpers/watch_windows" <"$work/watch.in" >"$work/windows.out" 2>&1 &
  local watcher=$!
  exec 7>"$work/watch.in"
  wait_for 'grep -q "^ready" "$work/windows.out"' "$watcher" || fail "the window watcher did not start"
  bounded_slow env "$@" "$app" >"$work/app.out" 2>"$work/app.err"
  status=$?
  exec 7>&-  # the watcher's input ends: it reports what it saw
  local app_status=$status
  wait_exit "$watcher"
  [ "$status" = 0 ] || fail "the window watcher failed"
  status=$app_status
}

# expect_stop NAME STATUS LINE [shown]: the last start's status and its last line on
# standard error (what comes before it is download progress); never a first frame, and no
# window shown unless the fourth argument allows it.
expect_stop() {
  [ "$status" = "$2" ] || fail "$1: exit status $status, want $2"
  [ "$(tail -n 1 "$work/app.err")" = "$3" ] || fail "$1: last error line '$(tail -n 1 "$work/app.err")'"
  grep -q "first frame" "$work/app.err" && fail "$1: a window was drawn"
  if [ "${4:-}" != shown ] && grep -q "^shown" "$work/windows.out"; then
    fail "$1: a window was shown: $(cat "$work/windows.out")"
  fi
  return 0
}

# --- no display at all, and one that cannot be reached
start -u DISPLAY
expect_stop "no DISPLAY" 1 'Error: WindowCreationFailed("no X display is set (DISPLAY is empty)")'
[ "$(wc -l <"$work/app.err")" = 1 ] || fail "no DISPLAY: more than the error line"
start DISPLAY=:4095
expect_stop "unreachable display" 1 'Error: WindowCreationFailed("cannot connect to the X display \":4095\"")'

start_tray_watcher

# --- no cached model and no hub: nothing after the model step is made
start HF_ENDPOINT=http://127.0.0.1:1
[ "$status" != 0 ] || fail "no model: exit status 0"
last=$(tail -n 1 "$work/app.err")
[[ "$last" == "Failed to init AI Brain: "*"download failed"* ]] || fail "no model: '$last'"
expect_stop "no model" "$status" "$last"
[ -e "$(audit_db)" ] && fail "no model: the audit database was made"
[ -s "$work/app.out" ] && fail "no model: output on standard output"

serve_model "$model" "$tokenizer"

# --- a database keyed with another passphrase: the model is loaded, no tray item is made
mkdir -p "$(dirname "$(audit_db)")"
QUILLMARK_AUDIT_PASSPHRASE=another-passphrase-0123456789 bounded_slow "$helpers/read_audit" "$(audit_db)" ||
  fail "could not make the other database"
start
[ "$status" != 0 ] || fail "wrong passphrase: exit status 0"
expect_stop "wrong passphrase" "$status" \
  "Failed to open Audit DB: file is not a database (SQLite result code 26)"
[ "$(cat "$work/app.out")" = "🧠 Sagelight Initialized with AllMiniLML6V2" ] ||
  fail "wrong passphrase: the model was not loaded first"
[ -z "$(tray_item 1)" ] || fail "wrong passphrase: a tray item was registered"

# --- no renderer for the window: Qt's RHI asked for a back-end this system lacks (only
# where the GPU path is taken; the software renderer reads no such setting). Qt Quick makes
# its renderer when the window is first exposed, so the window is shown for an instant,
# but nothing is ever drawn in it.
if [ "${QT_XCB_GL_INTEGRATION:-}" != none ]; then
  start HOME="$work/graphics-home" QSG_RHI_BACKEND=d3d11
  expect_stop "no renderer" 1 "$no_renderer_line" shown
fi
echo "PASS"
