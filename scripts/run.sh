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

if [ -n "${SERVICE:-}" ]; then
  config_home=${XDG_CONFIG_HOME:-$HOME/.config}
  set_config "$config_home/tavio/tavio-client/config.json" api_base_url "$SERVICE"
  echo "Tavio against $SERVICE, with your own settings and sign-in"
  exec "$program"
fi

state=${XDG_STATE_HOME:+$XDG_STATE_HOME/tavio-local}
state=${state:-$build/local}
mkdir -p "$state"
state=$(cd "$state" && pwd)
site="$state/site"
# The window's own folders: the user's ~/.config/tavio is never read or written.
export XDG_CONFIG_HOME="$state/config" XDG_DATA_HOME="$state/data"

if [ ! -e "$site" ]; then
  cp -R "$repo/examples/site" "$site"
  echo "Copied the sample site to $site"
fi

"$service_program" --port "$port" --state "$state/service" --account "$demo_email:$demo_password" \
  --page-styles "$repo/tavio-app/tools/page-styles.mjs" >"$state/service.address" &
service_pid=$!
stop_service() {
  kill "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
}
trap stop_service EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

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
