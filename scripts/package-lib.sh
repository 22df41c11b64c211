# Shared by the package suites in scripts/suites/ (sourced after lib.sh): the build they pack,
# the package it makes, and how they report each check.

BUILD_DIR="${BUILD_DIR:-${VESK_BUILD_DIR:-$VESK_ROOT/build}}"
VERSION="$(required_project_version)"
DEB="$BUILD_DIR/vesk-demo_${VERSION}_amd64.deb"
LV2_URI="https://quorvex.example/plugins/vesk-demo"
[ -f "$BUILD_DIR/CPackConfig.cmake" ] || { echo "no configured build in $BUILD_DIR (run scripts/test.sh)" >&2; exit 1; }

# Every check runs; the suite fails at its end if any did.
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }
pass() { echo "ok:   $*"; }
