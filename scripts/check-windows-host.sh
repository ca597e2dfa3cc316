#!/usr/bin/env bash
# Checks the Windows host on Linux, as far as Linux can: builds the host's Win32 layer
# (host/win32_native.cpp, no Qt) with mingw-w64 into a small driver program together with the
# host's resource script, lists the resources with wrestool and icotool, and runs the driver under
# wine64 in a fresh prefix on a virtual display. The driver reports what it saw; the expectations
# are here. Installs nothing: the packages come from scripts/deps.txt.
#
#   scripts/check-windows-host.sh            the whole check
#   scripts/check-windows-host.sh --keep     keeps the work folder (build, prefix, reports)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
triple=x86_64-w64-mingw32
# Every wine call has a time limit; the first one boots the prefix, which takes longest.
boot_limit=300
call_limit=60

failures=0
check() { # name expected actual
    if [ "$2" == "$3" ]; then
        echo "ok   $1"
    else
        echo "FAIL $1: expected '$2', got '$3'"
        failures=$((failures + 1))
    fi
}

# The phase on the virtual display: a fresh prefix, then the driver in each of its modes.
under_display() {
    local work="$1" exe="$1/win32_driver.exe"
    export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    export LC_ALL=C.UTF-8
    local report="$work/report.txt"
    local wreport="Z:${report//\//\\}"
    local personalize='HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize'

    if ! timeout "$boot_limit" wine wineboot --init >/dev/null 2>&1; then
        echo "FAIL the wine prefix did not boot within $boot_limit s"
        return 1
    fi
    # Once the boot's server has gone, one server stays for the calls that follow, so that each
    # start is quick; it ends at the latest half a minute after the last call.
    timeout "$call_limit" wineserver -w
    timeout "$call_limit" wineserver -p30
    trap 'timeout "$call_limit" wineserver -k >/dev/null 2>&1 || true' EXIT

    driver() {
        local code=0
        timeout "$call_limit" wine "$exe" "$wreport" "$@" || code=$?
        if [ "$code" -ne 0 ]; then
            echo "FAIL the driver ($*) ended with $code"
            failures=$((failures + 1))
        fi
    }
    reg() { timeout "$call_limit" wine reg "$@" >/dev/null 2>&1; }
    # The last value reported for a key; "<missing>" when the driver reported none.
    value() {
        if grep -q "^$1=" "$report" 2>/dev/null; then
            sed -n "s/^$1=//p" "$report" | tail -n 1
        else
            echo "<missing>"
        fi
    }
    fresh() { rm -f "$report" "$report.redirected"; }
    utf8hex() { printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n'; }

    echo "-- console: none, attached to the parent's, or allocated under a debugger"
    fresh
    driver console-none
    driver console-parent
    driver console-debugger
    driver console-redirected
    check "double-click start: no console" none "$(value none.path)"
    check "double-click start: no console window" no "$(value none.window)"
    check "double-click start: the lines go nowhere" no "$(value none.wrote-out)"
    check "parent console: the parent handed over nothing" nothing "$(value parent.handed-stdout)"
    check "parent console: attached" attached "$(value parent.path)"
    check "parent console: standard output rebound to it" yes "$(value parent.stdout-console)"
    check "parent console: standard error rebound to it" yes "$(value parent.stderr-console)"
    check "parent console: the output line shows, with its pound sign" yes "$(value parent.shows-line-out)"
    check "parent console: the error line shows" yes "$(value parent.shows-line-err)"
    check "parent console: the parent sees the output line" yes "$(value parent.launcher-shows-out)"
    check "parent console: the parent sees the error line" yes "$(value parent.launcher-shows-err)"
    check "debugger: had no console" no "$(value debugger.had-console)"
    check "debugger: allocated" allocated "$(value debugger.path)"
    check "debugger: a console window" yes "$(value debugger.window)"
    check "debugger: standard output rebound to it" yes "$(value debugger.stdout-console)"
    check "debugger: standard error rebound to it" yes "$(value debugger.stderr-console)"
    check "debugger: the output line shows" yes "$(value debugger.shows-line-out)"
    check "debugger: the error line shows" yes "$(value debugger.shows-line-err)"
    check "redirected: the parent handed over a file" file "$(value redirected.handed-stdout)"
    check "redirected: attached" attached "$(value redirected.path)"
    check "redirected: the output stays in the file" no "$(value redirected.launcher-shows-out)"
    check "redirected: the error stays in the file" no "$(value redirected.launcher-shows-err)"
    check "redirected: the file has the output line" 1 "$(grep -c '^OUT-redirected-line' "$report.redirected" || true)"
    check "redirected: the file has the error line" 1 "$(grep -c '^ERR-redirected-line' "$report.redirected" || true)"
    # Wine's C libraries will not reopen a stream that was unbound at start (Windows' will), so
    # the C streams' own rebinding is only reported.
    echo "info C streams on the attached console: printf $(value parent.shows-printf), cout $(value parent.shows-cout)," \
        "fprintf $(value parent.shows-fprintf), cerr $(value parent.shows-cerr)"

    echo "-- COM"
    fresh
    driver com
    check "COM: nothing before" none "$(value com.before)"
    check "COM: initialised" yes "$(value com.initialised)"
    check "COM: a single-threaded apartment" sta "$(value com.inside)"
    check "COM: a second one on the thread counts too" yes "$(value com.nested.initialised)"
    check "COM: still single-threaded after the second ends" sta "$(value com.after-nested)"
    check "COM: uninitialised at the end" none "$(value com.after)"
    check "COM: a multi-threaded thread is not taken" no "$(value com.mta-thread.initialised)"
    check "COM: that thread stays multi-threaded" mta "$(value com.mta-thread.during)"
    check "COM: and is not uninitialised by the host" mta "$(value com.mta-thread.after)"

    echo "-- UTF-8 arguments"
    fresh
    driver utf8
    driver args "£1.50" "naïve" "" "a b" 'q"q' "😀"
    driver spawn-arguments
    check "UTF-16: none" "" "$(value utf8.none)"
    check "UTF-16: empty" "" "$(value utf8.empty)"
    check "UTF-16: ASCII" "$(utf8hex till)" "$(value utf8.ascii)"
    check "UTF-16: pound and euro" "$(utf8hex "£€")" "$(value utf8.bmp)"
    check "UTF-16: a surrogate pair" "$(utf8hex "😀")" "$(value utf8.pair)"
    check "UTF-16: a lone high surrogate gives nothing" "" "$(value utf8.lone-high)"
    check "UTF-16: a lone low surrogate gives nothing" "" "$(value utf8.lone-low)"
    check "UTF-16: a reversed pair gives nothing" "" "$(value utf8.reversed)"
    check "command line: six arguments, program name dropped" 6 "$(value args.count)"
    local i=0 expected
    for expected in "£1.50" "naïve" "" "a b" 'q"q' "😀"; do
        check "command line: argument $i" "$(utf8hex "$expected")" "$(value "args.$i")"
        i=$((i + 1))
    done
    check "built command line: six arguments" 6 "$(value spawned.count)"
    i=0
    for expected in "café" "€ 😀" "" 'a"b' "" ""; do
        check "built command line: argument $i" "$(utf8hex "$expected")" "$(value "spawned.$i")"
        i=$((i + 1))
    done

    echo "-- light or dark title bar from AppsUseLightTheme"
    fresh
    reg delete "$personalize" /v AppsUseLightTheme /f || true
    driver theme 0
    check "missing: the system default" default "$(value theme.preferred)"
    check "missing: nothing applied" default "$(value theme.applied)"
    check "missing, then switched to 0 while running: dark" dark "$(value theme.after-switch)"
    fresh
    reg add "$personalize" /v AppsUseLightTheme /t REG_DWORD /d 0 /f
    driver theme 1
    check "0: dark" dark "$(value theme.preferred)"
    check "0: applied dark" dark "$(value theme.applied)"
    check "0, then switched to 1 while running: light" light "$(value theme.after-switch)"
    check "the switch re-applied the bar once" 1 "$(value theme.reapplications)"
    fresh
    reg add "$personalize" /v AppsUseLightTheme /t REG_DWORD /d 1 /f
    driver theme 0
    check "1: light" light "$(value theme.preferred)"
    check "1: applied light" light "$(value theme.applied)"
    check "1, then switched to 0 while running: dark" dark "$(value theme.after-switch)"
    check "ImmersiveColorSet setting: colours" colours "$(value theme.notice.immersive)"
    check "another setting: nothing" none "$(value theme.notice.other-setting)"
    check "a setting change without a name: nothing" none "$(value theme.notice.no-setting)"
    check "colourisation message: colours" colours "$(value theme.notice.colorization)"
    check "font change: fonts" fonts "$(value theme.notice.font)"
    check "an unrelated message: nothing" none "$(value theme.notice.unrelated)"

    echo "-- DPI scaling of the window's outer size"
    local dpi rect
    for dpi_rect in "96 10,10,1280,720" "120 12,12,1600,900" "144 15,15,1920,1080"; do
        dpi="${dpi_rect% *}" rect="${dpi_rect#* }"
        fresh
        reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f
        driver dpi
        check "$dpi DPI: the monitor's DPI" "$dpi" "$(value dpi.monitor)"
        check "$dpi DPI: outer rectangle" "$rect" "$(value dpi.outer)"
        check "$dpi DPI: the client area inside the frame" yes "$(value dpi.client-smaller)"
        check "$dpi DPI: placing does not show the window" no "$(value dpi.visible)"
    done

    echo "-- the program's icon, resource 101"
    fresh
    driver icon
    for size in 16 24 32 48 64; do
        check "icon at $size" "${size}x${size}" "$(value "icon.$size")"
    done

    [ "$failures" -eq 0 ]
}

if [ "${1:-}" == "--under-display" ]; then
    under_display "$2"
    exit
fi

for tool in "$triple-g++" "$triple-windres" wrestool icotool wine wineserver xvfb-run xauth timeout iconv; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing: scripts/install-deps.sh installs what scripts/deps.txt lists." >&2
        exit 1
    fi
done

keep=0
if [ "${1:-}" == "--keep" ]; then keep=1; fi
work="$(mktemp -d "${TMPDIR:-/tmp}/windows-host.XXXXXX")"
cleanup() {
    if [ "$keep" -eq 1 ]; then echo "work folder: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
started=$SECONDS

echo "-- cross-compiling the Win32 layer and its driver"
"$triple-windres" --include-dir="$root/host" -O coff -o "$work/resources.o" "$root/host/tiloma_epos.rc"
"$triple-g++" -std=c++20 -O1 -Wall -Wextra -Werror \
    -D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -DUNICODE -D_UNICODE -municode -mwindows -static \
    -o "$work/win32_driver.exe" \
    "$root/tests/host/wine/win32_driver.cpp" "$root/host/win32_native.cpp" "$work/resources.o" \
    -ldwmapi -lole32 -lshcore -lshell32 -luser32 -ladvapi32 -lgdi32
echo "ok   built in $((SECONDS - started)) s"

echo "-- resources"
exe="$work/win32_driver.exe"
listing="$(wrestool -l "$exe")"
echo "$listing" | sed 's/^/     /'
check "one icon group, 101" "--type=14 --name=101 --language=1033" \
    "$(echo "$listing" | grep -o -- '--type=14 --name=[^ ]* --language=[0-9]*')"
check "one manifest" 1 "$(echo "$listing" | grep -c -- '--type=24 ')"
check "one version block, English (United States)" "--type=16 --name=1 --language=1033" \
    "$(echo "$listing" | grep -o -- '--type=16 --name=[^ ]* --language=[0-9]*')"
manifest="$(wrestool -x --raw --type=24 "$exe")"
check "manifest: the invoker's rights" 1 "$(grep -c 'requestedExecutionLevel level="asInvoker" uiAccess="false"' <<<"$manifest")"
check "manifest: per-monitor DPI awareness v2" 1 "$(grep -c '>PerMonitorV2<' <<<"$manifest")"
check "manifest: Windows 10 and 11" 1 "$(grep -c '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' <<<"$manifest")"
version_hex="$(wrestool -x --raw --type=16 "$exe" | od -An -tx1 -v | tr -d ' \n')"
# VS_FIXEDFILEINFO after its signature: structure version, then file and product version
# (most and least significant halves, little-endian).
check "version: file and product 1.0.0.1" "0000010000000100010000000000010001000000" \
    "$(grep -o 'bd04effe.\{40\}' <<<"$version_hex" | cut -c9-)"
check "version: English (United States), Windows Latin 1" 1 "$(grep -c '0904e404' <<<"$version_hex")"
strings_of_version="$(wrestool -x --raw --type=16 "$exe" | iconv -f UTF-16LE -t UTF-8 | tr -c '[:print:]' '\n' | grep -v '^$')"
for entry in "StringFileInfo=040904e4" "FileDescription=tiloma_epos" "FileVersion=1.0.0+1" \
    "InternalName=tiloma_epos" "OriginalFilename=tiloma_epos.exe" "ProductName=tiloma_epos" \
    "ProductVersion=1.0.0+1"; do
    key="${entry%%=*}"
    check "version: $key" "${entry#*=}" "$(grep -A1 -x "$key" <<<"$strings_of_version" | sed -n 2p)"
done
icons="64x64 48x48 32x32 24x24 16x16"
check "icon file: its sizes, 32 bits each" "$icons" \
    "$(icotool -l "$root/host/tiloma_epos.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\) --bit-depth=32.*/\1x\2/p' | xargs)"
wrestool -x --type=14 --name=101 "$exe" >"$work/group101.ico"
check "icon group 101: the icon file's images" "$icons" \
    "$(icotool -l "$work/group101.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\) --bit-depth=32.*/\1x\2/p' | xargs)"

echo "-- under wine64 (fresh prefix in $work)"
wine_started=$SECONDS
# A screen larger than the largest window checked, so that no window is cut to the screen.
if ! timeout 600 xvfb-run -a -s "-screen 0 2560x1600x24" bash "$root/scripts/check-windows-host.sh" --under-display "$work"; then
    failures=$((failures + 1))
fi
echo "wine part: $((SECONDS - wine_started)) s; whole check: $((SECONDS - started)) s"

if [ "$failures" -ne 0 ]; then
    echo "The Windows host check failed." >&2
    exit 1
fi
echo "The Windows host check passed."
