#!/bin/bash
# damaged_audit_test.sh QUILLMARK HELPERS_DIR MODEL TOKENIZER ARTIFACTS_DIR
# An audit database whose second page a failing disk has overwritten, on a private desktop
# (run by with-desktop-env.sh, whose HOME is new): the program starts and guards, says
# that the log could not be read and that a blocked copy's row could not be written, and
# leaves the file byte for byte as it was.
set -u
app=$1 helpers=$2 model=$3 tokenizer=$4
. "$(dirname "$0")/e2e_lib.sh"

serve_model "$model" "$tokenizer"
start_tray_watcher

db=$(audit_db)
mkdir -p "$(dirname "$db")"
bounded_slow "$helpers/read_audit" "$db" >"$work/rows.txt" 2>&1 || fail "could not make the database"
# Page 2 (bytes 4096 to 8191) is the first page of the logs table.
head -c 4096 /dev/urandom | dd of="$db" bs=4096 seek=1 conv=notrunc status=none
cp "$db" "$work/db-before"

"$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!
background_pids+=("$app_pid")
wait_for 'grep -q "first frame" "$work/app.err"' "$app_pid" || fail "no first frame"
malformed="database disk image is malformed (SQLite result code 11)"
grep -qxF "⚠️ Audit log could not be read: $malformed" "$work/app.err" || fail "no read line"

printf 'deploy with AKIAIOSFODNN7EXAMPLE now' | bounded xclip -selection clipboard -i >/dev/null 2>&1
wait_for 'grep -q "Blocking clipboard content" "$work/app.out"' "$app_pid" || fail "no block"
wait_for 'grep -q "EventReceived(LogEvent { .*rule_name: \"AWS_Access_Key\"" "$work/app.err"' ||
  fail "the event did not reach the dashboard"
[ "$(grep -c "Audit log write failed" "$work/app.err")" = 1 ] || fail "not one write line"
# The cause is SQLite's: once a page has failed to decrypt, SQLCipher holds the connection
# in an error state that later statements report as "out of memory".
grep -qx "⚠️ Audit log write failed: .* (SQLite result code [0-9]*); 1 row lost since the last report" \
  "$work/app.err" || fail "write line"
stop "$app_pid"
[ "$status" = 0 ] || fail "SIGTERM: exit status $status"
# Every lost row was said when it was lost: nothing is left for the end.
grep -q "Audit log at exit" "$work/app.err" && fail "an exit line"
cmp -s "$db" "$work/db-before" || fail "the database changed"
echo "PASS"
