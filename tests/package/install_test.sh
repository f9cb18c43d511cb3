#!/usr/bin/env bash
# `cmake --install` to a fresh prefix gives a working bin/audiff and share/man/man1/audiff.1, and
# bin/audiff-decode with share/man/man1/audiff-decode.1 (beside MAN_PAGE in the sources).
# Usage: install_test.sh BUILD_DIR MAN_PAGE
set -euo pipefail
build_dir=$1 man_page=$2
source "$(dirname "$0")/fixtures.sh"
make_work_dir
require cmake cmake
prefix=$work_dir/prefix

if ! cmake --install "$build_dir" --prefix "$prefix" >"$work_dir/install.log" 2>&1; then
    echo "FAIL: cmake --install $build_dir --prefix $prefix" >&2
    cat "$work_dir/install.log" >&2
    exit 1
fi
[ -x "$prefix/bin/audiff" ] || { echo "FAIL: no executable $prefix/bin/audiff" >&2; exit 1; }
if ! cmp -s "$man_page" "$prefix/share/man/man1/audiff.1"; then
    echo "FAIL: $prefix/share/man/man1/audiff.1 is missing or differs from $man_page" >&2
    exit 1
fi
echo "ok: installed bin/audiff and share/man/man1/audiff.1"
[ -x "$prefix/bin/audiff-decode" ] || { echo "FAIL: no executable $prefix/bin/audiff-decode" >&2; exit 1; }
if ! cmp -s "$(dirname "$man_page")/audiff-decode.1" "$prefix/share/man/man1/audiff-decode.1"; then
    echo "FAIL: $prefix/share/man/man1/audiff-decode.1 is missing or differs from the source" >&2
    exit 1
fi
echo "ok: installed bin/audiff-decode and share/man/man1/audiff-decode.1"

mkdir "$work_dir/run"
write_fixtures "$work_dir/run"
failed=0
check_fixture_run "$prefix/bin/audiff" "$work_dir/run" || failed=1
check_decode_run "$prefix/bin/audiff-decode" "$prefix/bin/audiff" "$work_dir/run" || failed=1
exit "$failed"
