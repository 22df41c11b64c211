#!/usr/bin/env bash
# The main job: installs what the build needs, builds the Release plug-ins, the standalone program
# and vesk-render, installs the VST3, the LV2 and vesk-render into your home folders as a step of
# its own, and renders a demo through every factory program.
#
#   bash scripts/build.sh               all of that
#   bash scripts/build.sh --no-install  the same without the home folders (for the Debian package)
#   bash scripts/build.sh --uninstall   removes the home folders' copies, and does nothing else
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

usage() {
    sed -n 's/^#   //p' "${BASH_SOURCE[0]}"
}

INSTALL=1
case "${1:-}" in
    "") ;;
    --no-install) INSTALL=0 ;;
    --uninstall) exec bash "$VESK_ROOT/scripts/home-install.sh" uninstall ;;
    -h|--help) usage; exit 0 ;;
    *) echo "unknown option: $1" >&2; usage >&2; exit 2 ;;
esac

ensure_packages "${VESK_BUILD_PACKAGES[@]}"

BUILD_DIR="${VESK_BUILD_DIR:-$VESK_ROOT/build}"
log "Building (Release) in $BUILD_DIR"
configure_and_build "$BUILD_DIR" -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCHMARKS=OFF

ARTEFACTS="$BUILD_DIR/VESK_artefacts/Release"
DEMO_DIR="$BUILD_DIR/demo"
log "Rendering the demo through all sixteen factory programs"
"$BUILD_DIR/tools/vesk-render" --demo "$DEMO_DIR"

echo
echo "Built in $BUILD_DIR:"
echo "VST3:        $ARTEFACTS/VST3/VESK-DEMO.vst3"
echo "LV2:         $ARTEFACTS/LV2/VESK-DEMO.lv2"
echo "Standalone:  $ARTEFACTS/Standalone/VESK-DEMO"
echo "vesk-render: $BUILD_DIR/tools/vesk-render"
echo "Demo files:  $DEMO_DIR"
echo

# Last, so that where everything went (and how to call vesk-render) is what the run ends with.
if [ "$INSTALL" -eq 1 ]; then
    bash "$VESK_ROOT/scripts/home-install.sh" install "$BUILD_DIR"
else
    log "Not installing into your home folders (--no-install)"
fi
