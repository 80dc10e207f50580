#!/bin/bash
# graphics_failure_test.sh QUILLMARK HELPERS_DIR MODEL TOKENIZER ARTIFACTS_DIR
# A start that ends for want of a renderer (run by with-desktop-env.sh) never gets to the
# monitor: the text on the clipboard, a key that it would block, stays as it is, and the
# audit database is left byte for byte as it was.
set -u
app=$1 helpers=$2 model=$3 tokenizer=$4
. "$(dirname "$0")/e2e_lib.sh"

serve_model "$model" "$tokenizer"
start_tray_watcher
mkdir -p "$(dirname "$(audit_db)")"
bounded_slow "$helpers/read_audit" "$(audit_db)" >"$work/rows.out" 2>&1 || fail "could not make the database"
sha256sum "$(audit_db)" >"$work/db.sha256"
secret='deploy with AKIAIOSFODNN7EXAMPLE now'
printf '%s' "$secret" | bounded xclip -selection clipboard -i >/dev/null 2>&1

# Qt's RHI asked for a back-end this system lacks: no renderer for the window.
QSG_RHI_BACKEND=d3d11 bounded_slow "$app" >"$work/app.out" 2>"$work/app.err"
status=$?
[ "$status" = 1 ] || fail "exit status $status, want 1"
[ "$(tail -n 1 "$work/app.err")" = "$no_renderer_line" ] ||
  fail "last error line '$(tail -n 1 "$work/app.err")'"
grep -q "first frame" "$work/app.err" && fail "a frame was drawn"
[ "$(cat "$work/app.out")" = "🧠 Sagelight Initialized with AllMiniLML6V2" ] ||
  fail "the monitor wrote to the console"
[ "$(bounded xclip -selection clipboard -o 2>/dev/null)" = "$secret" ] || fail "the clipboard was changed"
sha256sum --quiet -c "$work/db.sha256" || fail "the audit database was changed"
bounded_slow "$helpers/read_audit" "$(audit_db)" >"$work/rows.out" 2>&1 || fail "audit read"
[ -s "$work/rows.out" ] && fail "audit rows were written"
echo "PASS"
