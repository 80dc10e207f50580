#!/bin/bash
# full_disk_audit_test.sh QUILLMARK HELPERS_DIR MODEL TOKENIZER ARTIFACTS_DIR
# The audit database on a file system that fills up, on a private desktop (run by
# with-desktop-env.sh, whose HOME is new): a small tmpfs mounted on the data folder, and a
# filler file that takes all its space. Blocked copies lose their rows while it is full,
# and every lost row is said: at once for the first, when writes work again for the ones
# only counted, and at the end for the rest, whether the program is ended by SIGTERM,
# SIGINT or Ctrl+Q, each with exit status 0. The rows written are all there and the file
# passes SQLite's integrity check. Mounting needs root: without it the test is skipped
# (exit status 77).
set -u
app=$1 helpers=$2 model=$3 tokenizer=$4
. "$(dirname "$0")/e2e_lib.sh"

skip() {
  echo "SKIP: $*"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "mounting the test's file system needs root"
data=$(dirname "$(audit_db)")
mkdir -p "$data"
# Wider than the program wants it: it narrows the folder to 0700 at start.
mount -t tmpfs -o size=256k,mode=0755 quillmark-full-disk "$data" 2>"$work/mount.err" ||
  skip "cannot mount a tmpfs: $(cat "$work/mount.err")"
# Unmounted on every way out; the program and the helpers that may hold files in it first.
unmount_data() {
  stop_background
  umount "$data" 2>/dev/null || umount -l "$data"
}
trap 'unmount_data; rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fill_disk() {
  dd if=/dev/zero of="$data/filler" bs=4096 2>/dev/null
  [ "$(df --output=avail "$data" | tail -n 1 | tr -d ' ')" = 0 ] || fail "the disk is not full"
}
free_disk() { rm -f "$data/filler"; }

serve_model "$model" "$tokenizer"
start_tray_watcher

# start NAME: the program, its output in $work/NAME.out and .err; sets $app_pid, $out, $err.
# SIGINT at its default action, as for a program started from a terminal: a background job
# of this script would ignore it, and the program keeps a signal ignored at start ignored.
start() {
  out="$work/$1.out" err="$work/$1.err"
  env --default-signal=INT "$app" >"$out" 2>"$err" &
  app_pid=$!
  background_pids+=("$app_pid")
  wait_for 'grep -q "first frame" "$err"' "$app_pid" || fail "$1: no first frame"
}

# copy_key WORD: a text with an AWS key, its preview starting with WORD, copied; then waits
# until its event has reached the dashboard, which comes after the attempt at its row.
copy_key() {
  printf '%s key AKIAIOSFODNN7EXAMPLE' "$1" | bounded xclip -selection clipboard -i >/dev/null 2>&1 ||
    fail "xclip could not copy $1"
  wait_for "grep -q 'EventReceived(LogEvent { .*content_preview: \"$1 key' '$err'" "$app_pid" ||
    fail "$1 did not reach the dashboard"
}

# attempts: this start's attempts at a row so far, one for each event on the dashboard. A
# text is handled twice when its clipboard write was refused (another program took the
# clipboard during the scan): the next tick blocks it again, with a second attempt.
attempts() { grep -c 'EventReceived(LogEvent { .*rule_name: "AWS_Access_Key"' "$err"; }

# audit_lines LINE...: the program's lines about the audit log so far are these, where
# "N row(s)" stands for any count written as "1 row" or "{n} rows".
audit_lines() {
  local expected actual
  expected=$(printf '%s\n' "$@")
  actual=$(grep '^⚠️ Audit log' "$err" |
    sed -E 's/: (1 row|([2-9]|[1-9][0-9]+) rows) lost since/: N row(s) lost since/')
  [ "$actual" = "$expected" ] ||
    fail "audit log lines: $(grep '^⚠️ Audit log' "$err"), want: $expected"
}

# all_said WRITTEN: the counts in this start's lines add up to its attempts at a row less
# the WRITTEN rows: every row lost was said, once.
all_said() {
  local said
  said=$(grep '^⚠️ Audit log' "$err" | sed -nE 's/.* ([0-9]+) rows? lost since the last report$/\1/p' |
    awk '{n += $1} END {print n + 0}')
  [ "$said" = $(($(attempts) - $1)) ] ||
    fail "$said rows said lost, of $(attempts) attempts and $1 rows written"
}

# rows WORD...: the stored rows, newest first, are the keys copied with these words (a
# text handled twice while writes worked is stored twice).
rows() {
  local word expected=()
  for word in "$@"; do expected+=("$word key [AWS_Access_..."); done
  bounded_slow "$helpers/read_audit" --check "$(audit_db)" >"$work/rows.txt" 2>&1 ||
    fail "audit read: $(cat "$work/rows.txt")"
  [ "$(sed 's/^[0-9:]* | AWS_Access_Key | BLOCKED | //' "$work/rows.txt" | uniq)" = \
    "$(printf '%s\n' "${expected[@]}")" ] || fail "audit rows: $(cat "$work/rows.txt")"
}

full="⚠️ Audit log write failed: database or disk is full (SQLite result code 13); 1 row lost since the last report"
again="⚠️ Audit log writes work again: N row(s) lost since the last report"
at_exit="⚠️ Audit log at exit: N row(s) lost since the last report"

# --- a row written, then two lost on the full disk: the first is said at once
start first
# Before read_audit opens the database, which would narrow its mode itself.
[ "$(stat -c %a "$data")/$(stat -c %a "$(audit_db)")" = 700/600 ] ||
  fail "modes: folder $(stat -c %a "$data"), database $(stat -c %a "$(audit_db)")"
copy_key k01
rows k01
fill_disk
copy_key k02
audit_lines "$full"
copy_key k03
audit_lines "$full"

# --- the disk freed: the next row is written, and the one only counted is said
free_disk
copy_key k04
audit_lines "$full" "$again"
rows k04 k01

# --- full again: a new failing period, said at once; SIGTERM says the rest and exits 0
fill_disk
copy_key k05
audit_lines "$full" "$again" "$full"
copy_key k06
audit_lines "$full" "$again" "$full"
stop "$app_pid"
[ "$status" = 0 ] || fail "SIGTERM: exit status $status"
audit_lines "$full" "$again" "$full" "$at_exit"
rows k04 k01
all_said "$(wc -l <"$work/rows.txt")"

# --- SIGINT, as from a terminal, on a start that finds the disk full
start second
copy_key k07
copy_key k08
audit_lines "$full"
kill -INT "$app_pid"
wait_exit "$app_pid"
[ "$status" = 0 ] || fail "SIGINT: exit status $status"
audit_lines "$full" "$at_exit"
all_said 0

# --- Ctrl+Q
start third
copy_key k09
copy_key k10
audit_lines "$full"
window=$(bounded xdotool search --onlyvisible --name '^Quillmark$')
bounded xdotool windowfocus --sync "$window" key ctrl+q || fail "Ctrl+Q not sent"
wait_exit "$app_pid"
[ "$status" = 0 ] || fail "Ctrl+Q: exit status $status"
audit_lines "$full" "$at_exit"
all_said 0

# --- nothing else was written or lost: the two rows, and a file SQLite finds whole
free_disk
rows k04 k01
echo "PASS"
