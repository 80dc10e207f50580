#!/bin/bash
# program_test.sh QUILLMARK HELPERS_DIR MODEL TOKENIZER ARTIFACTS_DIR [PREFIX]
# The whole program on a private desktop (run by with-desktop-env.sh, whose HOME is new):
# first start with the model from the loopback hub, window and tray item, an AWS key copied
# and blocked, the audit row, a close request ignored, Ctrl+Q; then a second start from the
# model cache with the hub gone, ended from the tray menu. Screenshots of the three pages
# go to ARTIFACTS_DIR, named PREFIX-*.png.
set -u
app=$1 helpers=$2 model=$3 tokenizer=$4 artifacts=$5 prefix=${6:-e2e}
. "$(dirname "$0")/e2e_lib.sh"
mkdir -p "$artifacts"

serve_model "$model" "$tokenizer"
start_tray_watcher

# --- first start: the model comes from the hub
"$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!
background_pids+=("$app_pid")
wait_for 'grep -q "first frame" "$work/app.err"' "$app_pid" || fail "no first frame"
grep -q "^Downloading onnx/model.onnx" "$work/app.err" || fail "the model was not downloaded"

window=$(bounded xdotool search --onlyvisible --name '^Quillmark$')
[ "$(echo "$window" | wc -w)" = 1 ] || fail "expected one window titled Quillmark, got: $window"
geometry=$(bounded xwininfo -id "$window")
for expected in "Absolute upper-left X:  128" "Absolute upper-left Y:  16" "Width: 1024" \
  "Height: 768"; do
  # Xvfb's screen is 1280x800: centred means 128 and 16.
  grep -qF "$expected" <<<"$geometry" || fail "window geometry: want '$expected' in $geometry"
done

wait_for '[ -n "$(tray_item 1)" ]' || fail "no tray item registered"
sni() { bounded dbus-send --session --print-reply --dest="$(tray_item "$1")" "${@:2}"; }
sni 1 /StatusNotifierItem org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierItem \
  string:ToolTip | grep -q 'string "Quillmark Active"' || fail "tray tooltip"
sni 1 /StatusNotifierItem org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierItem \
  string:IconPixmap >"$work/icon.txt"
# The 32x32 image in ARGB: 1024 pixels, each ff ff 00 00 (opaque red).
pixels=$(awk '/int32 32/ {n++} n == 2 && /array of bytes/ {on = 1; next} on && /]/ {exit}
  on {for (i = 1; i <= NF; i++) print $i}' "$work/icon.txt" | paste -d' ' - - - - | sort | uniq -c)
[ "$(echo $pixels)" = "1024 ff ff 00 00" ] || fail "tray icon pixels: $pixels"
sni 1 /MenuBar com.canonical.dbusmenu.GetLayout int32:0 int32:-1 array:string: >"$work/menu.txt"
[ "$(grep -c 'string "label"' "$work/menu.txt")" = 1 ] || fail "tray menu: not one entry"
grep -q 'string "Quit Quillmark"' "$work/menu.txt" || fail "tray menu: no Quit Quillmark"

# --- a text with an AWS key is blocked
printf 'deploy with AKIAIOSFODNN7EXAMPLE now' | bounded xclip -selection clipboard -i >/dev/null 2>&1
wait_for 'grep -q "Blocking clipboard content" "$work/app.out"' || fail "no block"
[ -z "$(bounded xclip -selection clipboard -o 2>/dev/null)" ] || fail "the clipboard still holds text"
expected_out=$'🧠 Sagelight Initialized with AllMiniLML6V2\n🔍 Detected 1 matches in clipboard!\n🎯 Incident: Rule=\'AWS_Access_Key\' Action=Block\n🚫 ENFORCEMENT: Blocking clipboard content.'
# Notification lines come from their own thread, in no fixed order with these.
[ "$(grep -v '^🔔' "$work/app.out")" = "$expected_out" ] || fail "console lines"
wait_for 'grep -q "EventReceived(LogEvent { timestamp: \"[0-9:]*\", rule_name: \"AWS_Access_Key\", action: \"BLOCKED\", content_preview: \"deploy with \[AWS_Acc...\" })" "$work/app.err"' ||
  fail "the event did not reach the dashboard"
bounded_slow "$helpers/read_audit" "$(audit_db)" >"$work/rows.txt" 2>&1 || fail "audit read"
[ "$(wc -l <"$work/rows.txt")" = 1 ] || fail "expected one audit row: $(cat "$work/rows.txt")"
grep -qE '^[0-9]{2}:[0-9]{2}:[0-9]{2} \| AWS_Access_Key \| BLOCKED \| deploy with \[AWS_Acc\.\.\.$' \
  "$work/rows.txt" || fail "audit row: $(cat "$work/rows.txt")"

# --- the three pages with the event (pictures to look at, not checked here)
shoot() {
  bounded xdotool mousemove --window "$window" 110 "$1" click 1 || fail "no click for $2"
  # The click's message, then a moment for the frame it asks for.
  wait_for "grep -q 'TabSelected($2)' '$work/app.err'" || fail "no TabSelected($2)"
  sleep 0.5
  bounded "$helpers/grab_window" "$window" "$artifacts/$prefix-$3.png" || fail "screenshot $3"
}
shoot 251 Logs logs
shoot 306 Settings settings
shoot 196 Dashboard dashboard

# --- a close request leaves the window and the monitor running
bounded "$helpers/wm_delete" "$window" || fail "close request not sent"
wait_for 'grep -q "close request ignored" "$work/app.err"' || fail "close request not seen"
bounded xwininfo -id "$window" | grep -q "IsViewable" || fail "the window went away"
printf 'second key ASIAIOSFODNN7EXAMPL2 here' | bounded xclip -selection clipboard -i >/dev/null 2>&1
wait_for '[ "$(grep -c "Blocking clipboard content" "$work/app.out")" = 2 ]' ||
  fail "guarding stopped after the close request"

# --- Ctrl+Q ends it with 0
bounded xdotool windowfocus --sync "$window" key ctrl+q || fail "Ctrl+Q not sent"
wait_exit "$app_pid"
[ "$status" = 0 ] || fail "Ctrl+Q: exit status $status"
# No row was lost, so there is nothing to say at the end.
grep -q "Audit log" "$work/app.err" && fail "Ctrl+Q: a line about the audit log"

# --- second start: the cached model serves with the hub gone; Quit from the tray menu
stop "$hub_pid"
"$app" >"$work/app2.out" 2>"$work/app2.err" &
app_pid=$!
background_pids+=("$app_pid")
wait_for 'grep -q "first frame" "$work/app2.err"' "$app_pid" || fail "no first frame on the second start"
grep -q "^Downloading" "$work/app2.err" && fail "the second start downloaded again"
wait_for '[ -n "$(tray_item 2)" ]' || fail "no tray item on the second start"
sni 2 /MenuBar com.canonical.dbusmenu.GetLayout int32:0 int32:-1 array:string: >"$work/menu2.txt"
quit_id=$(awk '/int32/ {id = $2} /"Quit Quillmark"/ {print id; exit}' "$work/menu2.txt")
sni 2 /MenuBar com.canonical.dbusmenu.Event "int32:$quit_id" string:clicked variant:int32:0 \
  uint32:0 >/dev/null 2>&1
wait_exit "$app_pid"
[ "$status" = 0 ] || fail "Quit Quillmark: exit status $status"
grep -q "Audit log" "$work/app2.err" && fail "Quit Quillmark: a line about the audit log"
echo "PASS"
