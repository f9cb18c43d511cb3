#!/usr/bin/env bash
# `cpack -G TGZ` builds audiff-<version>-linux-<processor>.tar.gz: statically linked audiff and
# audiff-decode, their manual pages, the licence and the README under one folder; unpacked, both
# programs run on the fixtures, and audiff on the samples as the build's binary does.
# Usage: archive_test.sh BUILD_DIR SOURCE_DIR VERSION PROCESSOR
set -euo pipefail
build_dir=$(cd "$1" && pwd -P) source_dir=$(cd "$2" && pwd -P) version=$3 processor=$4
source "$(dirname "$0")/fixtures.sh"
make_work_dir
require cpack cmake
require readelf binutils
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

if ! cpack -G TGZ --config "$build_dir/CPackConfig.cmake" -B "$work_dir/package" >"$work_dir/cpack.log" 2>&1; then
    echo "FAIL: cpack -G TGZ" >&2
    cat "$work_dir/cpack.log" >&2
    exit 1
fi
name=audiff-$version-linux-$processor
archive=$work_dir/package/$name.tar.gz
[ -f "$archive" ] || { echo "FAIL: cpack made no $name.tar.gz; it made: $(ls "$work_dir/package")" >&2; exit 1; }
echo "ok: built $name.tar.gz"

tar -xzf "$archive" -C "$work_dir"
root=$work_dir/$name
for path in bin/audiff bin/audiff-decode share/man/man1/audiff.1.gz share/man/man1/audiff-decode.1.gz LICENSE NOTICES README.md; do
    [ -s "$root/$path" ] || fail "the archive does not hold $name/$path"
done
for program in audiff audiff-decode; do
    # A static program asks the loader for no library.
    if readelf -d "$root/bin/$program" 2>/dev/null | grep -q NEEDED; then
        fail "bin/$program is linked dynamically: $(readelf -d "$root/bin/$program" | grep NEEDED | tr -s ' ')"
    fi
done
# The notices of both libraries compiled in: the JSON writer's MIT licence, Eigen's MPL-2.0.
grep -q '^JSON for Modern C++' "$root/NOTICES" || fail "NOTICES lacks the JSON library's notice"
grep -q '^Eigen 3' "$root/NOTICES" && grep -q '^Mozilla Public License Version 2.0' "$root/NOTICES" \
    || fail "NOTICES lacks Eigen's MPL-2.0 notice"
[ "$failed" -eq 0 ] || exit 1

mkdir "$work_dir/run"
write_fixtures "$work_dir/run"
check_fixture_run "$root/bin/audiff" "$work_dir/run" || failed=1
check_decode_run "$root/bin/audiff-decode" "$root/bin/audiff" "$work_dir/run" || failed=1
for second in tone8.wav tone_noise.raw tone.acm; do
    (cd "$source_dir" && "$root/bin/audiff" samples/tone16.wav "samples/$second") >"$work_dir/archived.out" 2>&1 || true
    (cd "$source_dir" && "$build_dir/audiff" samples/tone16.wav "samples/$second") >"$work_dir/built.out" 2>&1 || true
    cmp -s "$work_dir/built.out" "$work_dir/archived.out" || fail "the archived audiff differs from the build's on samples/$second"
done
[ "$failed" -eq 0 ] && echo "ok: the archived programs run as the built ones"
exit "$failed"
