#!/usr/bin/env bash
# CI suite: the Windows x64 deliverables, cross-built with MinGW-w64 and run under Wine.
#  1. build static libpng/libjpeg (cached), VESK-DEMO.vst3, VESK-DEMO.exe and the test host
#  2. check the binaries (bundle layout, exports, imports, no debug info, version strings)
#  3. under Wine: the host's GoogleTest checks of the VST3 module, then the standalone program
# Fails on the first failure. Artefacts: build-win/artefacts (screenshot, settings, test XML).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
source "$VESK_ROOT/scripts/windows/common.sh"

SUITE_START=$SECONDS
ensure_packages "${VESK_WIN_BUILD_PACKAGES[@]}" "${VESK_WIN_RUN_PACKAGES[@]}" dpkg-dev xz-utils

log "Windows: building"
VESK_WIN_WITH_HOST=1 bash "$VESK_ROOT/scripts/windows/build.sh"
BUILT_AT=$SECONDS

start_xvfb
log "Windows: Wine prefix $WINEPREFIX"
wine_prefix_ready
# Whatever happens below, end this prefix's Wine processes (they belong to this suite alone).
trap '"$VESK_WINESERVER" -k 2>/dev/null || true; kill ${VESK_XVFB_PID:-} 2>/dev/null || true' EXIT

log "Windows: checking the binaries"
bash "$VESK_ROOT/scripts/windows/check-binaries.sh" "$VESK_WIN_BUILD_DIR"

log "Windows: hosting the VST3 module under Wine"
mkdir -p "$VESK_WIN_BUILD_DIR/artefacts"
ctest --test-dir "$VESK_WIN_BUILD_DIR/host" --no-tests=error --output-on-failure --timeout 300
cp "$VESK_WIN_BUILD_DIR/host/vesk_win_host_tests.xml" "$VESK_WIN_BUILD_DIR/artefacts/" 2>/dev/null || true

log "Windows: running the standalone program under Wine"
bash "$VESK_ROOT/scripts/windows/check-standalone.sh"
bash "$VESK_ROOT/scripts/windows/check-installer.sh" "$VESK_WIN_BUILD_DIR"

"$VESK_WINESERVER" -w 2>/dev/null || true
log "Windows suite passed: build $((BUILT_AT - SUITE_START)) s, Wine checks $((SECONDS - BUILT_AT)) s"
