#!/usr/bin/env bash
# CI suite: the Debian package, checked as a user gets it. Reuses the main build in $BUILD_DIR
# (scripts/test.sh builds it; nothing is compiled here except a small probe):
#  1. CPack packs that build: the package's name, control fields and exact file list
#  2. lintian: no errors (warnings and infos are printed)
#  3. the package extracted into a temporary root: vesk-render runs from there, the VST3 host
#     checks load the extracted VST3, the standalone program opens its window, and the extracted
#     LV2 is found through LV2_PATH and its module loads
# Artefacts: $BUILD_DIR/package-artefacts (lintian's report, the standalone's screenshot).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

# What this suite runs on top of the build: the packer's dependency finder, lintian, the
# desktop-entry validator, the LV2 tools, and the X server with its tools for the standalone.
VESK_PACKAGE_TEST_PACKAGES=(dpkg-dev lintian desktop-file-utils man-db lilv-utils sordi
    xvfb xauth x11-utils xdotool imagemagick)
ensure_packages "${VESK_BUILD_PACKAGES[@]}" "${VESK_PACKAGE_TEST_PACKAGES[@]}"

source "$VESK_ROOT/scripts/package-lib.sh"
ARTEFACTS="$BUILD_DIR/package-artefacts"

start_xvfb
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"; kill ${VESK_XVFB_PID:-} 2>/dev/null || true' EXIT
mkdir -p "$ARTEFACTS"

#==================================================================================================
log "Packages: packing $BUILD_DIR"
pack_deb "$BUILD_DIR" "$DEB" "$WORK/cpack.log"
pass "package $(basename "$DEB"), $(stat -c %s "$DEB") bytes"

#==================================================================================================
log "Packages: control fields"
for pair in "Package=vesk-demo" "Version=$VERSION" "Architecture=amd64" "Section=sound" \
            "Priority=optional" "Maintainer=quorvex <packages@quorvex.example>"; do
    key="${pair%%=*}" want="${pair#*=}"
    got="$(field "$key")"
    [ "$got" = "$want" ] && pass "$key: $got" || fail "$key is '$got', not '$want'"
done
[ -n "$(field Description | sed -n 2p)" ] && pass "Description has a long text" || fail "Description has no long text"

# Every library a packaged binary links must come from a package named in Depends, with a
# version bound (dpkg-shlibdeps writes one; a hand-written or missing list would not).
DEPENDS="$(field Depends)"
echo "      Depends: $DEPENDS"
dpkg-deb -x "$DEB" "$WORK/deps"
mapfile -t ELF_FILES < <(find "$WORK/deps" -type f \( -name '*.so' -o -path '*/usr/bin/*' \) | sort)
[ ${#ELF_FILES[@]} -eq 4 ] || fail "expected 4 binaries in the package, found ${#ELF_FILES[@]}"
mapfile -t NEEDED < <(for f in "${ELF_FILES[@]}"; do
                          readelf -d "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
                      done | sort -u)
# The package that ships a library: dpkg knows each file under the path its package gave it,
# which with Debian's merged /usr may be the /lib or the /usr/lib spelling, link or target.
owner_of() {
    local path="$1" real candidate
    real="$(readlink -f "$path")"
    for candidate in "$path" "$real" "${path#/usr}" "${real#/usr}" "/usr$path" "/usr$real"; do
        dpkg -S "$candidate" 2>/dev/null | sed -n '1s/:.*//p' | grep . && return 0
    done
    return 0
}
LIBRARY_CACHE="$(ldconfig -p)"
for soname in "${NEEDED[@]}"; do
    path="$(awk -v s="$soname" '$1 == s && /x86-64/ {print $NF; exit}' <<< "$LIBRARY_CACHE")"
    [ -n "$path" ] || { fail "no system library for $soname"; continue; }
    owner="$(owner_of "$path")"
    [ -n "$owner" ] || { fail "no package ships $path ($soname)"; continue; }
    if grep -Fq "$owner (>= " <<< "$(tr ',' '\n' <<< "$DEPENDS" | sed 's/^ *//')"; then
        pass "$soname: Depends names $owner with a version"
    else
        fail "$soname comes from $owner, which Depends does not name with a version"
    fi
done

#==================================================================================================
log "Packages: file list"
# Every file with its mode, and nothing else: a lost or stray file, or a plug-in module that is
# not readable by all, shows here.
cat > "$WORK/expected" <<'EOF'
-rwxr-xr-x root/root usr/bin/VESK-DEMO
-rwxr-xr-x root/root usr/bin/vesk-render
-rw-r--r-- root/root usr/lib/lv2/VESK-DEMO.lv2/dsp.ttl
-rw-r--r-- root/root usr/lib/lv2/VESK-DEMO.lv2/libVESK-DEMO.so
-rw-r--r-- root/root usr/lib/lv2/VESK-DEMO.lv2/manifest.ttl
-rw-r--r-- root/root usr/lib/lv2/VESK-DEMO.lv2/presets.ttl
-rw-r--r-- root/root usr/lib/lv2/VESK-DEMO.lv2/ui.ttl
-rw-r--r-- root/root usr/lib/vst3/VESK-DEMO.vst3/Contents/x86_64-linux/VESK-DEMO.so
-rw-r--r-- root/root usr/share/applications/vesk-demo.desktop
-rw-r--r-- root/root usr/share/doc/vesk-demo/README.md
-rw-r--r-- root/root usr/share/doc/vesk-demo/changelog.gz
-rw-r--r-- root/root usr/share/doc/vesk-demo/copyright
-rw-r--r-- root/root usr/share/doc/vesk-demo/docs/panel.png
-rw-r--r-- root/root usr/share/icons/hicolor/128x128/apps/vesk-demo.png
-rw-r--r-- root/root usr/share/icons/hicolor/256x256/apps/vesk-demo.png
-rw-r--r-- root/root usr/share/icons/hicolor/48x48/apps/vesk-demo.png
-rw-r--r-- root/root usr/share/icons/hicolor/scalable/apps/vesk-demo.svg
-rw-r--r-- root/root usr/share/man/man1/VESK-DEMO.1.gz
-rw-r--r-- root/root usr/share/man/man1/vesk-render.1.gz
EOF
LC_ALL=C sort -o "$WORK/expected" "$WORK/expected"
dpkg-deb -c "$DEB" | awk '$1 !~ /^d/ {sub(/^\.\//, "", $6); print $1, $2, $6}' | LC_ALL=C sort > "$WORK/actual"
if diff -u "$WORK/expected" "$WORK/actual" > "$WORK/files.diff"; then
    pass "the $(wc -l < "$WORK/actual") files, their modes and owners"
else
    fail "file list differs (- expected, + packaged):"; sed 1,2d "$WORK/files.diff" >&2
fi
# Directories belong to root and are searchable by all.
BAD_DIRS="$(dpkg-deb -c "$DEB" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root") {print $1, $2, $6}')"
[ -z "$BAD_DIRS" ] && pass "directories drwxr-xr-x root/root" || fail "directories: $BAD_DIRS"

#==================================================================================================
log "Packages: lintian"
run_lintian "$ARTEFACTS/lintian.txt"
if [ "$LINTIAN_STATUS" -eq 0 ] && [ "$ERRORS" -eq 0 ]; then
    pass "lintian: no errors, $WARNINGS warnings"
else
    fail "lintian: $ERRORS errors (exit status $LINTIAN_STATUS)"
fi

#==================================================================================================
log "Packages: the home install (scripts/build.sh's own step)"
# In a home of its own, with another plug-in beside ours that the uninstall must leave alone.
HOME_DIR="$WORK/home-install"
mkdir -p "$HOME_DIR/.lv2/Other.lv2"
home_install() { HOME="$HOME_DIR" PATH="$1" bash "$VESK_ROOT/scripts/home-install.sh" "${@:2}" 2>&1; }
if package_installed vesk-demo; then
    echo "skip: the vesk-demo package is installed on this machine, so the home install refuses (as it should)"
else
    OUT="$(home_install /usr/bin:/bin install "$BUILD_DIR")" || fail "home install: $OUT"
    cmp -s "$HOME_DIR/.lv2/VESK-DEMO.lv2/libVESK-DEMO.so" "$BUILD_DIR/VESK_artefacts/Release/LV2/VESK-DEMO.lv2/libVESK-DEMO.so" &&
    cmp -s "$HOME_DIR/.vst3/VESK-DEMO.vst3/Contents/x86_64-linux/VESK-DEMO.so" \
           "$BUILD_DIR/VESK_artefacts/Release/VST3/VESK-DEMO.vst3/Contents/x86_64-linux/VESK-DEMO.so" &&
    [ -x "$HOME_DIR/.local/bin/vesk-render" ] &&
        pass "the home install puts the build's VST3, LV2 and vesk-render into ~/.vst3, ~/.lv2, ~/.local/bin" ||
        fail "the home install's copies: $(find "$HOME_DIR" -maxdepth 3 | sort | tr '\n' ' ')"
    grep -q "call $HOME_DIR/.local/bin/vesk-render in full" <<< "$OUT" && grep -qF 'export PATH="$HOME/.local/bin:$PATH"' <<< "$OUT" &&
        pass "without ~/.local/bin on PATH it prints the full path and the PATH line" || fail "no full path or PATH line: $OUT"
    OUT="$(home_install "$HOME_DIR/.local/bin:/usr/bin:/bin" install "$BUILD_DIR")" || fail "home install again: $OUT"
    grep -q "call it as vesk-render" <<< "$OUT" && pass "with ~/.local/bin on PATH it says to call vesk-render by name" ||
        fail "with ~/.local/bin on PATH: $OUT"
    OUT="$(home_install /usr/bin:/bin uninstall)" || fail "home uninstall: $OUT"
    LEFT="$(cd "$HOME_DIR" && find . -mindepth 1 | sort | tr '\n' ' ')"
    [ "$LEFT" = "./.local ./.local/bin ./.lv2 ./.lv2/Other.lv2 ./.vst3 " ] &&
        pass "the uninstall removes the three copies and nothing else" || fail "after the uninstall: $LEFT"
fi

#==================================================================================================
log "Packages: extracting into a temporary root"
ROOT="$WORK/root"
dpkg-deb -x "$DEB" "$ROOT"

desktop-file-validate "$ROOT/usr/share/applications/vesk-demo.desktop" &&
    pass "the desktop entry is valid" || fail "desktop-file-validate rejects the desktop entry"
grep -qx 'Exec=VESK-DEMO' "$ROOT/usr/share/applications/vesk-demo.desktop" &&
grep -qx 'Icon=vesk-demo' "$ROOT/usr/share/applications/vesk-demo.desktop" &&
    pass "the desktop entry starts VESK-DEMO with the vesk-demo icon" || fail "desktop entry's Exec or Icon"

for page in vesk-render VESK-DEMO; do
    file="$ROOT/usr/share/man/man1/$page.1.gz"
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null || echo "man failed")"
    [ -z "$warnings" ] && pass "man page $page(1) formats without warnings" || fail "man page $page(1): $warnings"
    grep -q "VESK-DEMO $VERSION" <<< "$(zcat "$file")" && pass "man page $page(1) names version $VERSION" ||
        fail "man page $page(1) does not name version $VERSION"
done

# --- vesk-render ---------------------------------------------------------------------------------
RENDER="$ROOT/usr/bin/vesk-render"
GOT="$("$RENDER" --version 2>&1)" || true
[ "$GOT" = "vesk-render $VERSION" ] && pass "vesk-render --version: $GOT" ||
    fail "vesk-render --version printed '$GOT', not 'vesk-render $VERSION'"
if "$RENDER" --demo "$WORK/demo" > "$WORK/demo.log" 2>&1; then
    COUNT="$(find "$WORK/demo" -name '*.wav' -size +1k | wc -l)"
    [ "$COUNT" -eq 17 ] && pass "vesk-render --demo wrote the dry signal and 16 programs" ||
        fail "vesk-render --demo wrote $COUNT files, not 17"
else
    fail "vesk-render --demo failed: $(tail -n 5 "$WORK/demo.log")"
fi

# --- VST3: the project's host checks, pointed at the extracted bundle ----------------------------
export HOME="$WORK/home"
mkdir -p "$HOME"
VST3="$ROOT/usr/lib/vst3/VESK-DEMO.vst3"
# They honour VESK_HOST_VST3; make sure they really do (a wrong path must fail them), so that the
# passing run below is a run on the extracted bundle.
if VESK_HOST_VST3="$WORK/no-such.vst3" ctest --test-dir "$BUILD_DIR" -R '^HostedDescription\.ScanReports' \
        > "$WORK/control.log" 2>&1; then
    fail "the host checks passed with VESK_HOST_VST3 pointing nowhere: they do not test the extracted bundle"
else
    pass "the host checks fail on a missing bundle"
fi
if VESK_HOST_VST3="$VST3" ctest --test-dir "$BUILD_DIR" --no-tests=error -R '^Hosted' -j "$(jobs_count)" --timeout 300 \
        --output-on-failure > "$WORK/vst3.log" 2>&1; then
    pass "VST3 host checks on $VST3: $(grep -m1 -o '[0-9]*% tests passed.*' "$WORK/vst3.log")"
else
    cat "$WORK/vst3.log" >&2
    fail "VST3 host checks on the extracted bundle"
fi
# Only the installed place: the extracted bundle has exactly the module and nothing beside it.
[ "$(find "$VST3" -type f | wc -l)" -eq 1 ] || fail "the extracted VST3 bundle holds more than its module"

# --- the standalone program: the project's window check, on the extracted program ---------------
if bash "$VESK_ROOT/tests/editor/standalone_window.sh" "$ROOT/usr/bin/VESK-DEMO" "$ARTEFACTS" \
        > "$WORK/standalone.log" 2>&1; then
    pass "the extracted VESK-DEMO opens its window"
else
    cat "$WORK/standalone.log" >&2
    fail "the extracted VESK-DEMO did not open its window"
fi

# --- LV2: found by lilv through LV2_PATH, its data read, its module loaded ------------------------
LV2_DIR="$ROOT/usr/lib/lv2"
BUNDLE="$LV2_DIR/VESK-DEMO.lv2"
FOUND="$(LV2_PATH="$LV2_DIR" lv2ls 2>&1)" || true
[ "$FOUND" = "$LV2_URI" ] && pass "lv2ls finds $LV2_URI in the root" || fail "lv2ls found '$FOUND'"
INFO="$(LV2_PATH="$LV2_DIR" lv2info "$LV2_URI" 2>&1)" || fail "lv2info $LV2_URI failed"
grep -q "Binary: *file://$BUNDLE/libVESK-DEMO.so" <<< "$INFO" &&
    pass "lv2info: the binary is the extracted one" || fail "lv2info names another binary: $(grep Binary <<< "$INFO")"
grep -q "Name: *VESK-DEMO" <<< "$INFO" && pass "lv2info: name VESK-DEMO" || fail "lv2info shows no name VESK-DEMO"
# The release the plug-in's data declare (JUCE writes the version as doap:revision).
REVISION="$(sordi "file://$BUNDLE/dsp.ttl" | sed -n 's/.*<http:\/\/usefulinc.com\/ns\/doap#revision> "\([^"]*\)".*/\1/p')" || true
[ "$REVISION" = "$VERSION" ] && pass "LV2 release $REVISION" || fail "LV2 release is '$REVISION', not $VERSION"

cc -Wall -Wextra -Werror -I/usr/share/juce/modules/juce_audio_processors/format_types/LV2_SDK/lv2 \
    "$VESK_ROOT/tests/packages/lv2_module_probe.c" -o "$WORK/lv2_module_probe" -ldl
PROBED="$("$WORK/lv2_module_probe" "$BUNDLE/libVESK-DEMO.so" 2>&1)" || true
[ "$PROBED" = "$LV2_URI" ] && pass "the extracted LV2 module loads and describes $PROBED" ||
    fail "the extracted LV2 module: '$PROBED'"

# The lilv host tests, when the build has them, run on the extracted bundle as well: they are
# given the root's LV2 folder in LV2_PATH and the bundle in VESK_HOST_LV2, and must fail when
# these point nowhere (or they would be testing another copy).
LV2_TESTS="$(ctest --test-dir "$BUILD_DIR" -N -R '[Ll][Vv]2' 2>&1)" || true
if grep -q 'Test *#' <<< "$LV2_TESTS"; then
    mkdir -p "$WORK/no-lv2"
    if LV2_PATH="$WORK/no-lv2" VESK_HOST_LV2="$WORK/no-lv2/VESK-DEMO.lv2" \
            ctest --test-dir "$BUILD_DIR" -R '[Ll][Vv]2' -j "$(jobs_count)" --timeout 300 > "$WORK/lv2-control.log" 2>&1; then
        fail "the LV2 host checks pass without the bundle: they follow neither LV2_PATH nor VESK_HOST_LV2"
    else
        pass "the LV2 host checks fail without the bundle"
    fi
    if LV2_PATH="$LV2_DIR" VESK_HOST_LV2="$BUNDLE" ctest --test-dir "$BUILD_DIR" -R '[Ll][Vv]2' \
            -j "$(jobs_count)" --timeout 300 --output-on-failure > "$WORK/lv2.log" 2>&1; then
        pass "LV2 host checks on $BUNDLE: $(grep -m1 -o '[0-9]*% tests passed.*' "$WORK/lv2.log")"
    else
        cat "$WORK/lv2.log" >&2
        fail "LV2 host checks on the extracted bundle"
    fi
fi

[ "$FAILED" -eq 0 ] || { echo "Packages suite FAILED" >&2; exit 1; }
log "Packages suite passed: $(basename "$DEB")"
