#!/usr/bin/env bash
# `make run`: the desktop program against a local service, in folders of its
# own, with a demo account and a sample site; quitting the window stops the
# service. With SERVICE=https://... it runs against that service in the
# user's own folders instead.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${BUILD_DIR:-build}" && pwd)
program="$build/tavio-app/native/tavio"
service_program="$build/tavio-client/tavio-fake-service"
headless="$build/tavio-app/native/tavio-headless"
port=${LOCAL_PORT:-8787}
demo_email=demo@example.com
demo_password=demo-password

# set_config FILE KEY VALUE [keep]: sets one key of a config.json and keeps
# the others; with "keep", a value already there stays. Written atomically.
set_config() {
  python3 - "$@" <<'PY'
import json, os, sys, tempfile
path, key, value = sys.argv[1:4]
keep = len(sys.argv) > 4
config = {}
if os.path.exists(path):
    with open(path) as f:
        config = json.load(f)
if keep and key in config:
    sys.exit(0)
config[key] = value
os.makedirs(os.path.dirname(path), exist_ok=True)
fd, temporary = tempfile.mkstemp(dir=os.path.dirname(path), prefix=".config.json.")
with os.fdopen(fd, "w") as f:
    json.dump(config, f, indent=2)
    f.flush()
    os.fsync(f.fileno())
os.replace(temporary, path)
PY
}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "make run opens a window, but there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "Run it in a desktop session, or on a virtual one: xvfb-run make run" >&2
  exit 1
fi

# What this script started, stopped when it ends.
service_pid= bus_pid= run_lock=
stop_started() {
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  if [ -n "$bus_pid" ]; then kill "$bus_pid" 2>/dev/null || true; fi
}
trap stop_started EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The tray speaks to the session bus; a bare X server (xvfb-run) has none,
# so one of its own is started. One at $XDG_RUNTIME_DIR/bus is the desktop's.
start_session_bus() {
  if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then return; fi
  # The bus outlives a killed script: it must not hold the lock of make run.
  { read -r DBUS_SESSION_BUS_ADDRESS && read -r bus_pid; } < <(
    [ -z "${run_lock:-}" ] || exec {run_lock}>&-
    exec dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1)
  export DBUS_SESSION_BUS_ADDRESS
}

if [ -n "${SERVICE:-}" ]; then
  config_home=${XDG_CONFIG_HOME:-$HOME/.config}
  set_config "$config_home/tavio/tavio-client/config.json" api_base_url "$SERVICE"
  echo "Tavio against $SERVICE, with your own settings and sign-in"
  start_session_bus
  "$program"
  exit
fi

state=${XDG_STATE_HOME:+$XDG_STATE_HOME/tavio-local}
state=${state:-$build/local}
mkdir -p "$state"
state=$(cd "$state" && pwd)
site="$state/site"
# The window's own folders: the user's ~/.config/tavio is never read or written.
export XDG_CONFIG_HOME="$state/config" XDG_DATA_HOME="$state/data"

# Whether the window runs: its program holds the lock on tavio.lock. Read
# from /proc/locks, so that looking never takes the lock from it.
window_running() {
  python3 - "$XDG_DATA_HOME/tavio/tavio-client/tavio.lock" <<'PY'
import os, sys
try:
    status = os.stat(sys.argv[1])
except FileNotFoundError:
    sys.exit(1)
lock = f"{os.major(status.st_dev):02x}:{os.minor(status.st_dev):02x}:{status.st_ino}"
with open("/proc/locks") as locks:
    sys.exit(0 if any(lock in line.split() for line in locks) else 1)
PY
}

# One make run per state folder, held by this script and what it starts. A
# second one leaves the running service and its files alone: once the
# window is up it shows it, as a second start of the program does; should
# the first end meanwhile, it runs in its place.
exec {run_lock}>>"$state/run.lock"
if ! flock -n "$run_lock"; then
  echo "make run is already running on $state"
  until flock -n "$run_lock"; do
    if window_running; then
      exec {run_lock}>&-
      exec "$program"
    fi
    sleep 0.2
  done
fi
start_session_bus

if [ ! -e "$site" ]; then
  cp -R "$repo/examples/site" "$site"
  echo "Copied the sample site to $site"
fi

"$service_program" --port "$port" --state "$state/service" --account "$demo_email:$demo_password" \
  --page-styles "$repo/tavio-app/tools/page-styles.mjs" >"$state/service.address" &
service_pid=$!

for _ in $(seq 100); do
  [ -s "$state/service.address" ] && break
  if ! kill -0 "$service_pid" 2>/dev/null; then
    echo "The local service did not start; is port $port taken? LOCAL_PORT=... picks another." >&2
    exit 1
  fi
  sleep 0.1
done
url=$(head -n 1 "$state/service.address")
[ -n "$url" ] || { echo "The local service gave no address." >&2; exit 1; }

config="$XDG_CONFIG_HOME/tavio/tavio-client/config.json"
set_config "$config" api_base_url "$url"
set_config "$config" root_folder "$site" keep

# Until the window holds a sign-in, the demo account signs in and the sample
# site is synced and built once, so the first window opens on its pages.
if [ ! -e "$XDG_DATA_HOME/tavio/tavio-client/credentials.json" ]; then
  coproc headless_host { "$headless" 2>>"$state/headless.log"; }
  call() {
    local id=$1 args=${3:-"{}"} line
    echo "{\"id\":$id,\"cmd\":\"$2\",\"args\":$args}" >&"${headless_host[1]}"
    while read -r line <&"${headless_host[0]}"; do
      case $line in
        "{\"id\":$id,\"ok\":true"*) return 0 ;;
        "{\"id\":$id,"*) echo "Setting up the demo site: $2 failed: $line" >&2; return 1 ;;
      esac
    done
    echo "Setting up the demo site: the headless program ended (see $state/headless.log)" >&2
    return 1
  }
  call 1 login "{\"email\":\"$demo_email\",\"password\":\"$demo_password\"}"
  call 2 trigger_sync
  call 3 trigger_build
  headless_pid=$headless_host_PID
  input=${headless_host[1]}
  exec {input}>&-
  wait "$headless_pid" 2>/dev/null || true
fi

echo "Local service at $url (state in $state/service)"
echo "Sign-in: $demo_email / $demo_password; the site's folder: $site"
# The update check asks the local service, which has no feed document
# (404): the window says it is on the latest version.
TAVIO_UPDATE_FEED="$url/releases/latest/update.json" "$program"
