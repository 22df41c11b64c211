#!/usr/bin/env bash
# The main job: installs what the build needs, builds the Release plug-ins, the standalone program
# and vesk-render, installs the VST3 into ~/.vst3 and the LV2 into ~/.lv2, and renders a demo.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

ensure_packages "${VESK_BUILD_PACKAGES[@]}"

BUILD_DIR="${VESK_BUILD_DIR:-$VESK_ROOT/build}"
log "Building (Release) in $BUILD_DIR"
configure_and_build "$BUILD_DIR" -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCHMARKS=OFF

ARTEFACTS="$BUILD_DIR/VESK_artefacts/Release"
log "Installing the plug-ins"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/VESK-DEMO.vst3" "$HOME/.lv2/VESK-DEMO.lv2"
cp -R "$ARTEFACTS/VST3/VESK-DEMO.vst3" "$HOME/.vst3/"
cp -R "$ARTEFACTS/LV2/VESK-DEMO.lv2" "$HOME/.lv2/"

if [ -x "$BUILD_DIR/tools/vesk-render" ]; then
    DEMO_DIR="$BUILD_DIR/demo"
    log "Rendering the demo through all sixteen factory programs"
    "$BUILD_DIR/tools/vesk-render" --demo "$DEMO_DIR"
fi

echo
echo "VST3:        $HOME/.vst3/VESK-DEMO.vst3"
echo "LV2:         $HOME/.lv2/VESK-DEMO.lv2"
echo "Standalone:  $ARTEFACTS/Standalone/VESK-DEMO"
[ -x "$BUILD_DIR/tools/vesk-render" ] && echo "vesk-render: $BUILD_DIR/tools/vesk-render" && echo "Demo files:  $DEMO_DIR"
exit 0
