#!/usr/bin/env bash
# Cross-builds the arm64 (aarch64) Linux deliverables with Debian's cross toolchain, Release, and
# packs them as the Debian package:
#   build-arm64/VESK_artefacts/Release/VST3/VESK-DEMO.vst3   (module: Contents/aarch64-linux/VESK-DEMO.so)
#   build-arm64/VESK_artefacts/Release/LV2/VESK-DEMO.lv2
#   build-arm64/VESK_artefacts/Release/Standalone/VESK-DEMO
#   build-arm64/tools/vesk-render
#   build-arm64/vesk-demo_<version>_arm64.deb
#   VESK_ARM64_BUILD_DIR     build folder (default: build-arm64 in the repository)
#   VESK_ARM64_WITH_TESTS=1  also build the test programs that the arm64 suite runs under qemu
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
source "$VESK_ROOT/scripts/arm64/common.sh"

WITH_TESTS="${VESK_ARM64_WITH_TESTS:-0}"
LIBRARIES=("${VESK_ARM64_LIBRARIES[@]}")
[ "$WITH_TESTS" = 1 ] && LIBRARIES+=("${VESK_ARM64_TEST_LIBRARIES[@]}")
# dpkg-shlibdeps (CPack's dependency finder) reads the arm64 binaries with the cross binutils.
ensure_arm64_packages "${LIBRARIES[@]}"
ensure_packages dpkg-dev

BUILD_DIR="$VESK_ARM64_BUILD_DIR"
TESTS=(-DVESK_BUILD_TESTS=OFF)
# Only the test areas that run on arm64: the engine, plug-in and sound tests always come with
# the tests; of the others the render and LV2 tests.
[ "$WITH_TESTS" = 1 ] && TESTS=(-DVESK_BUILD_TESTS=ON "-DVESK_TEST_AREAS=render;lv2")

log "Configuring and building for arm64 in $BUILD_DIR"
configure_and_build "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$VESK_ARM64_TOOLCHAIN" \
    "${TESTS[@]}" -DVESK_BUILD_BENCHMARKS="${VESK_ARM64_BENCHMARKS:-OFF}"

log "Packing the arm64 Debian package"
VERSION="$(required_project_version)"
DEB="$BUILD_DIR/vesk-demo_${VERSION}_arm64.deb"
pack_deb "$BUILD_DIR" "$DEB" "$BUILD_DIR/cpack.log"

echo
echo "VST3:       $(arm64_artefact VST3/VESK-DEMO.vst3 "$BUILD_DIR")"
echo "LV2:        $(arm64_artefact LV2/VESK-DEMO.lv2 "$BUILD_DIR")"
echo "Standalone: $(arm64_artefact Standalone/VESK-DEMO "$BUILD_DIR")"
echo "vesk-render: $BUILD_DIR/tools/vesk-render"
echo "Package:    $DEB"
