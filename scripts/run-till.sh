#!/usr/bin/env bash
# Installs the packages, builds the till with its servers on 127.0.0.1, starts the fake
# back office (and fake card provider) when built, then the till.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
if [ "${TILOMA_SKIP_DEPS:-0}" != 1 ]; then bash scripts/install-deps.sh; fi
cmake --preset release
cmake --build --preset release -j "$(nproc)"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
for tool in fake_back_office fake_card_provider; do
  if [ -x "build/release/tools/$tool" ]; then
    "build/release/tools/$tool" & pids+=($!)
  fi
done
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting the till under xvfb-run." >&2
  exec_prefix=(xvfb-run -a)
else
  exec_prefix=()
fi
"${exec_prefix[@]}" build/release/host/tiloma_epos
