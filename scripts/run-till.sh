#!/usr/bin/env bash
# Builds the till (release) with its servers on 127.0.0.1, starts the fake back office and the
# fake card provider, then the till inside its own D-Bus session with an unlocked Secret Service
# (the protected store the session token needs). Without a display the till runs under xvfb-run.
#
# The till's data (database, preferences, keyring) lives in build/release/demo-home, so trying
# the till never touches the user's own. The keyring is made afresh on every run, so a stored
# session comes back without its token and the till asks for a sign-in.
set -euo pipefail

if [ "${1:-}" = "--in-session" ]; then
    shift
    # A fresh keyring in the demo home, unlocked with a password that lives only in this process.
    : "${TILOMA_DEMO_HOME:?run scripts/run-till.sh without arguments}"
    rm -rf "$TILOMA_DEMO_HOME/data/keyrings" "$TILOMA_DEMO_HOME/keyring"
    mkdir -m 700 "$TILOMA_DEMO_HOME/keyring"
    password="$(head -c 32 /dev/urandom | base64)"
    printf '%s' "$password" | gnome-keyring-daemon --unlock --components=secrets --daemonize \
        --control-directory="$TILOMA_DEMO_HOME/keyring" >/dev/null
    unset password
    exec "$@"
fi

cd "$(dirname "${BASH_SOURCE[0]}")/.."
if [ "${TILOMA_SKIP_DEPS:-0}" != 1 ]; then bash scripts/install-deps.sh; fi

cmake --preset release \
    -DTILOMA_BACKOFFICE_SCHEME=http -DTILOMA_BACKOFFICE_HOST=127.0.0.1 -DTILOMA_BACKOFFICE_PORT=8765 \
    -DTILOMA_CARD_API_BASE=http://127.0.0.1:8766
cmake --build --preset release -j "$(nproc)" --target tiloma_epos fake_back_office fake_card_provider

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

# The fake back office keeps the terminal's input: each line typed is pushed to the till as a
# server event type ("catalogue.updated", "branding", ...).
build/release/tools/fake_back_office <&0 & pids+=($!)
build/release/tools/fake_card_provider & pids+=($!)

# Both must be listening before the till starts.
for port in 8765 8766; do
    for _ in $(seq 50); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
        sleep 0.1
    done
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        echo "Nothing listens on 127.0.0.1:$port; is the port taken?" >&2
        exit 1
    fi
done

home="$PWD/build/release/demo-home"
mkdir -p "$home/data" "$home/config"
export TILOMA_DEMO_HOME="$home"
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    mkdir -p -m 700 "$home/runtime"
    export XDG_RUNTIME_DIR="$home/runtime"
fi

cat <<'TEXT'

Demo sign-in for the till:
  email:    manager@demo-venue.test
  password: demo-till-2024

TEXT

prefix=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting the till under xvfb-run." >&2
    prefix=(xvfb-run -a)
fi
"${prefix[@]}" dbus-run-session -- bash "$PWD/scripts/run-till.sh" --in-session "$PWD/build/release/host/tiloma_epos"
