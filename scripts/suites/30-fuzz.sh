#!/usr/bin/env bash
# Fuzz suite: the host-state restore and preset-file loading under libFuzzer (clang, with
# AddressSanitizer, UndefinedBehaviorSanitizer and the leak checker), about a minute each, both
# at once. Seeds: fuzz/corpus and the saved-work fixtures in tests/fixtures. Any crash, hang,
# leak or failed check fails the suite; the input that caused it is kept in fuzz-artifacts/.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

FUZZ_DIR="${VESK_FUZZ_BUILD_DIR:-$VESK_ROOT/build-fuzz}"
FUZZ_SECONDS="${VESK_FUZZ_SECONDS:-60}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"

start=$(date +%s)
log "Fuzz: configuring and building the fuzz targets in $FUZZ_DIR (clang)"
# clang's warnings differ from the project's GCC gate; they do not stop the fuzzing.
cmake -S "$VESK_ROOT" -B "$FUZZ_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG $VESK_DEBUG_PREFIX_MAP" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG $VESK_DEBUG_PREFIX_MAP" \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DVESK_SANITIZE=address,undefined,fuzzer-no-link -DVESK_BUILD_FUZZERS=ON -DVESK_WERROR=OFF \
    -DVESK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$FUZZ_DIR" -j "$(jobs_count)" --target vesk_fuzz_host_state vesk_fuzz_preset_file
log "Fuzz build: $(( $(date +%s) - start )) s"

SUPPRESSIONS="$VESK_ROOT/tests/reliability/sanitizers"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$SUPPRESSIONS/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:suppressions=$SUPPRESSIONS/ubsan.supp"

ARTIFACTS="$FUZZ_DIR/fuzz-artifacts"
rm -rf "$ARTIFACTS"
mkdir -p "$ARTIFACTS"

# run_fuzzer TARGET SEED_DIR...: new inputs go to a scratch corpus; the seeds are only read.
run_fuzzer() {
    local target="$1"; shift
    local scratch="$FUZZ_DIR/corpus-$target"
    rm -rf "$scratch"
    mkdir -p "$scratch" "$ARTIFACTS/$target"
    HOME="$(mktemp -d)" "$FUZZ_DIR/fuzz/$target" -max_total_time="$FUZZ_SECONDS" -timeout=10 \
        -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
        -artifact_prefix="$ARTIFACTS/$target/" "$scratch" "$@" >"$ARTIFACTS/$target.log" 2>&1
}

start=$(date +%s)
log "Fuzz: running both targets for ${FUZZ_SECONDS} s"
run_fuzzer vesk_fuzz_host_state "$VESK_ROOT/fuzz/corpus/host-state" "$VESK_ROOT/tests/fixtures/host-state" &
host_pid=$!
run_fuzzer vesk_fuzz_preset_file "$VESK_ROOT/fuzz/corpus/preset-file" "$VESK_ROOT/tests/fixtures/presets" &
preset_pid=$!

status=0
for pair in "vesk_fuzz_host_state:$host_pid" "vesk_fuzz_preset_file:$preset_pid"; do
    target="${pair%%:*}"
    if wait "${pair##*:}"; then
        grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done )' "$ARTIFACTS/$target.log" || true
    else
        status=1
        echo "Fuzz target $target failed; its log:" >&2
        tail -n 80 "$ARTIFACTS/$target.log" >&2
        ls -l "$ARTIFACTS/$target" >&2
    fi
done
log "Fuzz run: $(( $(date +%s) - start )) s"
exit $status
