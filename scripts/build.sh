#!/usr/bin/env bash
# The main job: installs what the build needs, builds the Release plug-ins, the standalone program
# and vesk-render, installs the VST3 into ~/.vst3, the LV2 into ~/.lv2 and vesk-render into
# ~/.local/bin, and renders a demo through every factory program.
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

# vesk-render goes beside the plug-ins, into the user's own bin folder.
mkdir -p "$HOME/.local/bin"
install -m 755 "$BUILD_DIR/tools/vesk-render" "$HOME/.local/bin/vesk-render"

DEMO_DIR="$BUILD_DIR/demo"
log "Rendering the demo through all sixteen factory programs"
"$HOME/.local/bin/vesk-render" --demo "$DEMO_DIR"

echo
echo "VST3:        $HOME/.vst3/VESK-DEMO.vst3"
echo "LV2:         $HOME/.lv2/VESK-DEMO.lv2"
echo "Standalone:  $ARTEFACTS/Standalone/VESK-DEMO"
echo "vesk-render: $HOME/.local/bin/vesk-render"
echo "Demo files:  $DEMO_DIR"
