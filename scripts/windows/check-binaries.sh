#!/usr/bin/env bash
# Checks the built Windows deliverables without running them: the VST3 bundle layout, the
# module's exports, that both binaries import only Windows system DLLs (no MinGW runtime DLLs to
# ship), that they carry no debug information, and their version strings.
#   check-binaries.sh [build folder]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
source "$VESK_ROOT/scripts/windows/common.sh"

BUILD_DIR="${1:-$VESK_WIN_BUILD_DIR}"
BUNDLE="$(win_vst3_bundle "$BUILD_DIR")"
DLL="$BUNDLE/Contents/x86_64-win/VESK-DEMO.vst3"
EXE="$(win_standalone_exe "$BUILD_DIR")"
OBJDUMP=x86_64-w64-mingw32-objdump
FAILED=0

fail() { echo "FAIL: $*" >&2; FAILED=1; }
pass() { echo "ok:   $*"; }

# Bundle layout: one module, in the x64 folder of the VST3 bundle.
[ -f "$DLL" ] && pass "bundle holds Contents/x86_64-win/VESK-DEMO.vst3" || fail "no $DLL"
[ -f "$EXE" ] && pass "standalone VESK-DEMO.exe exists" || fail "no $EXE"
[ "$FAILED" -eq 0 ] || exit 1
OTHERS="$(cd "$BUNDLE" && find . -type f ! -path ./Contents/x86_64-win/VESK-DEMO.vst3 | sort)"
[ -z "$OTHERS" ] && pass "no other files in the bundle" || fail "unexpected files in the bundle: $OTHERS"

# The module exports the framework's three entry points and nothing else.
EXPORTS="$($OBJDUMP -p "$DLL" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
           awk '/^\t\[/ {print $NF}' | sort | tr '\n' ' ')"
[ "$EXPORTS" = "ExitDll GetPluginFactory InitDll " ] && pass "exports: $EXPORTS" || fail "exports are '$EXPORTS'"

# Every imported DLL must be part of Windows itself: Wine's system32 holds its own copies of
# exactly those. The MinGW runtime DLLs must not appear (they are linked in statically).
SYSTEM32="$WINEPREFIX/drive_c/windows/system32"
for bin in "$DLL" "$EXE"; do
    name="$(basename "$bin")"
    imports="$($OBJDUMP -p "$bin" | awk '/DLL Name:/ {print $3}' | sort -f -u)"
    [ -n "$imports" ] || { fail "$name: no imports found"; continue; }
    bad=""
    for dll in $imports; do
        case "${dll,,}" in
            libstdc++*|libgcc*|libwinpthread*|zlib*|libz*|libpng*|libjpeg*) bad+=" $dll" ;;
            *) if [ -d "$SYSTEM32" ] && [ -z "$(find "$SYSTEM32" -maxdepth 1 -iname "$dll" -print -quit)" ]; then
                   bad+=" $dll"
               fi ;;
        esac
    done
    [ -z "$bad" ] && pass "$name imports only system DLLs: $(echo $imports | tr ' ' ',')" ||
        fail "$name imports non-system DLLs:$bad"

    # Release without debug information or symbol tables.
    if $OBJDUMP -h "$bin" | grep -q '\.debug_'; then fail "$name carries debug sections"; else pass "$name has no debug sections"; fi

    # The version block, as the resource compiler stored it (UTF-16 strings).
    strings16="$(x86_64-w64-mingw32-strings -el "$bin")"
    for pair in "CompanyName=quorvex" "FileDescription=VESK-DEMO" "ProductName=VESK-DEMO" \
                "FileVersion=$(project_version)" "ProductVersion=$(project_version)"; do
        key="${pair%%=*}" value="${pair#*=}"
        if grep -A1 -x "$key" <<< "$strings16" | tail -n1 | grep -qx "$value"; then
            pass "$name $key \"$value\""
        else
            fail "$name has no version string $key \"$value\""
        fi
    done
    echo "      $name: $(stat -c %s "$bin") bytes"
done

exit "$FAILED"
