#!/usr/bin/env bash
# Builds static libpng and libjpeg(-turbo) for x86_64-w64-mingw32 from Debian's own source
# packages, with the project's MinGW toolchain file, and caches the result.
#
# Debian's JUCE uses the system's image libraries instead of its bundled copies; for MinGW only
# zlib is packaged. The sources are the same versions as the build machine's libpng-dev and
# libjpeg-dev, fetched with `apt-get source` through a private apt state folder (its own
# deb-src list, lists and cache), so the system's apt set-up stays untouched.
#
# Prints the prefix (include/, lib/) on stdout; everything else goes to stderr.
#   VESK_MINGW_LIBS_CACHE  cache root (default: $HOME/.cache/vesk-mingw-libs)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
source "$VESK_ROOT/scripts/windows/common.sh"

ensure_packages "${VESK_WIN_BUILD_PACKAGES[@]}" libpng-dev libjpeg-dev dpkg-dev xz-utils >&2

CACHE_ROOT="${VESK_MINGW_LIBS_CACHE:-$HOME/.cache/vesk-mingw-libs}"
TOOLCHAIN="$VESK_ROOT/cmake/mingw-w64-x86_64.cmake"

installed_source_version() {
    dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true
}

PNG_VERSION="$(installed_source_version libpng-dev)"
JPEG_VERSION="$(installed_source_version libjpeg-dev)"
GCC_VERSION="$(dpkg-query -W -f='${Version}' gcc-mingw-w64-x86-64-posix)"
# Any change to how the libraries are built (this script, the toolchain file) makes a new entry.
RECIPE_HASH="$(cat "${BASH_SOURCE[0]}" "$TOOLCHAIN" | sha256sum | cut -c1-12)"
KEY="png-${PNG_VERSION}_jpeg-${JPEG_VERSION}_gcc-${GCC_VERSION}_${RECIPE_HASH}"
KEY="${KEY//[:+~]/_}"
PREFIX="$CACHE_ROOT/$KEY"

if [ -f "$PREFIX/.complete" ]; then
    log "MinGW libpng/libjpeg from the cache: $PREFIX" >&2
    echo "$PREFIX"
    exit 0
fi

log "Building static libpng $PNG_VERSION and libjpeg-turbo $JPEG_VERSION for MinGW" >&2
# Built beside the cache and moved in whole at the end: a failed run leaves no half entry.
mkdir -p "$(dirname "$CACHE_ROOT")"
WORK="$(mktemp -d "$CACHE_ROOT.work.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

# --- private apt state with deb-src entries for Debian's own repositories -------------------
APT_DIR="$WORK/apt"
mkdir -p "$APT_DIR/sources.list.d" "$APT_DIR/state/lists/partial" "$APT_DIR/cache/archives/partial"
: > "$APT_DIR/sources.list"
# The same repositories (and suites) the system uses for its binary packages, limited to Debian's
# signed ones, as source entries.
write_source_entries() {
    apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT) $(ORIGIN) $(TRUSTED)' \
            "Identifier: Packages" | sort -u |
        while read -r uri release component origin trusted; do
            [ "$origin" = "Debian" ] && [ "$trusted" = "yes" ] || continue
            printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n' \
                "$uri" "$release" "$component"
        done > "$APT_DIR/sources.list.d/debian-src.sources"
    [ -s "$APT_DIR/sources.list.d/debian-src.sources" ]
}
# The repositories' origin is known only once the system's package lists exist.
if ! write_source_entries && [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq >&2
    write_source_entries || true
fi
if [ ! -s "$APT_DIR/sources.list.d/debian-src.sources" ]; then
    echo "No Debian repository found in the apt configuration (run apt-get update first)" >&2
    exit 1
fi

APT_OPTS=(-o "Dir::Etc::SourceList=$APT_DIR/sources.list"
          -o "Dir::Etc::SourceParts=$APT_DIR/sources.list.d"
          -o "Dir::State=$APT_DIR/state"
          -o "Dir::State::status=/var/lib/dpkg/status"
          -o "Dir::Cache=$APT_DIR/cache"
          -o "APT::Sandbox::User=$(id -un)"
          -o "Debug::NoLocking=true")
apt-get "${APT_OPTS[@]}" -qq update >&2

# Fetches and unpacks one source package: the wanted version if the repositories serve it, else
# the newest one they do serve (a mirror may lack a security update's sources).
fetch_source() {
    local pkg="$1" wanted="$2" v
    local offered
    offered="$(apt-cache "${APT_OPTS[@]}" showsrc --only-source "$pkg" 2>/dev/null |
               awk '/^Version:/ {print $2}' | sort -u | sort -r -V)"
    for v in "$wanted" $offered; do
        if (cd "$WORK/src" && apt-get "${APT_OPTS[@]}" -qq source "$pkg=$v" >/dev/null 2>&1); then
            [ "$v" = "$wanted" ] || log "$pkg $wanted is not served; built $v instead" >&2
            echo "$v"
            return 0
        fi
        rm -rf "$WORK/src/${pkg}"[-_]*
    done
    echo "apt-get source $pkg failed for every offered version ($wanted $offered)" >&2
    return 1
}
mkdir -p "$WORK/src"
PNG_BUILT="$(fetch_source libpng1.6 "$PNG_VERSION")"
JPEG_BUILT="$(fetch_source libjpeg-turbo "$JPEG_VERSION")"
PNG_SRC="$(find "$WORK/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n1)"
JPEG_SRC="$(find "$WORK/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n1)"
[ -d "$PNG_SRC" ] && [ -d "$JPEG_SRC" ] || { echo "apt-get source left no source tree" >&2; exit 1; }

STAGE="$WORK/prefix"
JOBS="$(jobs_count)"
# Fixed flags and no build paths in the objects, so a rebuild gives the same bytes.
COMMON_CMAKE=(-DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release
              -DCMAKE_INSTALL_PREFIX="$STAGE" -DCMAKE_C_FLAGS="-ffile-prefix-map=$WORK=."
              -DCMAKE_POLICY_DEFAULT_CMP0091=NEW)

# --- libpng (zlib comes from libz-mingw-w64-dev) --------------------------------------------
cmake -S "$PNG_SRC" -B "$WORK/build-png" "${COMMON_CMAKE[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON -DPNG_HARDWARE_OPTIMIZATIONS=ON -Wno-dev >/dev/null
cmake --build "$WORK/build-png" -j "$JOBS" >/dev/null
cmake --install "$WORK/build-png" >/dev/null

# --- libjpeg-turbo (plain C: no SIMD, so no nasm; JUCE decodes few JPEGs) ---------------------
cmake -S "$JPEG_SRC" -B "$WORK/build-jpeg" "${COMMON_CMAKE[@]}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF \
    -DWITH_JPEG8=OFF -DREQUIRE_SIMD=OFF >/dev/null
cmake --build "$WORK/build-jpeg" -j "$JOBS" --target jpeg-static >/dev/null
mkdir -p "$STAGE/lib" "$STAGE/include/libjpeg-turbo"
cp "$WORK/build-jpeg/libjpeg.a" "$STAGE/lib/libjpeg.a"
cp "$WORK/build-jpeg/jconfig.h" "$JPEG_SRC/jmorecfg.h" "$JPEG_SRC/jpeglib.h" "$JPEG_SRC/jerror.h" \
   "$STAGE/include/libjpeg-turbo/"
# JUCE defines JPEG_INTERNALS before including jpeglib.h, which then includes jpegint.h.
cp "$JPEG_SRC/jpegint.h" "$STAGE/include/libjpeg-turbo/"

# JUCE includes <jpeglib.h> inside its own namespace and then names `boolean` from that namespace.
# On Windows, jmorecfg.h leaves `boolean` to the global one from windows.h (rpcndr.h), so the
# namespace would have none: this front header declares the same type there first.
cat > "$STAGE/include/jpeglib.h" <<'EOF'
/* Front header for JUCE's JPEG reader on MinGW: see scripts/windows/build-libs.sh. */
#ifndef VESK_MINGW_JPEGLIB_FRONT_H
#define VESK_MINGW_JPEGLIB_FRONT_H
typedef unsigned char boolean;
#include "libjpeg-turbo/jpeglib.h"
#endif
EOF

cat > "$STAGE/SOURCES.txt" <<EOF
libpng1.6 $PNG_BUILT (Debian source package; the build machine has $PNG_VERSION)
libjpeg-turbo $JPEG_BUILT (Debian source package; the build machine has $JPEG_VERSION)
compiler x86_64-w64-mingw32-gcc-posix $GCC_VERSION
EOF
touch "$STAGE/.complete"

mkdir -p "$CACHE_ROOT"
rm -rf "$PREFIX"
mv "$STAGE" "$PREFIX"
log "MinGW libraries ready: $PREFIX" >&2
echo "$PREFIX"
