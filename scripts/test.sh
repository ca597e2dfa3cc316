#!/usr/bin/env bash
# Installs the packages, lints the QML, builds the sanitizer build and runs every test, then checks
# the Windows host with mingw-w64 and wine.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
if [ "${TILOMA_SKIP_DEPS:-0}" != 1 ]; then bash scripts/install-deps.sh; fi
cmake --preset debug
bash scripts/qml-lint.sh
cmake --build --preset debug -j "$(nproc)"
ctest --preset debug -j "$(nproc)" "$@"
bash scripts/check-windows-host.sh
