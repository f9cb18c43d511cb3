#!/usr/bin/env bash
# `cmake --install` to a fresh prefix gives a working bin/audiff and share/man/man1/audiff.1.gz, and
# bin/audiff-decode with share/man/man1/audiff-decode.1.gz (beside MAN_PAGE in the sources), each
# page the source compressed, with the licence and the changelog in share/doc/audiff.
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
require gzip gzip
# A page installed compressed holds the source's bytes.
same_page() { [ -f "$2" ] && gzip -dc "$2" | cmp -s "$1" -; }
if ! same_page "$man_page" "$prefix/share/man/man1/audiff.1.gz"; then
    echo "FAIL: $prefix/share/man/man1/audiff.1.gz is missing or differs from $man_page" >&2
    exit 1
fi
echo "ok: installed bin/audiff and share/man/man1/audiff.1.gz"
[ -x "$prefix/bin/audiff-decode" ] || { echo "FAIL: no executable $prefix/bin/audiff-decode" >&2; exit 1; }
if ! same_page "$(dirname "$man_page")/audiff-decode.1" "$prefix/share/man/man1/audiff-decode.1.gz"; then
    echo "FAIL: $prefix/share/man/man1/audiff-decode.1.gz is missing or differs from the source" >&2
    exit 1
fi
echo "ok: installed bin/audiff-decode and share/man/man1/audiff-decode.1.gz"
for doc in copyright changelog.gz NOTICES; do
    [ -s "$prefix/share/doc/audiff/$doc" ] || { echo "FAIL: no $prefix/share/doc/audiff/$doc" >&2; exit 1; }
done
grep -q '^License: Expat' "$prefix/share/doc/audiff/copyright" || { echo "FAIL: the copyright file names no licence" >&2; exit 1; }
grep -q '^Eigen 3' "$prefix/share/doc/audiff/NOTICES" || { echo "FAIL: NOTICES lacks Eigen's notice" >&2; exit 1; }
echo "ok: installed share/doc/audiff/copyright, changelog.gz and NOTICES"

mkdir "$work_dir/run"
write_fixtures "$work_dir/run"
failed=0
check_fixture_run "$prefix/bin/audiff" "$work_dir/run" || failed=1
check_decode_run "$prefix/bin/audiff-decode" "$prefix/bin/audiff" "$work_dir/run" || failed=1
exit "$failed"
