#!/usr/bin/env bash
# Sanitizer suite: the whole test suite once under AddressSanitizer + UndefinedBehaviorSanitizer,
# and the concurrency test under ThreadSanitizer, each in its own build folder at -O1.
#
# Not run under ASan: vesk_realtime_tests (it replaces malloc and operator new itself, as ASan
# does; the build leaves it out) and vesk_host_tests (it compiles JUCE's hosting modules and the
# VST3 a second time, which would double this suite's build time; the plug-in code it drives is
# the same that every other suite runs under ASan).
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

ASAN_DIR="${VESK_ASAN_BUILD_DIR:-$VESK_ROOT/build-asan}"
TSAN_DIR="${VESK_TSAN_BUILD_DIR:-$VESK_ROOT/build-tsan}"
SUPPRESSIONS="$VESK_ROOT/tests/reliability/sanitizers"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
start_xvfb
TEST_HOME="${VESK_TEST_HOME:-$(mktemp -d)}"

elapsed() { echo $(( $(date +%s) - $1 )); }

configure_sanitized() {
    local dir="$1" sanitizers="$2"
    cmake -S "$VESK_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG $VESK_DEBUG_PREFIX_MAP" \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG $VESK_DEBUG_PREFIX_MAP" \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        -DVESK_SANITIZE="$sanitizers" -DVESK_BUILD_BENCHMARKS=OFF >/dev/null
}

# Sanitizer reports make the run fail; the framework's own third-party libraries (fontconfig,
# X11) keep caches alive until exit, which the leak checker is told about.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$SUPPRESSIONS/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$SUPPRESSIONS/ubsan.supp"

# VESK_SANITIZERS selects the parts, e.g. "tsan" alone while working on the concurrency test.
PARTS="${VESK_SANITIZERS:-asan tsan}"

#==================================================================================================
if [[ " $PARTS " == *" asan "* ]]; then
start=$(date +%s)
log "ASan+UBSan: configuring and building the test targets in $ASAN_DIR"
configure_sanitized "$ASAN_DIR" "address,undefined"
mapfile -t asan_targets < <(cmake --build "$ASAN_DIR" --target help | sed -n 's/^\.\.\. \(vesk_[a-z0-9_]*_tests\)$/\1/p' \
                            | grep -v -x -e vesk_host_tests -e vesk_realtime_tests | sort -u)
[ ${#asan_targets[@]} -gt 0 ] || { echo "no test targets found in $ASAN_DIR" >&2; exit 1; }
# The standalone program is run by a test of its own; it runs under ASan too.
asan_targets+=(VESK_Standalone)
log "ASan+UBSan targets: ${asan_targets[*]}"
cmake --build "$ASAN_DIR" -j "$(jobs_count)" --target "${asan_targets[@]}"
log "ASan+UBSan build: $(elapsed "$start") s"

start=$(date +%s)
log "ASan+UBSan: running the test suite"
# Tests of targets that this folder does not build show up as *_NOT_BUILT.
HOME="$TEST_HOME" ctest --test-dir "$ASAN_DIR" --no-tests=error --output-on-failure -j "$(jobs_count)" --timeout 900 -E '_NOT_BUILT'
log "ASan+UBSan tests: $(elapsed "$start") s"
fi

#==================================================================================================
if [[ " $PARTS " == *" tsan "* ]]; then
start=$(date +%s)
log "TSan: configuring and building vesk_concurrency_tests in $TSAN_DIR"
configure_sanitized "$TSAN_DIR" "thread"
cmake --build "$TSAN_DIR" -j "$(jobs_count)" --target vesk_concurrency_tests
log "TSan build: $(elapsed "$start") s"

start=$(date +%s)
log "TSan: running the concurrency test"
# Any report fails the run (exit code 66), whether or not the test itself passed.
TSAN_OPTIONS="halt_on_error=0:exitcode=66:second_deadlock_stack=1:history_size=4:suppressions=$SUPPRESSIONS/tsan.supp" \
    HOME="$TEST_HOME" "$TSAN_DIR/tests/reliability/vesk_concurrency_tests"
log "TSan run: $(elapsed "$start") s"
fi
