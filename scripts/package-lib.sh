# Shared by the package suites in scripts/suites/ (sourced after lib.sh): the build they pack,
# the package it makes, and how they report each check.

BUILD_DIR="${BUILD_DIR:-${VESK_BUILD_DIR:-$VESK_ROOT/build}}"
VERSION="$(required_project_version)"
# The package's architecture: the build machine's, unless a cross build says otherwise.
DEB_ARCH="${DEB_ARCH:-amd64}"
DEB="$BUILD_DIR/vesk-demo_${VERSION}_${DEB_ARCH}.deb"
LV2_URI="https://quorvex.example/plugins/vesk-demo"
[ -f "$BUILD_DIR/CPackConfig.cmake" ] || { echo "no configured build in $BUILD_DIR (run scripts/test.sh)" >&2; exit 1; }

# Every check runs; the suite fails at its end if any did.
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }
pass() { echo "ok:   $*"; }

# A control field of the package.
field() { dpkg-deb -f "$DEB" "$1"; }

# lintian over the package, as strict as it goes: run_lintian REPORT. Prints the report (kept in
# REPORT) and leaves its exit status, error count and warning count in LINTIAN_STATUS, ERRORS and
# WARNINGS; each suite judges them itself.
run_lintian() {
    local report="$1"
    LINTIAN_STATUS=0
    lintian --fail-on error --display-info --pedantic --tag-display-limit 0 "$DEB" \
        > "$report" 2> "$report.err" || LINTIAN_STATUS=$?
    cat "$report"
    grep -v 'running with root privileges' "$report.err" >&2 || true
    ERRORS="$(grep -c '^E:' "$report" || true)"
    WARNINGS="$(grep -c '^W:' "$report" || true)"
}
