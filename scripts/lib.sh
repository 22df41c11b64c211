# Shared helpers for the project's scripts (sourced, not run).

VESK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export VESK_ROOT

# One compiler cache for every build folder; paths below the checkout are hashed relative to it,
# so a fresh clone in another folder reuses what an earlier clone compiled.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$VESK_ROOT}"
# With -g the compiler writes its working folder into the object, so ccache keys such builds on
# that folder and a clone elsewhere would compile everything again. Builds with debug info (the
# sanitizer and fuzz builds) add this map: the objects name paths relative to the checkout, and
# ccache keys on those instead.
VESK_DEBUG_PREFIX_MAP="-fdebug-prefix-map=$VESK_ROOT=."

# What a Release build of the plug-ins, the standalone and vesk-render needs.
VESK_BUILD_PACKAGES=(cmake make g++ pkg-config ccache patch juce-modules-source juce-tools
    libasound2-dev libjack-jackd2-dev libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev libflac-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev)
# help2man makes vesk-render's manual page from its --help at build time.
VESK_BUILD_PACKAGES+=(help2man)

# What the test suite needs on top: GoogleTest, Benchmark, a headless X server, fonts that render
# the same everywhere, image tools, clang for the sanitizer and fuzzing builds, and for the LV2
# tests lilv with the LV2 specification, the validator (sord_validate), Debian's lv2file, jalv
# with JACK's dummy backend, and XTest to drag a knob of the UI.
VESK_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth x11-utils x11-apps
    xdotool imagemagick fonts-dejavu-core clang libclang-rt-14-dev liblilv-dev lv2-dev
    sordi lv2file jalv jackd2 libxtst-dev)

log() { printf '\033[1m==> %s\033[0m\n' "$*" >&2; }

# Whether dpkg has the named package installed (not merely known, or removed with its settings).
package_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# Installs the named Debian packages that are missing. As root it runs apt-get itself; otherwise
# it prints the exact command to run and fails.
ensure_packages() {
    local missing=()
    local p
    for p in "$@"; do
        package_installed "$p" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Run:" >&2
        echo "sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
        return 1
    fi

    log "Installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The one version of everything, as the top CMakeLists.txt's project() line declares it.
project_version() {
    sed -n 's/^project(VESK VERSION \([0-9][0-9.]*\).*/\1/p' "$VESK_ROOT/CMakeLists.txt"
}

# The same for a script that cannot go on without it: says so and fails when there is none, so
# that VERSION="$(required_project_version)" stops a script run with set -e.
required_project_version() {
    local version
    version="$(project_version)"
    [ -n "$version" ] || { echo "no version in the project() line of CMakeLists.txt" >&2; return 1; }
    echo "$version"
}

jobs_count() { nproc 2>/dev/null || echo 2; }

# Packs a configured build as its Debian package: pack_deb BUILD_DIR DEB LOG. The package target
# first brings the build up to date (a no-op right after a build); CPack's output goes to LOG,
# whose end is shown when packing fails or makes no DEB.
pack_deb() {
    local build_dir="$1" deb="$2" log_file="$3"
    rm -f "$build_dir"/vesk-demo_*.deb
    cmake --build "$build_dir" --target package -j "$(jobs_count)" > "$log_file" 2>&1 ||
        { tail -n 40 "$log_file" >&2; return 1; }
    [ -f "$deb" ] || { echo "CPack made no $deb:" >&2; ls "$build_dir"/*.deb >&2 || true; return 1; }
}

# Configures and builds one build folder: configure_and_build DIR [cmake options...]
configure_and_build() {
    local dir="$1"; shift
    cmake -S "$VESK_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@" >/dev/null
    cmake --build "$dir" -j "$(jobs_count)"
}

# Starts a private Xvfb (unless DISPLAY already works) and exports DISPLAY. JUCE 7.0.5 looks up its
# window-manager atoms only if they exist, which they do not on a bare X server with no window
# manager: intern them once, and keep the server from resetting so they stay.
start_xvfb() {
    if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
        return 0
    fi
    local n=${VESK_XVFB_DISPLAY:-97}
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1920x1080x24 -noreset -nolisten tcp >/dev/null 2>&1 &
    VESK_XVFB_PID=$!
    export DISPLAY=":$n"
    local i
    for i in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    local a
    for a in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
             _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_WM_NAME _NET_WM_ICON \
             _NET_WM_WINDOW_TYPE_NORMAL _NET_FRAME_EXTENTS _NET_WM_STATE_FULLSCREEN _MOTIF_WM_HINTS \
             _NET_WM_STATE_SKIP_TASKBAR _NET_WM_WINDOW_TYPE_COMBO _NET_WM_WINDOW_TYPE_DIALOG \
             _NET_WM_WINDOW_TYPE_UTILITY XdndAware XdndEnter XdndLeave XdndPosition XdndStatus \
             XdndDrop XdndFinished XdndSelection XdndTypeList XdndActionList XdndActionDescription \
             XdndActionCopy XdndActionPrivate _NET_ACTIVE_WINDOW; do
        xprop -root -f SEED_ATOM 32a -set SEED_ATOM "$a"
    done
    trap 'kill ${VESK_XVFB_PID:-} 2>/dev/null || true' EXIT
}
