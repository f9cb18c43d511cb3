#!/usr/bin/env bash
# The Debian package that CPack makes passes lintian without a single error or warning.
# Usage: lintian_test.sh BUILD_DIR
set -euo pipefail
build_dir=$(cd "$1" && pwd -P)
source "$(dirname "$0")/fixtures.sh"
make_work_dir
require cpack cmake
require lintian lintian

if ! cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work_dir/package" >"$work_dir/cpack.log" 2>&1; then
    echo "FAIL: cpack -G DEB" >&2
    cat "$work_dir/cpack.log" >&2
    exit 1
fi
deb=$(ls "$work_dir"/package/*.deb)
# Informational tags are shown, but only errors and warnings fail the package.
if ! lintian --fail-on error,warning --display-info "$deb" >"$work_dir/lintian.out" 2>&1; then
    echo "FAIL: lintian on $(basename "$deb"):" >&2
    cat "$work_dir/lintian.out" >&2
    exit 1
fi
cat "$work_dir/lintian.out"
echo "ok: lintian accepts $(basename "$deb")"
