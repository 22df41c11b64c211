#!/usr/bin/env bash
# Runs the Windows installer silently under Wine, as an administrator would, and checks what it
# leaves: the files in Program Files\VESK-DEMO and Common Files\VST3, the Start-menu entry and
# the entry in the list of installed programs. Then the installed copies are put through the
# same checks as the built ones (vesk-render, the VST3 host's checks, the standalone program),
# and the uninstaller runs silently and must leave nothing of it behind.
#   check-installer.sh [build folder]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
source "$VESK_ROOT/scripts/windows/common.sh"

BUILD_DIR="${1:-$VESK_WIN_BUILD_DIR}"
VERSION="$(project_version)"
SETUP="$BUILD_DIR/VESK-DEMO-${VERSION}-win64-setup.exe"
BUILT_BUNDLE="$(win_vst3_bundle "$BUILD_DIR")"
HOST_EXE="$(find "$BUILD_DIR/host" -name vesk_win_host_tests.exe -type f 2>/dev/null | head -n1)" || true
# Generous bound for a loaded machine; the wait ends as soon as the uninstaller is done.
UNINSTALL_TIMEOUT=120

[ -f "$SETUP" ] || { echo "No installer at $SETUP (scripts/windows/installer.sh makes it)" >&2; exit 1; }
[ -n "$HOST_EXE" ] || { echo "No VST3 test host in $BUILD_DIR/host (VESK_WIN_WITH_HOST=1 build.sh)" >&2; exit 1; }

start_xvfb
wine_prefix_ready

# The places, as Windows names them and as they lie in the prefix.
DRIVE_C="$WINEPREFIX/drive_c"
WIN_INSTDIR='C:\Program Files\VESK-DEMO'
WIN_VST3_DLL='C:\Program Files\Common Files\VST3\VESK-DEMO.vst3\Contents\x86_64-win\VESK-DEMO.vst3'
INSTDIR="$DRIVE_C/Program Files/VESK-DEMO"
VST3_DIR="$DRIVE_C/Program Files/Common Files/VST3"
BUNDLE="$VST3_DIR/VESK-DEMO.vst3"
SHORTCUT="$DRIVE_C/ProgramData/Microsoft/Windows/Start Menu/Programs/VESK-DEMO.lnk"
UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VESK-DEMO'
# Where a per-machine installation may write; the same before installing and after uninstalling.
WATCHED=("Program Files" "Program Files (x86)" "ProgramData")

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"; kill ${VESK_XVFB_PID:-} 2>/dev/null || true' EXIT
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }
pass() { echo "ok:   $*"; }
wine() { "$VESK_WINE" "$@"; }
registry_value() { wine reg query "$UNINSTALL_KEY" /v "$1" 2>/dev/null | tr -d '\r' | awk -v k="$1" '$1 == k {$1 = ""; $2 = ""; sub(/^ +/, ""); print}'; }
snapshot() { (cd "$DRIVE_C" && find "${WATCHED[@]}" 2>/dev/null | LC_ALL=C sort) > "$1"; }

# A run that stopped half-way leaves an installation: take it away first, so that this run starts
# from a prefix without VESK-DEMO.
if [ -e "$INSTDIR" ] || [ -e "$BUNDLE" ] || [ -e "$SHORTCUT" ]; then
    log "Removing an earlier installation from $WINEPREFIX"
    rm -rf "$INSTDIR" "$BUNDLE" "$SHORTCUT"
    rmdir "$VST3_DIR" 2>/dev/null || true
    wine reg delete "$UNINSTALL_KEY" /f >/dev/null 2>&1 || true
fi
snapshot "$WORK/before"

#==================================================================================================
log "Installer: $(basename "$SETUP") /S"
STATUS=0
wine "$SETUP" /S || STATUS=$?
[ "$STATUS" -eq 0 ] && pass "the installer exited with 0" || fail "the installer exited with $STATUS"

# Exactly these files, and the installed bundle is the built one byte for byte.
( cd "$INSTDIR" 2>/dev/null && find . -type f | LC_ALL=C sort ) > "$WORK/programs" || true
printf '%s\n' ./LICENSE.txt ./Uninstall.exe ./VESK-DEMO.exe ./vesk-render.exe > "$WORK/programs.expected"
if diff -u "$WORK/programs.expected" "$WORK/programs" > "$WORK/programs.diff"; then
    pass "Program Files\\VESK-DEMO: $(tr '\n' ' ' < "$WORK/programs")"
else
    fail "Program Files\\VESK-DEMO differs (- expected, + installed):"; sed 1,2d "$WORK/programs.diff" >&2
fi
if diff -r "$BUILT_BUNDLE" "$BUNDLE" > /dev/null 2>&1; then
    pass "Common Files\\VST3\\VESK-DEMO.vst3 is the built bundle"
else
    fail "Common Files\\VST3\\VESK-DEMO.vst3 is missing or differs from the built bundle"
fi
cmp -s "$(win_standalone_exe "$BUILD_DIR")" "$INSTDIR/VESK-DEMO.exe" &&
cmp -s "$BUILD_DIR/tools/vesk-render.exe" "$INSTDIR/vesk-render.exe" &&
    pass "VESK-DEMO.exe and vesk-render.exe are the built ones" || fail "the installed programs differ from the built ones"
[ -f "$SHORTCUT" ] && pass "Start-menu entry VESK-DEMO" || fail "no Start-menu entry at $SHORTCUT"
# The shortcut is a binary .lnk; the target path is stored in it as text.
LINK_TEXT="$( [ -f "$SHORTCUT" ] && strings -a "$SHORTCUT" || true)"
if grep -qixF "$WIN_INSTDIR\\VESK-DEMO.exe" <<< "$LINK_TEXT"; then
    pass "the Start-menu entry starts $WIN_INSTDIR\\VESK-DEMO.exe"
else
    fail "the Start-menu entry does not point at $WIN_INSTDIR\\VESK-DEMO.exe"
fi
for pair in "DisplayName=VESK-DEMO" "DisplayVersion=$VERSION" "Publisher=quorvex" \
            "InstallLocation=$WIN_INSTDIR" "UninstallString=\"$WIN_INSTDIR\\Uninstall.exe\""; do
    key="${pair%%=*}" want="${pair#*=}"
    got="$(registry_value "$key")"
    [ "$got" = "$want" ] && pass "installed programs: $key $got" || fail "installed programs: $key is '$got', not '$want'"
done

#==================================================================================================
log "Installer: the installed copies"
RENDER_OUT="$(wine "$INSTDIR/vesk-render.exe" --version 2>&1 | tr -d '\r')" || true
[ "$RENDER_OUT" = "vesk-render $VERSION" ] && pass "vesk-render.exe --version: $RENDER_OUT" ||
    fail "vesk-render.exe --version printed '$RENDER_OUT', not 'vesk-render $VERSION'"
if wine "$INSTDIR/vesk-render.exe" --demo "Z:$WORK/demo" > "$WORK/demo.log" 2>&1; then
    COUNT="$(find "$WORK/demo" -name '*.wav' -size +1k | wc -l)"
    [ "$COUNT" -eq 17 ] && pass "vesk-render.exe --demo wrote the dry signal and 16 programs" ||
        fail "vesk-render.exe --demo wrote $COUNT files, not 17"
else
    fail "vesk-render.exe --demo failed: $(tail -n 5 "$WORK/demo.log")"
fi

# The host's GoogleTest checks, on the module where hosts find it and on the installed program's
# version block.
if wine "$HOST_EXE" "--vst3=$WIN_VST3_DLL" "--exe=$WIN_INSTDIR\\VESK-DEMO.exe" > "$WORK/host.log" 2>&1; then
    pass "VST3 host checks on the installed module: $(grep -a -o '\[  PASSED  \] .*' "$WORK/host.log" | tr -d '\r')"
else
    tr -d '\r' < "$WORK/host.log" | tail -n 60 >&2
    fail "VST3 host checks on the installed module"
fi

if bash "$VESK_ROOT/scripts/windows/check-standalone.sh" "$INSTDIR/VESK-DEMO.exe" > "$WORK/standalone.log" 2>&1; then
    pass "the installed VESK-DEMO.exe: $(tail -n 1 "$WORK/standalone.log" | sed 's/\x1b\[[0-9;]*m//g; s/^==> //')"
else
    cat "$WORK/standalone.log" >&2
    fail "the installed VESK-DEMO.exe failed the standalone check"
fi

#==================================================================================================
log "Installer: uninstalling silently"
STATUS=0
wine "$INSTDIR/Uninstall.exe" /S || STATUS=$?
[ "$STATUS" -eq 0 ] && pass "the uninstaller exited with 0" || fail "the uninstaller exited with $STATUS"
# The uninstaller runs from a copy of itself in TEMP, so that it can delete its own file: the
# call above returns before the work is done. Its last step is the registry entry.
for _ in $(seq 1 $((UNINSTALL_TIMEOUT * 2))); do
    [ -z "$(registry_value DisplayName)" ] && break
    sleep 0.5
done

[ ! -e "$INSTDIR" ] && pass "Program Files\\VESK-DEMO is gone" || fail "Program Files\\VESK-DEMO is left: $(ls -A "$INSTDIR" | tr '\n' ' ')"
[ ! -e "$BUNDLE" ] && pass "Common Files\\VST3\\VESK-DEMO.vst3 is gone" || fail "the VST3 bundle is left"
[ ! -e "$SHORTCUT" ] && pass "the Start-menu entry is gone" || fail "the Start-menu entry is left"
[ -z "$(registry_value DisplayName)" ] && pass "the installed-programs entry is gone" || fail "the installed-programs entry is left"
snapshot "$WORK/after"
if diff -u "$WORK/before" "$WORK/after" > "$WORK/left.diff"; then
    pass "Program Files, Program Files (x86) and ProgramData are as before the installation"
else
    fail "the uninstaller left these (+) or took these (-):"; sed 1,2d "$WORK/left.diff" >&2
fi

[ "$FAILED" -eq 0 ] || { echo "Installer check FAILED" >&2; exit 1; }
log "Installer OK: installed, checked and uninstalled $(basename "$SETUP")"
