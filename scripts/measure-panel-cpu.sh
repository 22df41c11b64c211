#!/usr/bin/env bash
# Measures what the panel costs: the CPU share of the standalone program with its panel open on
# a private Xvfb, pinned to one core, over a stretch after it has settled. Two runs:
#   at rest     - no audio device at all, so nothing the panel shows moves;
#   with audio  - JACK's dummy backend with its defaults (48 kHz, 1024-frame periods; no sound
#                 card needed), a test tone from jack_simple_client into the effect's inputs,
#                 input unmuted.
# Usage: scripts/measure-panel-cpu.sh [PROGRAM]
#   PROGRAM defaults to the Release build's standalone program.
#   Environment: VESK_CPU_SECONDS (20), VESK_CPU_SETTLE (5), VESK_CPU_CORE (1), and
#   VESK_CPU_SHOTS=DIR to keep a screenshot of each run (taken after the measured stretch),
#   VESK_CPU_TONE=0 to play silence instead of the tone (the effect's modulation still moves).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

program="${1:-$VESK_ROOT/build/VESK_artefacts/Release/Standalone/VESK-DEMO}"
seconds="${VESK_CPU_SECONDS:-20}"
settle="${VESK_CPU_SETTLE:-5}"
core="${VESK_CPU_CORE:-1}"

[ -x "$program" ] || { echo "no standalone program at $program (build it first)" >&2; exit 1; }
ensure_packages xvfb xauth x11-utils xdotool jackd2

start_xvfb

work="$(mktemp -d)"
pids=()
# Ends what this script started, the last started first (a JACK client before its server: one
# whose server has gone may hang in its own shutdown, so it gets 5 s before it is killed).
stopProcess() {
    local p="$1" i
    kill "$p" 2>/dev/null || return 0
    for i in $(seq 1 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
}
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stopProcess "${pids[$i]}"; done
    rm -rf "$work"
    kill "${VESK_XVFB_PID:-}" 2>/dev/null || true
}
trap cleanup EXIT

# A JACK server of this run's own, so that nothing else on the machine is touched, and clients
# that never start one behind our back.
export JACK_DEFAULT_SERVER="vesk-cpu-$$"
export JACK_NO_START_SERVER=1

cpuTicks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

waitForWindow() {
    local pid="$1" i
    for i in $(seq 1 300); do
        xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1 && return 0
        kill -0 "$pid" 2>/dev/null || { echo "the program exited early" >&2; return 1; }
        sleep 0.1
    done
    echo "no window appeared" >&2
    return 1
}

# Runs the program with a settings file and prints its CPU share in percent of one core.
# measure NAME SETTINGS_XML [COMMAND_AFTER_WINDOW]
measure() {
    local name="$1" settings="$2" after="${3:-}"
    local home="$work/$name"
    mkdir -p "$home/.config"
    printf '%s\n' "$settings" > "$home/.config/VESK-DEMO.settings"

    HOME="$home" ALSA_CONFIG_PATH="$work/no-alsa.conf" taskset -c "$core" "$program" >"$work/$name.log" 2>&1 &
    local pid=$!
    pids+=("$pid")
    waitForWindow "$pid"
    [ -z "$after" ] || eval "$after"

    sleep "$settle"
    local t0 t1
    t0="$(cpuTicks "$pid")"
    sleep "$seconds"
    t1="$(cpuTicks "$pid")"
    if [ -n "${VESK_CPU_SHOTS:-}" ]; then
        mkdir -p "$VESK_CPU_SHOTS"
        /usr/bin/import -window root "$VESK_CPU_SHOTS/$name.png"
    fi
    stopProcess "$pid"

    awk -v d=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
        'BEGIN { printf "%.2f\n", 100 * d / hz / s }'
}

# ALSA with no configuration offers no device, so the at-rest run never finds a sound card.
: > "$work/no-alsa.conf"

restSettings='<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>'

audioSettings='<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000" audioDeviceBufferSize="1024"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>'

log "At rest: no audio device, ${seconds} s after ${settle} s, on core $core"
rest="$(measure rest "$restSettings")"

log "With audio: JACK's dummy backend, $([ "${VESK_CPU_TONE:-1}" != 0 ] && echo "a tone" || echo "silence") into the inputs"
jackd --no-realtime -d dummy >"$work/jackd.log" 2>&1 &
pids+=("$!")
for _ in $(seq 1 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
connectTone=""
if [ "${VESK_CPU_TONE:-1}" != 0 ]; then
    jack_simple_client >"$work/tone.log" 2>&1 &
    pids+=("$!")

    # The effect's JACK ports appear once its device is open; feed the tone to both inputs.
    connectTone='for _ in $(seq 1 100); do jack_lsp | grep -q "^VESK-DEMO:" && break; sleep 0.1; done
    ins=($(jack_lsp | grep "^VESK-DEMO:in" || true))
    [ ${#ins[@]} -ge 2 ] || { echo "the effect offers no JACK inputs:" >&2; jack_lsp >&2; exit 1; }
    jack_connect jack_simple_client:output1 "${ins[0]}"
    jack_connect jack_simple_client:output2 "${ins[1]}"'
fi
audio="$(measure audio "$audioSettings" "$connectTone")"

printf 'panel open, at rest:    %s %% of one core\n' "$rest"
printf 'panel open, with audio: %s %% of one core\n' "$audio"
