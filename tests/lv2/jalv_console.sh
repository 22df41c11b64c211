#!/usr/bin/env bash
# The bundle in jalv's console, as a Linux user runs it on a headless box: JACK's dummy backend,
# parameters set by their symbols, and the values jalv's `controls` command shows.
# Usage: jalv_console.sh BUNDLE_FOLDER PLUGIN_URI
set -euo pipefail

bundle="$(cd "$1" && pwd)"
uri="$2"

command -v jalv >/dev/null && command -v jackd >/dev/null || { echo "jalv or jackd is missing" >&2; exit 1; }

# A JACK server of this test's own, so that tests running side by side and a user's server stay apart.
export JACK_DEFAULT_SERVER="vesk-jalv-$$"
export JACK_NO_AUDIO_RESERVATION=1
work="$(mktemp -d)"
jackd --no-realtime -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
cleanup() {
    kill "$jackd_pid" 2>/dev/null || true
    wait "$jackd_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

for _ in $(seq 1 50); do
    grep -q "dummy" "$work/jackd.log" 2>/dev/null && break
    sleep 0.1
done

# The console reads commands from standard input; the pauses let the audio thread run.
{
    sleep 1
    echo "set amount -0.5"
    echo "set effectMode 2"
    echo "set syncTime 3"
    echo "set 17 1.5"
    sleep 1
    echo "controls"
    sleep 1
} | LV2_PATH="$bundle/.." timeout 30 jalv -n "vesk-jalv-$$" "$uri" >"$work/jalv.log" 2>&1 || true

fail=0
expect() {
    if ! grep -qx "$1" "$work/jalv.log"; then
        echo "jalv shows no line \"$1\"" >&2
        fail=1
    fi
}

# What was set, by symbol and by index (17 is width) ...
expect "amount = -0.500000"
expect "effectMode = 2.000000"
expect "syncTime = 3.000000"
expect "width = 1.500000"
# ... and what was not, at its default.
expect "delayTime = 0.420000"
expect "offset1 = 0.142857"
expect "cross = 0.000000"

if grep -q "error" "$work/jalv.log"; then
    echo "jalv reported an error" >&2
    fail=1
fi

if [ "$fail" -ne 0 ]; then
    cat "$work/jalv.log" >&2
    exit 1
fi
echo "jalv: parameters set by symbol and shown"
