#!/usr/bin/env bash
# Runs Qt's qmllint over every QML file of the app module (the module's own lint target, in the
# debug build folder) and fails on any finding: qmllint's exit status covers its warnings, the
# look at its output its notes (an unused import, say), which leave the status at 0.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0
cmake --build --preset debug --target all_qmllint >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ] || grep -qE '^(Warning|Error|Info):' "$log"; then
  cat "$log"
  echo "qmllint found problems in the QML files" >&2
  exit 1
fi
echo "qmllint: no findings"
