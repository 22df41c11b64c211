# Shared settings of the arm64 scripts (sourced after scripts/lib.sh).

# The build machine's tools: those of a Linux build (VESK_BUILD_PACKAGES) but its compiler and
# libraries (CMake, ccache, JUCE's CMake package and juceaide, patch, help2man all run here),
# Debian's cross compiler for aarch64, and qemu to run the arm64 programs the build and the tests
# start.
VESK_ARM64_HOST_PACKAGES=(crossbuild-essential-arm64 qemu-user-static)
# The arm64 twins of the libraries a Linux build links (the -dev packages of VESK_BUILD_PACKAGES),
# and for the tests GoogleTest and lilv. Multiarch installs them beside the amd64 ones.
VESK_ARM64_LIBRARIES=()
for package in "${VESK_BUILD_PACKAGES[@]}"; do
    case "$package" in
        *-dev) VESK_ARM64_LIBRARIES+=("$package") ;;
        g++) ;;
        *) VESK_ARM64_HOST_PACKAGES+=("$package") ;;
    esac
done
unset package
VESK_ARM64_TEST_LIBRARIES=(libgtest-dev libgmock-dev liblilv-dev lv2-dev)

VESK_ARM64_BUILD_DIR="${VESK_ARM64_BUILD_DIR:-$VESK_ROOT/build-arm64}"
VESK_ARM64_TOOLCHAIN="$VESK_ROOT/cmake/aarch64-linux-gnu.cmake"
# Runs one arm64 program here (the loader and libraries are the multiarch ones).
VESK_QEMU="${VESK_QEMU:-qemu-aarch64-static}"

# name:arm64 for each package named.
arm64_names() { local p; for p in "$@"; do echo "$p:arm64"; done; }

# Lets dpkg and apt take arm64 packages (once per machine), then installs what is missing: the
# build machine's tools and the arm64 libraries named. Multiarch libraries must have the very
# version of their amd64 twins; one apt-get run takes both from the same package lists.
ensure_arm64_packages() {
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
        if [ "$(id -u)" -ne 0 ]; then
            echo "arm64 packages are not enabled. Run:" >&2
            echo "sudo dpkg --add-architecture arm64 && sudo apt-get update" >&2
            return 1
        fi
        log "Enabling arm64 packages (dpkg --add-architecture arm64)"
        dpkg --add-architecture arm64
        apt-get update -qq
    fi
    local libraries
    mapfile -t libraries < <(arm64_names "$@")
    ensure_packages "${VESK_ARM64_HOST_PACKAGES[@]}" "${libraries[@]}"
}

# Where the cross build leaves what it makes: arm64_artefact FOLDER [build folder].
arm64_artefact() { echo "${2:-$VESK_ARM64_BUILD_DIR}/VESK_artefacts/Release/$1"; }
