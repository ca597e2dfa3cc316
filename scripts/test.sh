#!/usr/bin/env bash
# Installs the packages, lints the QML, builds the sanitizer build, runs clang-tidy and every test,
# runs the screen tests again in a plain g++ build (the compiler the till ships with; the
# sanitizers' slowness hides timing faults), then checks the Windows host with mingw-w64 and wine.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
if [ "${TILOMA_SKIP_DEPS:-0}" != 1 ]; then bash scripts/install-deps.sh; fi
cmake --preset debug
bash scripts/qml-lint.sh
cmake --build --preset debug -j "$(nproc)"
bash scripts/tidy.sh
ctest --preset debug -j "$(nproc)" "$@"
cmake --preset gcc-ui
cmake --build --preset gcc-ui -j "$(nproc)"
ctest --preset gcc-ui -j "$(nproc)"
bash scripts/check-windows-host.sh
