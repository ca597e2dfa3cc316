#!/bin/bash
# Longer fuzzer runs by hand, after the debug build: every target (or the ones named) for
# SECONDS each, JOBS at a time. New inputs gather in build/debug/fuzz-long/<target>/; a crash
# leaves its input there as crash-*, to be turned into a fixed bug and a test case.
#   bash scripts/fuzz.sh [SECONDS] [target ...]      e.g. bash scripts/fuzz.sh 600 receipt_pdf
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bin=$root/build/debug/fuzz
seconds=${1:-300}
shift || true
jobs=${JOBS:-$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))}
[ -d "$bin" ] || { echo "No fuzz build: run bash scripts/test.sh first." >&2; exit 1; }

if [ $# -gt 0 ]; then
    targets=("$@")
else
    mapfile -t targets < <(find "$bin" -maxdepth 1 -type f -executable -name 'fuzz_*' -printf '%f\n' \
                             | sed 's/^fuzz_//' | sort)
fi

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=0
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
out=$root/build/debug/fuzz-long

one() {
    local name=$1 work=$out/$1
    mkdir -p "$work/corpus"
    if "$bin/fuzz_$name" -max_total_time="$seconds" -max_len=8192 -timeout=25 -rss_limit_mb=4096 \
        -print_final_stats=1 -dict="$root/fuzz/json.dict" -artifact_prefix="$work/" \
        "$work/corpus" "$root/fuzz/corpus/$name" > "$work/log.txt" 2>&1; then
        echo "$name: $(grep -o 'number_of_executed_units: [0-9]*' "$work/log.txt" | grep -o '[0-9]*') runs, no finding"
    else
        echo "$name: FINDING, see $work/log.txt"
    fi
}
export -f one
export bin root seconds out
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'one {}' | tee "$out.txt"
! grep -q FINDING "$out.txt"
