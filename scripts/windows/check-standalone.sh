#!/usr/bin/env bash
# Runs VESK-DEMO.exe under Wine on a headless X server and checks that it starts, shows the
# editor, stays up with a null audio device, and quits cleanly when its window is closed,
# leaving its settings file. Keeps a screenshot: build-win/artefacts/standalone.png.
#
# The window is closed as its close button does it: one WM_CLOSE to the main window alone, sent
# by close-window.exe (built here from close-window.c) once the window's thread answers. Not with
# taskkill: it closes every top-level window of the process, JUCE's invisible message window too,
# and whether the program then quits depends on which close its message thread handles first.
#   check-standalone.sh [path/to/VESK-DEMO.exe]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
source "$VESK_ROOT/scripts/windows/common.sh"

EXE="${1:-$(win_standalone_exe)}"
ARTEFACTS="$VESK_WIN_BUILD_DIR/artefacts"
SHOT="$ARTEFACTS/standalone.png"
# The window's title names the product and the version of project() in CMakeLists.txt.
VERSION="$(project_version)"
TITLE="VESK-DEMO $VERSION"
# Generous bounds for a loaded machine; each wait ends as soon as its condition holds.
START_TIMEOUT=90
QUIT_TIMEOUT=30
# How long the program must keep running once its window is up.
STAY_UP_SECONDS=3

[ -f "$EXE" ] || { echo "No standalone program at $EXE" >&2; exit 1; }
mkdir -p "$ARTEFACTS"
rm -f "$SHOT"

# The closing tool: one C file, compiled in well under a second, again whenever it changes.
CLOSER_SRC="$VESK_ROOT/scripts/windows/close-window.c"
CLOSER="$VESK_WIN_BUILD_DIR/check-tools/close-window.exe"
if [ ! -f "$CLOSER" ] || [ "$CLOSER_SRC" -nt "$CLOSER" ]; then
    mkdir -p "$(dirname "$CLOSER")"
    x86_64-w64-mingw32-gcc-posix -O2 -Wall -Wextra -Werror -municode -static -s \
        -o "$CLOSER" "$CLOSER_SRC"
fi

start_xvfb
wine_prefix_ready

# A private HOME with a null ALSA device: no sound card is needed, and the user's own ALSA
# set-up is not read.
RUN_HOME="$(mktemp -d)"
LOG="$ARTEFACTS/standalone.log"
PID=""
cleanup() {
    if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then kill "$PID" 2>/dev/null || true; fi
    rm -rf "$RUN_HOME"
}
trap 'cleanup; kill ${VESK_XVFB_PID:-} 2>/dev/null || true' EXIT
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$RUN_HOME/.asoundrc"

# The framework's settings file: %APPDATA%\VESK-DEMO\VESK-DEMO.settings inside the prefix. Start
# without one, as on a fresh Windows account.
SETTINGS_DIR="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/VESK-DEMO"
rm -rf "$SETTINGS_DIR"

fail() {
    echo "Standalone check failed: $*" >&2
    echo "--- program output ($LOG, without the audio trace) ---" >&2
    grep -v ':trace:alsa:' "$LOG" | tail -n 40 >&2 || true
    exit 1
}

log "Starting VESK-DEMO.exe under Wine"
# The ALSA driver's trace shows the audio device being serviced (see below).
HOME="$RUN_HOME" WINEDEBUG="-all,trace+alsa" "$VESK_WINE" "$EXE" > "$LOG" 2>&1 &
PID=$!

WINDOW=""
for _ in $(seq 1 $((START_TIMEOUT * 4))); do
    kill -0 "$PID" 2>/dev/null || fail "the program exited before showing its window"
    WINDOW="$(xdotool search --onlyvisible --name "^${TITLE}\$" 2>/dev/null | head -n1 || true)"
    [ -n "$WINDOW" ] && break
    sleep 0.25
done
[ -n "$WINDOW" ] || fail "no window titled $TITLE within ${START_TIMEOUT}s"

# The window is up: it must stay up (no crash once audio and the editor's timer run).
sleep "$STAY_UP_SECONDS"
kill -0 "$PID" 2>/dev/null || fail "the program died after showing its window"
WINDOW="$(xdotool search --onlyvisible --name "^${TITLE}\$" | head -n1 || true)"
[ -n "$WINDOW" ] || fail "the window went away"

eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
log "Window $WINDOW: ${WIDTH}x${HEIGHT} at ${X},${Y}"
/usr/bin/import -window "$WINDOW" "$SHOT" || fail "could not take a screenshot"

# On a 1920 x 1080 screen the editor opens at its full design size of 1290 x 780; the standalone
# wrapper adds its title and options bar above it.
read -r SHOT_W SHOT_H COLOURS < <(/usr/bin/convert "$SHOT" -format '%w %h %k\n' info:)
log "Screenshot $SHOT: ${SHOT_W}x${SHOT_H}, $COLOURS colours"
[ "$SHOT_W" -ge 1290 ] && [ "$SHOT_H" -ge 780 ] || fail "window ${SHOT_W}x${SHOT_H} is smaller than the editor"
# The editor draws a panel with gradients and text: a blank or single-colour window is no editor.
[ "$COLOURS" -ge 64 ] || fail "the window shows only $COLOURS colours; the editor is not drawn"

# Audio runs through the null device: Wine's ALSA driver keeps taking rendered buffers from the
# program. (The window itself cannot show it: JUCE 7.0.5 repaints on DXGI vertical blanks, which
# Wine 8 does not implement, so under Wine the editor is drawn once and then stands still.)
buffers_taken() { grep -c 'AudioRenderClient_ReleaseBuffer' "$LOG" || true; }
BEFORE="$(buffers_taken)"
sleep 1
AFTER="$(buffers_taken)"
log "Audio buffers rendered in 1 s: $((AFTER - BEFORE))"
[ "$AFTER" -gt "$BEFORE" ] || fail "no audio is being rendered"

# Closing the window as its close button does (WM_CLOSE to that window) quits the program, which
# saves its settings. The close is posted into the window's own queue after the window has
# answered a sent message, so it cannot be lost; a program that does not quit on it fails.
log "Closing the window"
CLOSE_STATUS=0
HOME="$RUN_HOME" "$VESK_WINE" "$CLOSER" "$TITLE" $((START_TIMEOUT * 1000)) >"$ARTEFACTS/close-window.log" 2>&1 ||
    CLOSE_STATUS=$?
cat "$ARTEFACTS/close-window.log"
[ "$CLOSE_STATUS" -eq 0 ] || fail "could not close the window (close-window.exe status $CLOSE_STATUS)"
CLOSED_AT_MS=$(date +%s%3N)
for _ in $(seq 1 $((QUIT_TIMEOUT * 4))); do
    kill -0 "$PID" 2>/dev/null || break
    sleep 0.25
done
kill -0 "$PID" 2>/dev/null && fail "the program did not quit within ${QUIT_TIMEOUT}s of WM_CLOSE"
log "The program quit $(( $(date +%s%3N) - CLOSED_AT_MS )) ms after WM_CLOSE"
STATUS=0
wait "$PID" || STATUS=$?
PID=""
[ "$STATUS" -eq 0 ] || fail "the program exited with status $STATUS"

SETTINGS="$SETTINGS_DIR/VESK-DEMO.settings"
[ -f "$SETTINGS" ] || fail "no settings file at $SETTINGS"
grep -q 'filterState' "$SETTINGS" || fail "the settings file holds no plug-in state"
cp "$SETTINGS" "$ARTEFACTS/standalone.settings"

log "Standalone OK: window ${SHOT_W}x${SHOT_H}, screenshot in $SHOT"
