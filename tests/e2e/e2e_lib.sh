# Shared by the end-to-end scripts, which run inside with-desktop-env.sh. Sourced after
# `set -u`; sets $e2e_dir (this folder) and $work, the script's scratch folder, which goes
# with every background helper when the script ends.

e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d /tmp/qm-e2e.XXXXXX)
trap 'stop_background; rm -rf "$work"' EXIT

# The installation's audit passphrase for the program under test (29 characters).
export QUILLMARK_AUDIT_PASSPHRASE=e2e-passphrase-0123456789abcd
# The shell's own trace: "first frame", the monitor started without one, close requests,
# delivered events.
export QT_LOGGING_RULES=quillmark.shell.info=true

# The error line of a start whose renderer cannot be made (QSG_RHI_BACKEND=d3d11 on the GPU
# path asks Qt's RHI for a back-end this system lacks).
no_renderer_line='Error: GraphicsCreationFailed("Failed to initialize graphics backend for D3D11.")'

background_pids=()
# Ends the helpers still running; any that ignores SIGTERM for 10 s gets SIGKILL.
stop_background() {
  local pid _
  for pid in "${background_pids[@]}"; do
    running "$pid" || { wait "$pid" 2>/dev/null; continue; }
    kill "$pid" 2>/dev/null
    for _ in $(seq 500); do running "$pid" || break; sleep 0.02; done
    running "$pid" && kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
}

fail() {
  echo "FAIL: $*" >&2
  local f
  for f in "$work"/*.out "$work"/*.err; do [ -s "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
  exit 1
}

# bounded CMD [ARGS...]: CMD with a time limit of 20 s (then SIGKILL 2 s later), for every
# call of an outside client (xclip, xdotool, xwininfo, dbus-send, our own X helpers): a
# client that waits for a peer that never answers, such as a clipboard owner that has died
# before the X server noticed, fails the step instead of hanging the test.
bounded() { timeout -k 2 20 "$@"; }

# bounded_slow CMD [ARGS...]: the same with 120 s, for the program itself and read_audit,
# whose key derivation alone takes seconds in the sanitizer build on a busy machine.
bounded_slow() { timeout -k 5 120 "$@"; }

# running PID: process PID has not ended. A child that has ended stays a zombie until it
# is waited for, and kill -0 still reaches it.
running() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
  [ -n "$state" ] && [ "$state" != Z ]
}

# wait_for CHECK [PID]: polls the shell command CHECK until it succeeds; gives up after
# 30 s, or as soon as process PID has ended and CHECK, tried once more, still fails.
wait_for() {
  local _
  for _ in $(seq 1500); do
    eval "$1" >/dev/null 2>&1 && return 0
    # Ended: what it wrote before its end is all there now, so the condition gets a last look.
    if [ -n "${2:-}" ] && ! running "$2"; then
      eval "$1" >/dev/null 2>&1
      return
    fi
    sleep 0.02
  done
  return 1
}

# wait_exit PID [SECONDS]: waits at most SECONDS (30) for the child PID to end, reaps it
# and sets $status to its exit status. A child still running then is killed, and the test
# fails.
wait_exit() {
  local _
  for _ in $(seq $((${2:-30} * 50))); do
    running "$1" || break
    sleep 0.02
  done
  if running "$1"; then
    kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    fail "process $1 did not end within ${2:-30} s"
  fi
  wait "$1"
  status=$?
}

# stop PID: ends the child PID with SIGTERM, which the program takes as a quit, and reaps
# it, within the bound of wait_exit.
stop() {
  kill "$1" 2>/dev/null
  wait_exit "$1"
}

# serve_model SOURCE_MODEL TOKENIZER: the loopback hub with the test model; sets HF_ENDPOINT.
serve_model() {
  local repo="$work/hub/sentence-transformers/all-MiniLM-L6-v2"
  mkdir -p "$repo/onnx"
  cp "$1" "$repo/onnx/model.onnx"
  cp "$2" "$repo/tokenizer.json"
  /usr/bin/python3 "$e2e_dir/../ai/fake_hub.py" "$work/hub" "$work/hub.port" "$work/hub.log" normal \
    </dev/null >/dev/null 2>&1 &
  hub_pid=$!
  background_pids+=("$hub_pid")
  wait_for '[ -s "$work/hub.port" ]' || fail "the loopback hub did not start"
  export HF_ENDPOINT="http://127.0.0.1:$(cat "$work/hub.port")"
}

# start_tray_watcher: the StatusNotifierWatcher stand-in, up before the program asks for it.
start_tray_watcher() {
  /usr/bin/python3 "$e2e_dir/../desktop/sni-watcher.py" >"$work/watcher.out" 2>"$work/watcher.err" &
  background_pids+=("$!")
  wait_for 'grep -q "^ready" "$work/watcher.out"' || fail "the tray watcher did not start"
}

# The bus name of the Nth tray item registered (1 for the first).
tray_item() { awk -v n="$1" '/^registered/ && ++seen == n {print $2}' "$work/watcher.out"; }

audit_db() { echo "$HOME/Library/Application Support/com.cobaltine.quillmark/quillmark_audit.db"; }
