#!/usr/bin/env bash
# Builds the Windows installer from the cross-built deliverables (scripts/windows/build.sh runs
# it after the build):
#   build-win/VESK-DEMO-<version>-win64-setup.exe
# It adds vesk-render.exe to the build (the same sources as on Linux, on the library the two
# deliverables already built) and packs it with the VST3 bundle and VESK-DEMO.exe by NSIS.
#   installer.sh [build folder]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
source "$VESK_ROOT/scripts/windows/common.sh"

ensure_packages nsis

BUILD_DIR="${1:-$VESK_WIN_BUILD_DIR}"
VERSION="$(required_project_version)"
BUNDLE="$(win_vst3_bundle "$BUILD_DIR")"
EXE="$(win_standalone_exe "$BUILD_DIR")"
RENDER="$BUILD_DIR/tools/vesk-render.exe"
SETUP="$BUILD_DIR/VESK-DEMO-${VERSION}-win64-setup.exe"

[ -d "$BUNDLE" ] && [ -f "$EXE" ] || { echo "build the VST3 and the standalone first ($BUILD_DIR)" >&2; exit 1; }

log "Building vesk-render.exe"
cmake --build "$BUILD_DIR" -j "$(jobs_count)" --target vesk-render

log "Packing $(basename "$SETUP")"
rm -f "$SETUP"
makensis -V2 -NOCD \
    "-DVERSION=$VERSION" \
    "-DOUTFILE=$SETUP" \
    "-DVST3_BUNDLE=$BUNDLE" \
    "-DSTANDALONE=$EXE" \
    "-DRENDER=$RENDER" \
    "-DLICENSE=$VESK_ROOT/LICENSE" \
    "-DICON=$VESK_ROOT/packaging/icons/vesk-demo.ico" \
    "$VESK_ROOT/packaging/windows/VESK-DEMO.nsi"
[ -f "$SETUP" ] || { echo "makensis wrote no $SETUP" >&2; exit 1; }
echo "Installer:  $SETUP ($(stat -c %s "$SETUP") bytes)"
