#!/bin/bash
# audit_key_test.sh QUILLMARK HELPERS_DIR MODEL TOKENIZER ARTIFACTS_DIR
# The installation's audit passphrase on a private desktop (run by with-desktop-env.sh,
# whose HOME is new): the setting keys the database and reaches no child process, nor the
# program's own environment as other processes see it; the program's memory goes into no
# core file and no other process of the user, unless a developer's setting keeps them; then
# a start with neither the setting nor a key file stops before touching the database it
# cannot open.
set -u
app=$1 helpers=$2 model=$3 tokenizer=$4
. "$(dirname "$0")/e2e_lib.sh"

# Core files as large as the hard limit allows, so that only the program can forbid them.
ulimit -S -c "$(ulimit -H -c)"

# core_limit PID: the soft and the hard core file size limit of process PID, e.g. "0 0".
core_limit() { awk '/^Max core file size/ {print $5, $6}' "/proc/$1/limits"; }

# dumpable PID: the dumpable flag of process PID as it reads it itself (PR_GET_DUMPABLE is
# 3): 1 when a crash leaves a core file and the user's other processes may attach to it,
# 0 when not; "no answer" when the debugger gave none (as root it may always attach).
# Only the C library's symbols are loaded, which keeps the debugger quick on a busy
# machine; one that still runs out of time is killed outright: stopped by SIGTERM, it would
# leave the program stopped, deaf to the SIGTERM that ends it next.
dumpable() {
  local flag
  flag=$(timeout -s KILL 120 gdb -p "$1" -batch -nx -iex 'set auto-solib-add off' \
    -ex 'sharedlibrary libc\.so' -ex 'print (int) prctl(3, 0, 0, 0, 0)' 2>/dev/null |
    sed -n 's/^\$1 = //p')
  echo "${flag:-no answer}"
}

serve_model "$model" "$tokenizer"
start_tray_watcher

# A stand-in notify-send, first on the search path, that records the environment it got.
mkdir "$work/bin"
printf '#!/bin/sh\nenv >"%s"\n' "$work/notify-env" >"$work/bin/notify-send"
chmod +x "$work/bin/notify-send"

# --- with the setting: a blocked copy starts notify-send
PATH="$work/bin:$PATH" "$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!
background_pids+=("$app_pid")
wait_for 'grep -q "first frame" "$work/app.err"' "$app_pid" || fail "no first frame"
printf 'deploy with AKIAIOSFODNN7EXAMPLE now' | bounded xclip -selection clipboard -i >/dev/null 2>&1
wait_for '[ -s "$work/notify-env" ]' "$app_pid" || fail "notify-send was not started"
grep -q '^DISPLAY=' "$work/notify-env" || fail "the child got no environment: $(cat "$work/notify-env")"
grep -q QUILLMARK_AUDIT_PASSPHRASE "$work/notify-env" && fail "the child got the setting"
grep -qF "$QUILLMARK_AUDIT_PASSPHRASE" "$work/notify-env" && fail "the child got the passphrase"
# Read first: a runner that may not read it (the program is not dumpable, so only root
# may) must not take an unreadable file for one without the passphrase.
environ_of_app=$(tr '\0' '\n' <"/proc/$app_pid/environ") ||
  fail "cannot read /proc/$app_pid/environ (the check needs root)"
grep -q '^DISPLAY=' <<<"$environ_of_app" || fail "/proc/$app_pid/environ shows no environment"
grep -qF "$QUILLMARK_AUDIT_PASSPHRASE" <<<"$environ_of_app" &&
  fail "/proc/$app_pid/environ still shows the passphrase"
[ "$(core_limit "$app_pid")" = "0 0" ] || fail "core file size limit: $(core_limit "$app_pid")"
[ "$(dumpable "$app_pid")" = 0 ] || fail "dumpable: '$(dumpable "$app_pid")'"
stop "$app_pid"

# --- a developer's start with QUILLMARK_KEEP_CORE_DUMPS=1: both stay as they were given
# (in the sanitizer build once AddressSanitizer is told not to switch core files off itself)
QUILLMARK_KEEP_CORE_DUMPS=1 ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}disable_coredump=0" \
  "$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!
background_pids+=("$app_pid")
wait_for 'grep -q "first frame" "$work/app.err"' "$app_pid" || fail "keep: no first frame"
[ "$(core_limit "$app_pid")" = "$(core_limit $$)" ] ||
  fail "keep: core file size limit $(core_limit "$app_pid"), given $(core_limit $$)"
[ "$(dumpable "$app_pid")" = 1 ] || fail "keep: dumpable '$(dumpable "$app_pid")'"
stop "$app_pid"
db=$(audit_db)
bounded_slow "$helpers/read_audit" "$db" >"$work/rows.txt" 2>&1 || fail "audit read: $(cat "$work/rows.txt")"
grep -q '| AWS_Access_Key | BLOCKED |' "$work/rows.txt" || fail "audit row: $(cat "$work/rows.txt")"
[ -e "$(dirname "$db")/audit.key" ] && fail "a key file was made although the setting was there"

# --- neither the setting nor audit.key beside the database: no key is made
cp "$db" "$work/db-before"
bounded_slow env -u QUILLMARK_AUDIT_PASSPHRASE "$app" >"$work/app.out" 2>"$work/app.err"
status=$?
[ "$status" != 0 ] || fail "no key: exit status 0"
expected="Failed to open Audit DB: no key for the existing database $db: restore $(dirname "$db")/audit.key or set QUILLMARK_AUDIT_PASSPHRASE to the passphrase it was made with"
[ "$(tail -n 1 "$work/app.err")" = "$expected" ] || fail "no key: last error line"
grep -q "first frame" "$work/app.err" && fail "no key: a window was drawn"
cmp -s "$db" "$work/db-before" || fail "no key: the database changed"
[ -e "$(dirname "$db")/audit.key" ] && fail "no key: a key file was made"
echo "PASS"
