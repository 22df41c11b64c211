#!/usr/bin/env bash
# The test suite: installs what the build and the tests need, builds once (Release, with tests
# and benchmarks), runs every CTest suite under a headless X server, then the extra suites in
# scripts/suites/ (sanitizers, fuzzing, Windows), each reusing what it can.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

ensure_packages "${VESK_BUILD_PACKAGES[@]}" "${VESK_TEST_PACKAGES[@]}"

BUILD_DIR="${VESK_BUILD_DIR:-$VESK_ROOT/build}"
export BUILD_DIR
log "Building (Release, tests and benchmarks) in $BUILD_DIR"
configure_and_build "$BUILD_DIR"

start_xvfb

# The standalone program and JUCE write settings under HOME: keep them out of the user's.
export VESK_TEST_HOME="$(mktemp -d)"
log "Running the test suite"
HOME="$VESK_TEST_HOME" ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(jobs_count)" --timeout 600

for suite in "$VESK_ROOT"/scripts/suites/*.sh; do
    [ -e "$suite" ] || continue
    log "Suite $(basename "$suite")"
    bash "$suite"
done

log "All suites passed"
