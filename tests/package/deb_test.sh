#!/usr/bin/env bash
# `cpack -G DEB` builds audiff_<version>_<arch>.deb with the usual control fields; unpacked with
# dpkg-deb -x, its binaries run on the fixtures, and audiff on the samples as the build's binary does.
# A build with libsndfile (WITH_SNDFILE ON) depends on libsndfile1, and its copyright file and
# NOTICES name it as linked dynamically.
# Usage: deb_test.sh BUILD_DIR SOURCE_DIR VERSION [WITH_SNDFILE]
set -euo pipefail
build_dir=$(cd "$1" && pwd -P) source_dir=$(cd "$2" && pwd -P) version=$3 with_sndfile=${4:-OFF}
source "$(dirname "$0")/fixtures.sh"
make_work_dir
require cpack cmake
require dpkg-deb dpkg
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

if ! cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work_dir/package" >"$work_dir/cpack.log" 2>&1; then
    echo "FAIL: cpack -G DEB" >&2
    cat "$work_dir/cpack.log" >&2
    exit 1
fi
arch=$(dpkg --print-architecture)
deb=$work_dir/package/audiff_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
    echo "FAIL: cpack made no $(basename "$deb"); it made:" >&2
    ls "$work_dir/package" >&2
    exit 1
fi
echo "ok: built $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = audiff ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture), not $arch"
[ "$(field Section)" = sound ] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^\>]+@[^\>]+\>$ ]] || fail "Maintainer is not 'Name <address>': $(field Maintainer)"
[[ "$(field Description)" == "measure the difference between two sound signals"$'\n'* ]] \
    || fail "Description lacks its summary line and long text"
depends=",$(field Depends | tr -d ' '),"
libraries=(libc6 libstdc++6)
[ "$with_sndfile" = ON ] && libraries+=(libsndfile1)
for library in "${libraries[@]}"; do
    [[ $depends == *",$library,"* || $depends == *",$library("* ]] || fail "Depends does not name $library: $depends"
done

dpkg-deb -c "$deb" | awk '{ print $NF }' >"$work_dir/contents"
for path in ./usr/bin/audiff ./usr/share/man/man1/audiff.1.gz ./usr/bin/audiff-decode ./usr/share/man/man1/audiff-decode.1.gz \
    ./usr/share/doc/audiff/copyright ./usr/share/doc/audiff/changelog.gz ./usr/share/doc/audiff/NOTICES; do
    grep -qx -- "$path" "$work_dir/contents" || fail "the package does not hold $path"
done

dpkg-deb -x "$deb" "$work_dir/root"
binary=$work_dir/root/usr/bin/audiff
decode_binary=$work_dir/root/usr/bin/audiff-decode
[ -x "$binary" ] || { echo "FAIL: no executable usr/bin/audiff in the package" >&2; exit 1; }
[ -x "$decode_binary" ] || { echo "FAIL: no executable usr/bin/audiff-decode in the package" >&2; exit 1; }
if [ "$with_sndfile" = ON ]; then
    doc=$work_dir/root/usr/share/doc/audiff
    grep -q 'libsndfile (LGPL-2.1-or-later' "$doc/copyright" || fail "the copyright file does not name libsndfile"
    grep -q '^libsndfile, the reader of those formats, linked dynamically' "$doc/NOTICES" \
        || fail "NOTICES does not name libsndfile as linked dynamically"
fi
# The version that users read, also where it is written out by hand: the manual pages' footers
# and the changelog's newest entry.
for page in audiff audiff-decode; do
    gzip -dc "$work_dir/root/usr/share/man/man1/$page.1.gz" | grep -q "^\.TH .* \"audiff $version\" " \
        || fail "the footer of $page.1 does not say audiff $version"
done
gzip -dc "$work_dir/root/usr/share/doc/audiff/changelog.gz" | head -n 1 | grep -qF "audiff ($version) " \
    || fail "the changelog's newest entry is not $version"
if [[ $depends == *,libasan* || $depends == *,libubsan* ]]; then
    # The sanitizers keep source file names for their reports; such a build is never shipped.
    echo "note: a sanitizer build; the binary is not checked for build paths"
else
    for dir in "$source_dir" "$build_dir"; do
        for packaged in "$binary" "$decode_binary"; do
            ! grep -qaF -- "$dir" "$packaged" || fail "the packaged $(basename "$packaged") holds the path $dir"
        done
    done
fi

mkdir "$work_dir/run"
write_fixtures "$work_dir/run"
check_fixture_run "$binary" "$work_dir/run" || failed=1
check_decode_run "$decode_binary" "$binary" "$work_dir/run" || failed=1

# On the bundled samples the packaged binary prints what the build's binary prints.
run_on_samples() {
    local status=0
    (cd "$source_dir" && "$@") 2>&1 || status=$?
    echo "exit status $status"
}
compared=0
for second in tone16.wav tone8.wav tone_noise.raw tone.acm; do
    [ -f "$source_dir/samples/tone16.wav" ] && [ -f "$source_dir/samples/$second" ] || continue
    compared=$((compared + 1))
    run_on_samples "$binary" samples/tone16.wav "samples/$second" >"$work_dir/packaged.out"
    run_on_samples "$build_dir/audiff" samples/tone16.wav "samples/$second" >"$work_dir/built.out"
    if grep -qx 'exit status 0' "$work_dir/packaged.out" && cmp -s "$work_dir/built.out" "$work_dir/packaged.out"; then
        echo "ok: the packaged binary compares samples/tone16.wav with samples/$second"
    else
        fail "the packaged binary on samples/tone16.wav samples/$second (- built, + packaged):"
        diff -u "$work_dir/built.out" "$work_dir/packaged.out" >&2 || true
    fi
done
[ "$compared" -gt 0 ] || echo "note: no samples in $source_dir/samples yet; checked on the fixtures only"

exit "$failed"
