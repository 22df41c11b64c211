#!/usr/bin/env bash
# Builds the Windows x64 deliverables on Linux with MinGW-w64, Release without debug info:
#   build-win/VESK_artefacts/Release/VST3/VESK-DEMO.vst3/Contents/x86_64-win/VESK-DEMO.vst3
#   build-win/VESK_artefacts/Release/Standalone/VESK-DEMO.exe
#   VESK_WIN_BUILD_DIR   build folder (default: build-win in the repository)
#   VESK_WIN_WITH_HOST=1 also build the small VST3 test host (build-win/host) of the Wine checks
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
source "$VESK_ROOT/scripts/windows/common.sh"

ensure_packages "${VESK_WIN_BUILD_PACKAGES[@]}"

PREFIX="$(bash "$VESK_ROOT/scripts/windows/build-libs.sh")"
TOOLCHAIN="$VESK_ROOT/cmake/mingw-w64-x86_64.cmake"
BUILD_DIR="$VESK_WIN_BUILD_DIR"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Paths inside the checkout count relative to it, so another clone (CI's) hits the same cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$VESK_ROOT}"
LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

log "Configuring the Windows build in $BUILD_DIR"
cmake -S "$VESK_ROOT" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DVESK_MINGW_PREFIX="$PREFIX" "${LAUNCHER[@]}" \
    -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCHMARKS=OFF >/dev/null

# The test host is its own project: it compiles JUCE's modules once more, and the largest of them
# (juce_gui_basics, one translation unit) sets the pace of both builds. Run the two side by side.
HOST_PID=""
HOST_LOG="$BUILD_DIR/host-build.log"
if [ "${VESK_WIN_WITH_HOST:-0}" = 1 ]; then
    ensure_packages googletest
    log "Building the VST3 test host (log: $HOST_LOG)"
    mkdir -p "$BUILD_DIR"
    (cmake -S "$VESK_ROOT/tests/windows-host" -B "$BUILD_DIR/host" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
         -DCMAKE_BUILD_TYPE=Release -DVESK_MINGW_PREFIX="$PREFIX" "${LAUNCHER[@]}" \
         -DVESK_VST3_BUNDLE="$(win_vst3_bundle "$BUILD_DIR")" \
         -DVESK_STANDALONE_EXE="$(win_standalone_exe "$BUILD_DIR")" &&
     cmake --build "$BUILD_DIR/host" -j "$(jobs_count)") > "$HOST_LOG" 2>&1 &
    HOST_PID=$!
fi

log "Building VESK-DEMO.vst3 and VESK-DEMO.exe"
# Only the two deliverables: the Linux command-line tools are not shipped for Windows.
if ! cmake --build "$BUILD_DIR" -j "$(jobs_count)" --target VESK_VST3 VESK_Standalone; then
    [ -n "$HOST_PID" ] && wait "$HOST_PID" || true
    exit 1
fi

if [ -n "$HOST_PID" ]; then
    if ! wait "$HOST_PID"; then
        echo "The test host did not build:" >&2
        grep -E 'error|Error' "$HOST_LOG" | head -n 40 >&2 || tail -n 40 "$HOST_LOG" >&2
        exit 1
    fi
    log "Test host built"
fi

bash "$VESK_ROOT/scripts/windows/installer.sh" "$BUILD_DIR"

echo
echo "VST3:       $(win_vst3_bundle "$BUILD_DIR")"
echo "Standalone: $(win_standalone_exe "$BUILD_DIR")"
