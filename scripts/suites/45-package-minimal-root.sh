#!/usr/bin/env bash
# CI suite: the Debian package on a minimal Debian system, as a user installs it. A fresh root
# made by mmdebstrap from Debian's archive (essential packages and apt, nothing else) gets the
# .deb through apt; its dependencies are the only libraries the package's programs find there:
#  1. apt installs it with its Depends alone; its postinst warns about copies in home folders
#  2. vesk-render runs; the standalone program opens its window on the host's X server (only the
#     socket is shared: the X libraries come from the root), and the home install refuses to
#     add a second copy beside the package
#  3. the Recommends install and provide every library the framework looks up at run time
#  4. the LV2 is found on the default LV2 path by lilv, instantiated and run; the VST3 goes
#     through the project's host checks
#  5. apt removes it, and nothing of it is left
# Reuses the .deb that 40-packages.sh made from $BUILD_DIR (packs it when there is none).
# Artefacts: $BUILD_DIR/package-artefacts/minimal-root (apt's logs, the standalone's screenshot).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

# Making a root, mounting into it and changing into it take root's rights (CI runs as root).
if [ "$(id -u)" -ne 0 ]; then
    echo "skip: the minimal-root package suite needs root (mmdebstrap, mount, chroot)"
    exit 0
fi

# On the host: the root's maker, the X server and its tools for the window check, lilv's headers
# for the LV2 probe. Nothing of these goes into the root.
VESK_MINIMAL_ROOT_PACKAGES=(mmdebstrap dpkg-dev xvfb xauth x11-utils xdotool imagemagick liblilv-dev lv2-dev)
ensure_packages "${VESK_BUILD_PACKAGES[@]}" "${VESK_MINIMAL_ROOT_PACKAGES[@]}"

source "$VESK_ROOT/scripts/package-lib.sh"
ARTEFACTS="$BUILD_DIR/package-artefacts/minimal-root"
HOST_TESTS="$(find "$BUILD_DIR/tests/host" -type f -perm -u+x -name vesk_host_tests 2>/dev/null | head -n 1)"
[ -n "$HOST_TESTS" ] || { echo "no VST3 host test program in $BUILD_DIR/tests/host (run scripts/test.sh)" >&2; exit 1; }

start_xvfb
WORK="$(mktemp -d)"
ROOT="$WORK/root"
trap 'rm -rf --one-file-system "$WORK"; kill ${VESK_XVFB_PID:-} 2>/dev/null || true' EXIT

if [ ! -f "$DEB" ]; then
    log "Minimal root: packing $BUILD_DIR"
    pack_deb "$BUILD_DIR" "$DEB" "$WORK/cpack.log"
fi
rm -rf "$ARTEFACTS"
mkdir -p "$ARTEFACTS"

# Runs a command inside the root, in a mount namespace of its own: the host's devices, a proc
# file system and the X server's socket are mounted there, and vanish with the namespace. Every
# step execs the next, so the command keeps the caller's process id (a window's _NET_WM_PID).
cat > "$WORK/in-root" <<'SCRIPT'
#!/bin/sh
exec unshare --mount sh -c '
    root="$1"; shift
    mount --rbind /dev "$root/dev" && mount -t proc proc "$root/proc" &&
    mkdir -p "$root/tmp/.X11-unix" && mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" &&
    exec chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DISPLAY="$DISPLAY" \
        LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"' in-root "$VESK_MINIMAL_ROOT" "$@"
SCRIPT
chmod +x "$WORK/in-root"
export VESK_MINIMAL_ROOT="$ROOT"
in_root() { "$WORK/in-root" "$@"; }
root_has_library() { grep -q "^[[:space:]]*$1 " <<< "$(in_root ldconfig -p)"; }

#==================================================================================================
log "Minimal root: mmdebstrap (essential packages and apt)"
start=$SECONDS
# The same archive as the host's apt, when its Debian sources are in the deb822 file.
SUITE="$(. /etc/os-release && echo "$VERSION_CODENAME")"
MIRRORS=()
[ -f /etc/apt/sources.list.d/debian.sources ] && MIRRORS=(/etc/apt/sources.list.d/debian.sources)
if mmdebstrap --variant=apt --mode=root --quiet "$SUITE" "$ROOT" "${MIRRORS[@]}" > "$ARTEFACTS/mmdebstrap.log" 2>&1; then
    pass "a $SUITE root in $((SECONDS - start)) s, $(du -sm "$ROOT" | cut -f1) MB"
else
    cat "$ARTEFACTS/mmdebstrap.log" >&2
    echo "could not make the minimal root" >&2
    exit 1
fi
mkdir -p "$ROOT/tmp/vesk"
cp "$DEB" "$ROOT/tmp/vesk/"
PACKAGE_IN_ROOT="/tmp/vesk/$(basename "$DEB")"

#==================================================================================================
log "Minimal root: apt installs the package with its Depends alone"
# A copy in a home folder, as scripts/build.sh installs it: the postinst must name it.
mkdir -p "$ROOT/root/.lv2/VESK-DEMO.lv2"
in_root apt-get update -qq > "$ARTEFACTS/apt-update.log" 2>&1 || { cat "$ARTEFACTS/apt-update.log" >&2; exit 1; }
if in_root apt-get install -y --no-install-recommends "$PACKAGE_IN_ROOT" > "$ARTEFACTS/apt-install.log" 2>&1; then
    pass "apt-get install $(basename "$DEB") ($(grep -c '^Setting up' "$ARTEFACTS/apt-install.log") packages set up)"
else
    cat "$ARTEFACTS/apt-install.log" >&2
    echo "apt could not install the package in the minimal root" >&2
    exit 1
fi
grep -q "/root/.lv2/VESK-DEMO.lv2" "$ARTEFACTS/apt-install.log" && grep -q "hide the packaged VESK-DEMO" "$ARTEFACTS/apt-install.log" &&
    pass "the postinst warns about the copy in /root/.lv2" || fail "the postinst said nothing about /root/.lv2/VESK-DEMO.lv2"
rm -rf "$ROOT/root/.lv2"
grep -q "hide the packaged" <<< "$(in_root /var/lib/dpkg/info/vesk-demo.postinst configure 2>&1)" &&
    fail "the postinst warns with no copy in any home folder" || pass "the postinst is silent without home copies"

for library in libX11.so.6 libXext.so.6; do
    root_has_library "$library" && pass "Depends bring $library" || fail "Depends bring no $library"
done

#==================================================================================================
log "Minimal root: the programs"
GOT="$(in_root vesk-render --version 2>&1)" || true
[ "$GOT" = "vesk-render $VERSION" ] && pass "vesk-render --version: $GOT" || fail "vesk-render --version printed '$GOT'"
if in_root vesk-render --demo /tmp/demo > "$ARTEFACTS/demo.log" 2>&1; then
    COUNT="$(find "$ROOT/tmp/demo" -name '*.wav' -size +1k | wc -l)"
    [ "$COUNT" -eq 17 ] && pass "vesk-render --demo wrote the dry signal and 16 programs" || fail "vesk-render --demo wrote $COUNT files"
else
    fail "vesk-render --demo failed: $(tail -n 5 "$ARTEFACTS/demo.log")"
fi

# The project's window check, on the packaged program started inside the root.
printf 'pcm.!default { type null }\n' > "$ROOT/root/.asoundrc"
printf '#!/bin/sh\nexec "%s" /usr/bin/VESK-DEMO\n' "$WORK/in-root" > "$WORK/standalone-in-root"
chmod +x "$WORK/standalone-in-root"
if bash "$VESK_ROOT/tests/editor/standalone_window.sh" "$WORK/standalone-in-root" "$ARTEFACTS" "VESK-DEMO $VERSION" \
        > "$WORK/standalone.log" 2>&1; then
    pass "the packaged VESK-DEMO opens its window with the Depends' libraries: $(grep -m1 '^screen' "$WORK/standalone.log")"
    # Text needs a font that the framework finds: the title, drawn in the middle of the title bar
    # (4 pixels below the window's top), must vary from the bar's plain gradient.
    read -r W H X Y < <(sed -n 's/.*window \([0-9]*\)x\([0-9]*\) at \([0-9]*\),\([0-9]*\),.*/\1 \2 \3 \4/p' "$WORK/standalone.log")
    TITLE_SPREAD="$(/usr/bin/convert "$ARTEFACTS/standalone-window.png" -crop "400x22+$((X + W / 2 - 200))+$((Y + 4))" +repage \
                        -format '%[fx:standard_deviation]' info:)"
    awk -v s="$TITLE_SPREAD" 'BEGIN { exit !(s > 0.05) }' && pass "the title bar shows its text (pixel spread $TITLE_SPREAD)" ||
        fail "the title bar shows no text (pixel spread $TITLE_SPREAD): the framework finds no font"
else
    cat "$WORK/standalone.log" >&2
    fail "the packaged VESK-DEMO did not open its window in the minimal root"
fi

# With the package installed, the home install adds no second copy.
mkdir -p "$ROOT/tmp/vesk/scripts"
cp "$VESK_ROOT/scripts/lib.sh" "$VESK_ROOT/scripts/home-install.sh" "$ROOT/tmp/vesk/scripts/"
HOME_INSTALL="$(in_root bash /tmp/vesk/scripts/home-install.sh install /tmp/vesk/no-build 2>&1)" || true
if grep -q "the vesk-demo package is installed" <<< "$HOME_INSTALL" && [ ! -e "$ROOT/root/.lv2" ] && [ ! -e "$ROOT/root/.vst3" ]; then
    pass "the home install refuses a second copy beside the package"
else
    fail "the home install beside the package: $HOME_INSTALL"
fi

#==================================================================================================
log "Minimal root: the Recommends"
RECOMMENDS="$(dpkg-deb -f "$DEB" Recommends)"
# The first of each alternative, as apt picks it.
mapfile -t RECOMMENDED < <(tr ',' '\n' <<< "$RECOMMENDS" | sed 's/|.*//; s/(.*)//; s/ //g' | grep .)
if in_root apt-get install -y --no-install-recommends "${RECOMMENDED[@]}" > "$ARTEFACTS/apt-recommends.log" 2>&1; then
    pass "apt-get install ${RECOMMENDED[*]}"
else
    cat "$ARTEFACTS/apt-recommends.log" >&2
    fail "the recommended packages do not install"
fi
# Every library the framework looks up at run time is then there.
for library in libXrandr.so.2 libXinerama.so.1 libXcursor.so.1 libjack.so.0; do
    root_has_library "$library" && pass "Recommends bring $library" || fail "Recommends bring no $library"
done

#==================================================================================================
log "Minimal root: the plug-ins as hosts load them"
# LV2: lilv, as hosts use it, finds the bundle on the default LV2 path (no LV2_PATH).
cc -std=c11 -O2 -Wall -Wextra -Werror $(pkg-config --cflags lilv-0) "$VESK_ROOT/tests/packages/lv2_run_probe.c" \
    -o "$ROOT/tmp/vesk/lv2_run_probe" $(pkg-config --libs lilv-0) -lm
in_root apt-get install -y --no-install-recommends liblilv-0-0 > "$ARTEFACTS/apt-lilv.log" 2>&1 ||
    { cat "$ARTEFACTS/apt-lilv.log" >&2; fail "liblilv-0-0 does not install"; }
if PROBED="$(in_root /tmp/vesk/lv2_run_probe "$LV2_URI" 2>&1)"; then
    grep -q "^bundle: file:///usr/lib/lv2/VESK-DEMO.lv2/" <<< "$PROBED" &&
        pass "lilv runs the packaged LV2: $(tail -n 1 <<< "$PROBED")" || fail "lilv found another bundle: $PROBED"
else
    fail "the packaged LV2 through lilv: $PROBED"
fi

# VST3: the project's host checks (JUCE's VST3 hosting), pointed at the packaged bundle.
cp "$HOST_TESTS" "$ROOT/tmp/vesk/vesk_host_tests"
if in_root env VESK_HOST_VST3=/usr/lib/vst3/VESK-DEMO.vst3 /tmp/vesk/vesk_host_tests > "$ARTEFACTS/vst3-host.log" 2>&1; then
    pass "VST3 host checks on /usr/lib/vst3/VESK-DEMO.vst3: $(grep -m1 -o '\[  PASSED  \].*' "$ARTEFACTS/vst3-host.log")"
else
    tail -n 40 "$ARTEFACTS/vst3-host.log" >&2
    fail "VST3 host checks on the packaged bundle"
fi

#==================================================================================================
log "Minimal root: apt removes the package"
in_root apt-get remove -y vesk-demo > "$ARTEFACTS/apt-remove.log" 2>&1 || fail "apt-get remove vesk-demo failed"
LEFT="$(cd "$ROOT" && ls -d usr/lib/lv2/VESK-DEMO.lv2 usr/lib/vst3/VESK-DEMO.vst3 usr/bin/VESK-DEMO usr/bin/vesk-render \
            usr/share/applications/vesk-demo.desktop 2>/dev/null || true)"
[ -z "$LEFT" ] && pass "nothing of the package is left" || fail "left after removal: $LEFT"

[ "$FAILED" -eq 0 ] || { echo "Minimal-root package suite FAILED" >&2; exit 1; }
log "Minimal-root package suite passed"
