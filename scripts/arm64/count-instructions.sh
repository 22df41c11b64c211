#!/usr/bin/env bash
# Instructions per stereo frame of the engine's two block entries on arm64, where nothing can be
# timed: the engine benchmark, cross-built for aarch64, runs a fixed number of 512-frame blocks of
# a case under qemu-user with the project's counting plug-in (count-instructions.c). The count of
# 8 blocks taken from that of 24 leaves 16 blocks alone, without start-up and set-up; divided by
# their 8192 frames it gives the figure per frame. Repeatable to the instruction.
#   VESK_ARM64_BENCH_DIR   build folder (default: build-arm64-bench in the repository)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
source "$VESK_ROOT/scripts/arm64/common.sh"

# qemu-user (not the static build) loads plug-ins; Google Benchmark for arm64 links the benchmark.
ensure_arm64_packages libbenchmark-dev
ensure_packages qemu-user gcc

BUILD_DIR="${VESK_ARM64_BENCH_DIR:-$VESK_ROOT/build-arm64-bench}"
log "Building the engine benchmark for arm64 in $BUILD_DIR"
cmake -S "$VESK_ROOT" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$VESK_ARM64_TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DVESK_ENGINE_ONLY=ON -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD_DIR" -j "$(jobs_count)" --target vesk_engine_bench >/dev/null
PLUGIN="$BUILD_DIR/count-instructions.so"
gcc -shared -fPIC -O2 -Wall -Wextra -Werror -o "$PLUGIN" "$VESK_ROOT/scripts/arm64/count-instructions.c"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
# count CASE ENTRY BLOCKS: the instructions of one whole run.
count() {
    qemu-aarch64 -plugin "$PLUGIN" -d plugin -D "$WORK/log" "$BUILD_DIR/bench/vesk_engine_bench" --run-blocks "$@"
    sed -n 's/^instructions: //p' "$WORK/log"
}

printf '%-10s %16s %12s %7s\n' case "reference block" "fast block" ratio
for c in Delay Flanger Ensemble Heaviest; do
    per_frame=()
    for entry in exact-block fast-block; do
        short="$(count "$c" "$entry" 8)" long="$(count "$c" "$entry" 24)"
        per_frame+=($(( (long - short) / (16 * 512) )))
    done
    awk -v c="$c" -v r="${per_frame[0]}" -v f="${per_frame[1]}" 'BEGIN { printf "%-10s %16d %12d %6.1fx\n", c, r, f, r / f }'
done
