#!/bin/bash
# start_failures_test.sh QUILLMARK HELPERS_DIR MODEL TOKENIZER ARTIFACTS_DIR
# Start-ups that must stop before any window is drawn (run by with-desktop-env.sh): no
# display, no model to be had, no renderer, and an audit database made with another
# passphrase.
set -u
app=$1 helpers=$2 model=$3 tokenizer=$4
e2e_dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/qm-e2e.XXXXXX)
. "$e2e_dir/e2e_lib.sh"
trap 'stop_background; rm -rf "$work"' EXIT

# expect_stop NAME STATUS LINE: the last run's status and its last line on standard error
# (what comes before it is download progress); never a window or a first frame.
expect_stop() {
  [ "$status" = "$2" ] || fail "$1: exit status $status, want $2"
  [ "$(tail -n 1 "$work/app.err")" = "$3" ] || fail "$1: last error line '$(tail -n 1 "$work/app.err")'"
  grep -q "first frame" "$work/app.err" && fail "$1: a window was drawn"
  [ -z "$(xdotool search --name '^Quillmark$' 2>/dev/null)" ] || fail "$1: a window exists"
  return 0
}

# --- no display at all, and one that cannot be reached
env -u DISPLAY "$app" >"$work/app.out" 2>"$work/app.err"
status=$?
expect_stop "no DISPLAY" 1 'Error: WindowCreationFailed("no X display is set (DISPLAY is empty)")'
[ "$(wc -l <"$work/app.err")" = 1 ] || fail "no DISPLAY: more than the error line"
DISPLAY=:4095 "$app" >"$work/app.out" 2>"$work/app.err"
status=$?
expect_stop "unreachable display" 1 'Error: WindowCreationFailed("cannot connect to the X display \":4095\"")'

start_tray_watcher

# --- no cached model and no hub: nothing after the model step is made
HF_ENDPOINT=http://127.0.0.1:1 "$app" >"$work/app.out" 2>"$work/app.err"
status=$?
[ "$status" != 0 ] || fail "no model: exit status 0"
last=$(tail -n 1 "$work/app.err")
[[ "$last" == "Failed to init AI Brain: "*"download failed"* ]] || fail "no model: '$last'"
expect_stop "no model" "$status" "$last"
[ -e "$(audit_db)" ] && fail "no model: the audit database was made"
[ -s "$work/app.out" ] && fail "no model: output on standard output"

serve_model "$model" "$tokenizer"

# --- a database keyed with another passphrase: the model is loaded, no tray item is made
mkdir -p "$(dirname "$(audit_db)")"
QUILLMARK_AUDIT_PASSPHRASE=another-passphrase-0123456789 "$helpers/read_audit" "$(audit_db)" ||
  fail "could not make the other database"
"$app" >"$work/app.out" 2>"$work/app.err"
status=$?
[ "$status" != 0 ] || fail "wrong passphrase: exit status 0"
expect_stop "wrong passphrase" "$status" \
  "Failed to open Audit DB: file is not a database (SQLite result code 26)"
[ "$(cat "$work/app.out")" = "🧠 Sagelight Initialized with AllMiniLML6V2" ] ||
  fail "wrong passphrase: the model was not loaded first"
[ -z "$(tray_item 1)" ] || fail "wrong passphrase: a tray item was registered"

# --- no renderer for the window: Qt's RHI asked for a back-end this system lacks (only
# where the GPU path is taken; the software renderer reads no such setting)
if [ "${QT_XCB_GL_INTEGRATION:-}" != none ]; then
  HOME="$work/graphics-home" QSG_RHI_BACKEND=d3d11 "$app" >"$work/app.out" 2>"$work/app.err"
  status=$?
  expect_stop "no renderer" 1 \
    'Error: GraphicsCreationFailed("Failed to initialize graphics backend for D3D11.")'
fi
echo "PASS"
