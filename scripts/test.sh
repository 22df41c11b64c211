#!/usr/bin/env bash
# The test suite: installs what the build and the tests need, builds once (Release, with tests
# and benchmarks), runs every CTest suite under a headless X server, then the extra suites in
# scripts/suites/ (sanitizers, fuzzing, Windows), each reusing what it can.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

ensure_packages "${VESK_BUILD_PACKAGES[@]}" "${VESK_TEST_PACKAGES[@]}"

# Wall-clock seconds of each phase, printed at the end (and as far as it got on a failure).
PHASES=()
RUN_START=$SECONDS
phase_done() { PHASES+=("$(printf '%-22s %5d s' "$1" $((SECONDS - $2)))"); }
print_phases() {
    [ ${#PHASES[@]} -gt 0 ] || return 0
    log "Phase times ($(jobs_count) cores)"
    printf '  %s\n' "${PHASES[@]}" "$(printf '%-22s %5d s' total $((SECONDS - RUN_START)))" >&2
}
trap print_phases EXIT

BUILD_DIR="${VESK_BUILD_DIR:-$VESK_ROOT/build}"
export BUILD_DIR
log "Building (Release, tests and benchmarks) in $BUILD_DIR"
start=$SECONDS
# The main job's build turns tests and benchmarks off in the same tree, and CMake keeps that:
# turn them on here, or a tree built by scripts/build.sh first would run no test at all.
configure_and_build "$BUILD_DIR" -DVESK_BUILD_TESTS=ON -DVESK_BUILD_BENCHMARKS=ON
phase_done "Release build" "$start"

start_xvfb
# start_xvfb's own trap ends the X server; keep the phase summary too.
trap 'print_phases; kill ${VESK_XVFB_PID:-} 2>/dev/null || true' EXIT

# The standalone program and JUCE write settings under HOME: keep them out of the user's.
export VESK_TEST_HOME="$(mktemp -d)"
log "Running the test suite"
start=$SECONDS
HOME="$VESK_TEST_HOME" ctest --test-dir "$BUILD_DIR" --no-tests=error --output-on-failure -j "$(jobs_count)" --timeout 600
phase_done "Release tests" "$start"

for suite in "$VESK_ROOT"/scripts/suites/*.sh; do
    [ -e "$suite" ] || continue
    log "Suite $(basename "$suite")"
    start=$SECONDS
    bash "$suite"
    phase_done "$(basename "$suite" .sh)" "$start"
done

log "All suites passed"
