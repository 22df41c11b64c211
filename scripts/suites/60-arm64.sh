#!/usr/bin/env bash
# CI suite: the arm64 (aarch64) Linux deliverables, cross-built and tested under qemu-user.
#  1. build once: the VST3, the LV2, the standalone program, vesk-render, the Debian package and
#     the test programs that run here (scripts/arm64/build.sh)
#  2. the binaries are aarch64 and the bundles are laid out as hosts look for them
#  3. under qemu: the engine tests (the figures among them), the plug-in tests with the sameness of
#     the fast and the reference maths (at 48 kHz; x86-64 runs all three rates), the frozen
#     renders, the vesk-render tests and the LV2 tests through lilv, all arm64
#  4. the package: its architecture, the amd64 package's very files, lintian without errors or
#     warnings, and the packaged vesk-render runs
# Nothing arm64 is timed: under emulation only what is computed counts.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
source "$VESK_ROOT/scripts/arm64/common.sh"

SUITE_START=$SECONDS
ensure_packages dpkg-dev lintian

log "arm64: building"
VESK_ARM64_WITH_TESTS=1 bash "$VESK_ROOT/scripts/arm64/build.sh"
BUILT_AT=$SECONDS

# The main build (scripts/test.sh's), whose amd64 package 40-packages.sh leaves there.
MAIN_BUILD_DIR="${BUILD_DIR:-${VESK_BUILD_DIR:-$VESK_ROOT/build}}"
BUILD_DIR="$VESK_ARM64_BUILD_DIR" DEB_ARCH=arm64
source "$VESK_ROOT/scripts/package-lib.sh"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

#==================================================================================================
log "arm64: the binaries"
VST3_MODULE="$(arm64_artefact VST3/VESK-DEMO.vst3/Contents/aarch64-linux/VESK-DEMO.so "$BUILD_DIR")"
LV2_BUNDLE="$(arm64_artefact LV2/VESK-DEMO.lv2 "$BUILD_DIR")"
for binary in "$VST3_MODULE" "$LV2_BUNDLE/libVESK-DEMO.so" "$(arm64_artefact Standalone/VESK-DEMO "$BUILD_DIR")" \
              "$BUILD_DIR/tools/vesk-render"; do
    machine="$(readelf -h "$binary" 2>/dev/null | sed -n 's/^ *Machine: *//p')"
    [ "$machine" = AArch64 ] && pass "$(basename "$binary"): AArch64" || fail "$binary is not an AArch64 binary ($machine)"
done
for ttl in manifest.ttl dsp.ttl; do
    [ -s "$LV2_BUNDLE/$ttl" ] && pass "LV2 bundle has $ttl" || fail "the LV2 bundle has no $ttl"
done

#==================================================================================================
log "arm64: the tests under qemu"
# The sameness of the two maths at 44.1 and 96 kHz takes two thirds of the suite's time under
# emulation and tests nothing that differs between the processors: 48 kHz stands for them here.
TEST_HOME="$WORK/home"
mkdir -p "$TEST_HOME"
start=$SECONDS
HOME="$TEST_HOME" ctest --test-dir "$BUILD_DIR" --no-tests=error --output-on-failure -j "$(jobs_count)" --timeout 900 \
    -E 'FastAndReferenceMaths\..*/(44100|96000)Hz' || fail "tests under qemu"
echo "      tests took $((SECONDS - start)) s"

#==================================================================================================
log "arm64: the package"
[ "$(field Architecture)" = arm64 ] && pass "Architecture: arm64" || fail "Architecture is '$(field Architecture)'"
echo "      Depends: $(field Depends)"

# The same files as the amd64 package (40-packages.sh checks that one's list in full), the VST3
# module in its aarch64 folder.
files_of() { dpkg-deb -c "$1" | awk '{sub(/^\.\//, "", $6); print $1, $2, $6}' | LC_ALL=C sort; }
AMD64_DEB="$MAIN_BUILD_DIR/vesk-demo_${VERSION}_amd64.deb"
if [ -f "$AMD64_DEB" ]; then
    files_of "$AMD64_DEB" | sed 's|/x86_64-linux/|/aarch64-linux/|' > "$WORK/expected"
    files_of "$DEB" > "$WORK/actual"
    if diff -u "$WORK/expected" "$WORK/actual" > "$WORK/files.diff"; then
        pass "the amd64 package's $(wc -l < "$WORK/actual") entries, modes and owners"
    else
        fail "file list differs from the amd64 package's (- amd64, + arm64):"; sed 1,2d "$WORK/files.diff" >&2
    fi
else
    echo "      no amd64 package at $AMD64_DEB to compare the file list with (40-packages.sh makes it)"
fi

run_lintian "$WORK/lintian.txt"
if [ "$LINTIAN_STATUS" -eq 0 ] && [ "$ERRORS" -eq 0 ] && [ "$WARNINGS" -eq 0 ]; then
    pass "lintian: no errors, no warnings"
else
    fail "lintian: $ERRORS errors, $WARNINGS warnings (exit status $LINTIAN_STATUS)"
fi

dpkg-deb -x "$DEB" "$WORK/root"
GOT="$("$VESK_QEMU" "$WORK/root/usr/bin/vesk-render" --version 2>&1)" || true
[ "$GOT" = "vesk-render $VERSION" ] && pass "the packaged vesk-render runs: $GOT" ||
    fail "the packaged vesk-render --version printed '$GOT'"

[ "$FAILED" -eq 0 ] || { echo "arm64 suite FAILED" >&2; exit 1; }
log "arm64 suite passed: build $((BUILT_AT - SUITE_START)) s, checks and tests $((SECONDS - BUILT_AT)) s"
