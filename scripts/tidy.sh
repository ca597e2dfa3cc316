#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) on every source of the library; any finding fails.
# Needs a configured build folder with compile_commands.json (default: the debug preset's).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${1:-build/debug}"
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: configure first" >&2; exit 2; }
# Only the library's own sources: the generated ones (moc, QML registration) are not ours.
if ! run-clang-tidy-14 -p "$build" -quiet -j "$(nproc)" "$PWD/app/.*\.cpp$" > "$build/clang-tidy.log" 2>&1 \
    || grep -qE ': (warning|error): ' "$build/clang-tidy.log"; then
  sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -E -A3 ': (warning|error): ' || tail -n 40 "$build/clang-tidy.log"
  echo "clang-tidy: findings above" >&2
  exit 1
fi
echo "clang-tidy: no findings"
