#!/bin/bash
# unseen_window_test.sh QUILLMARK HELPERS_DIR MODEL TOKENIZER ARTIFACTS_DIR
# The program under a window manager that never shows its window (run by
# with-desktop-env.sh): no frame is ever drawn, yet a key copied after start-up is
# blocked; and a renderer that fails when the window is drawn later still ends the program
# with its error line and status 1.
set -u
app=$1 helpers=$2 model=$3 tokenizer=$4
. "$(dirname "$0")/e2e_lib.sh"

serve_model "$model" "$tokenizer"
start_tray_watcher
"$helpers/never_map_wm" >"$work/wm.out" 2>"$work/wm.err" &
wm_pid=$!
background_pids+=("$wm_pid")
wait_for 'grep -q "^ready" "$work/wm.out"' "$wm_pid" || fail "the window manager did not start"

# start [SETTING=VALUE...]: the program with these settings added to its environment, until
# the window manager has kept its window from being shown; sets $app_pid and $window.
start() {
  local asked
  asked=$(grep -c " Quillmark$" "$work/wm.out")
  env "$@" "$app" >"$work/app.out" 2>"$work/app.err" &
  app_pid=$!
  background_pids+=("$app_pid")
  wait_for "[ \"\$(grep -c ' Quillmark$' '$work/wm.out')\" -gt $asked ]" "$app_pid" ||
    fail "the program did not ask to show its window"
  window=$(awk '/ Quillmark$/ {id = $3} END {print id}' "$work/wm.out")
}

# --- a key copied when a shown window would long have drawn its first frame is blocked
start
sleep 3
printf 'deploy with AKIAIOSFODNN7EXAMPLE now' | bounded xclip -selection clipboard -i >/dev/null 2>&1
wait_for 'grep -q "Blocking clipboard content" "$work/app.out"' "$app_pid" || fail "no block"
[ -z "$(bounded xclip -selection clipboard -o 2>/dev/null)" ] || fail "the clipboard still holds text"
grep -qxF "🚫 ENFORCEMENT: Blocking clipboard content." "$work/app.out" || fail "enforcement line"
grep -q "no frame yet: monitor started" "$work/app.err" || fail "the monitor's start not traced"
grep -q "first frame" "$work/app.err" && fail "a frame was drawn"
bounded xwininfo -id "$window" | grep -q "Map State: IsUnMapped" || fail "the window was shown"
stop "$app_pid"

# --- the window drawn later with no renderer for it: Qt's RHI asked for a back-end this
# system lacks (only where the GPU path is taken; the software renderer reads no such
# setting)
if [ "${QT_XCB_GL_INTEGRATION:-}" != none ]; then
  start QSG_RHI_BACKEND=d3d11
  printf 'deploy with AKIAIOSFODNN7EXAMPLE again' | bounded xclip -selection clipboard -i >/dev/null 2>&1
  wait_for 'grep -q "Blocking clipboard content" "$work/app.out"' "$app_pid" ||
    fail "no block before the window was drawn"
  stop "$wm_pid"
  # With no window manager left, the window is mapped as asked and its renderer is made.
  # Asked until it is: a request that reaches the server before it has seen the window
  # manager's connection close still goes to the window manager.
  wait_for 'bounded xdotool windowmap "$window"; grep -q "^Error: " "$work/app.err"' "$app_pid" ||
    fail "no renderer: no error line"
  wait_exit "$app_pid"
  [ "$status" = 1 ] || fail "no renderer: exit status $status, want 1"
  [ "$(tail -n 1 "$work/app.err")" = "$no_renderer_line" ] ||
    fail "no renderer: last error line '$(tail -n 1 "$work/app.err")'"
  grep -q "first frame" "$work/app.err" && fail "no renderer: a frame was drawn"
fi
echo "PASS"
