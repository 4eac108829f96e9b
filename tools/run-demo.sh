#!/usr/bin/env bash
# Starts the demonstration network (korvane-testnet without a config: a
# master, a directory and a factory server, game servers, and a mod server
# with HTTP and FTP servers for its custom games, on fixed loopback ports,
# the ones the bundled orbcomm.lst names), runs the
# launcher against it, and stops the network when the launcher exits.
# Arguments are passed to the launcher.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
GAME=${KV_GAME_DIR:-$ROOT/build/game}

for exe in korvane korvane-testnet; do
  if [ ! -x "$GAME/$exe" ]; then
    echo "run-demo: $GAME/$exe is missing; build first (./dev build)" >&2
    exit 1
  fi
done

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${SDL_VIDEODRIVER:-}" ]; then
  echo "run-demo: no display: run it from a desktop session, or under Xvfb (xvfb-run -a ./dev run)" >&2
  exit 1
fi

LOG=$(mktemp "${TMPDIR:-/tmp}/korvane-testnet.XXXXXX")
"$GAME/korvane-testnet" >"$LOG" 2>&1 &
NET=$!
stop_network() {
  if kill -0 "$NET" 2>/dev/null; then
    kill "$NET" 2>/dev/null
    wait "$NET" 2>/dev/null
  fi
  rm -f "$LOG"
}
trap stop_network EXIT
trap 'exit 130' INT TERM

# Up to thirty seconds for the network to report itself ready (the demo's
# large archives are made at start, which takes seconds on a busy machine).
for _ in $(seq 300); do
  grep -q '^ready$' "$LOG" && break
  if ! kill -0 "$NET" 2>/dev/null; then
    echo "run-demo: the test network did not start:" >&2
    cat "$LOG" >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -q '^ready$' "$LOG"; then
  echo "run-demo: the test network did not report ready in time" >&2
  exit 1
fi
sed '/^ready$/d; s/^/run-demo: /' "$LOG"

# LAN searches stay on this machine: the loopback broadcast address, and the
# demo network's LAN base port instead of the game's 27015.
export KORVANE_LAN_BROADCAST=${KORVANE_LAN_BROADCAST:-127.255.255.255}
export KORVANE_LAN_PORT=${KORVANE_LAN_PORT:-27500}

# The launcher runs as a child so that an interrupt reaches this script at
# once: it is passed on, and the network stops after the launcher ends.
(cd "$GAME" && exec ./korvane "$@") &
APP=$!
trap 'kill "$APP" 2>/dev/null' INT TERM
rc=0
while :; do
  wait "$APP"
  rc=$?
  kill -0 "$APP" 2>/dev/null || break
done
exit "$rc"
