# Shared settings of the Windows scripts (sourced after scripts/lib.sh).

# Cross compiler (posix threads), MinGW headers and import libraries, zlib, and what runs the
# results here: Wine (64-bit) and the headless X server.
VESK_WIN_BUILD_PACKAGES=(cmake make ccache pkg-config patch juce-modules-source juce-tools
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
    binutils-mingw-w64-x86-64 libz-mingw-w64-dev)
VESK_WIN_RUN_PACKAGES=(wine64 xvfb xauth x11-utils x11-apps xdotool imagemagick googletest)

VESK_WIN_BUILD_DIR="${VESK_WIN_BUILD_DIR:-$VESK_ROOT/build-win}"
# Where the cross build leaves the two deliverables: win_vst3_bundle [build folder], and
# win_standalone_exe [build folder] (the default build folder when none is given).
win_vst3_bundle() { echo "${1:-$VESK_WIN_BUILD_DIR}/VESK_artefacts/Release/VST3/VESK-DEMO.vst3"; }
win_standalone_exe() { echo "${1:-$VESK_WIN_BUILD_DIR}/VESK_artefacts/Release/Standalone/VESK-DEMO.exe"; }
# Debian's wine64 puts no wine64 on PATH, and /usr/bin/wine wants the 32-bit Wine.
VESK_WINE="${VESK_WINE:-/usr/lib/wine/wine64}"
# One prefix, made once and reused: creating one takes seconds and hundreds of megabytes.
export WINEPREFIX="${WINEPREFIX:-$HOME/.cache/vesk-wineprefix}"
export WINEARCH=win64
# No Mono/Gecko installers, no desktop menu entries, and quiet unless something breaks.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
export WINEDEBUG="${WINEDEBUG:--all}"
VESK_WINESERVER="${VESK_WINESERVER:-/usr/lib/wine/wineserver}"

# Makes the Wine prefix on first use. (wineboot reports the missing 32-bit rundll32 of a
# 64-bit-only Wine; that is harmless.)
wine_prefix_ready() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        log "Creating the Wine prefix $WINEPREFIX (once)"
        mkdir -p "$(dirname "$WINEPREFIX")"
        "$VESK_WINE" wineboot --init >/dev/null 2>&1 || true
        "$VESK_WINESERVER" -w
        [ -f "$WINEPREFIX/system.reg" ] || { echo "Could not create the Wine prefix $WINEPREFIX" >&2; return 1; }
    fi
    # ALSA, not PulseAudio, even where a sound server runs: the checks use ALSA's null device.
    if ! grep -q '^"Audio"="alsa"' "$WINEPREFIX/user.reg" 2>/dev/null; then
        "$VESK_WINE" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f >/dev/null 2>&1
        "$VESK_WINESERVER" -w
    fi
    # The checks' X server has no window manager. Wine's windows are managed by default, and then
    # hiding one waits 2 s for a window manager to withdraw it: 10 s for the standalone's five
    # windows at quit. Unmanaged, Wine maps and unmaps them itself and draws the same frames.
    if ! grep -q '^"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
        "$VESK_WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
        "$VESK_WINESERVER" -w
    fi
}
