#!/usr/bin/env bash
# `cpack` in the Windows cross build makes audiff-<version>-win64.zip: one folder that holds the
# two programs, linked statically (no DLL but the system's), README.txt, LICENSE.txt, NOTICES.txt, the
# manual pages as text and two samples. Unpacked, both programs run under Wine on the samples beside
# them, as README.txt shows, also on a file with a name outside ASCII, and print CR LF line ends.
# Usage: zip_test.sh BUILD_DIR SOURCE_DIR VERSION EMULATOR...
set -euo pipefail
build_dir=$(cd "$1" && pwd -P) source_dir=$(cd "$2" && pwd -P) version=$3
shift 3
emulator=("$@")
work_dir=$(mktemp -d "${TMPDIR:-/tmp}/audiff-zip-test.XXXXXX")
trap 'rm -rf "$work_dir"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

if ! cpack -G ZIP --config "$build_dir/CPackConfig.cmake" -B "$work_dir/package" >"$work_dir/cpack.log" 2>&1; then
    echo "FAIL: cpack -G ZIP" >&2
    cat "$work_dir/cpack.log" >&2
    exit 1
fi
name=audiff-$version-win64
zip=$work_dir/package/$name.zip
[ -f "$zip" ] || { echo "FAIL: cpack made no $name.zip; it made: $(ls "$work_dir/package")" >&2; exit 1; }
echo "ok: built $name.zip"
(cd "$work_dir" && cmake -E tar xf "$zip")
folder=$work_dir/$name
for file in audiff.exe audiff-decode.exe README.txt LICENSE.txt NOTICES.txt audiff.txt audiff-decode.txt tone16.wav tone.acm; do
    [ -s "$folder/$file" ] || fail "$file is not in the archive"
done
if find "$folder" -iname '*.dll' | grep -q .; then
    fail "the archive holds DLLs: $(find "$folder" -iname '*.dll')"
fi
for program in audiff.exe audiff-decode.exe; do
    # Only DLLs of Windows itself: no C++ runtime, libgcc or thread library to ship.
    dlls=$(x86_64-w64-mingw32-objdump -p "$folder/$program" | sed -n 's/^\s*DLL Name: //p')
    for dll in $dlls; do
        case "${dll,,}" in
            kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll | user32.dll | advapi32.dll | shell32.dll) ;;
            *) fail "$program needs $dll" ;;
        esac
    done
done
grep -q '^SYNOPSIS' "$folder/audiff.txt" || fail "audiff.txt is no rendered manual page"
grep -q '^SYNOPSIS' "$folder/audiff-decode.txt" || fail "audiff-decode.txt is no rendered manual page"
grep -q $'\r$' "$folder/README.txt" || fail "README.txt has no CR LF line ends"
grep -q $'^Eigen 3' "$folder/NOTICES.txt" && grep -q $'^Mozilla Public License Version 2.0\r$' "$folder/NOTICES.txt" \
    || fail "NOTICES.txt lacks Eigen's MPL-2.0 notice"

cmp -s "$folder/tone16.wav" "$source_dir/samples/tone16.wav" && cmp -s "$folder/tone.acm" "$source_dir/samples/tone.acm" \
    || fail "the samples in the archive are not the bundled ones"

# The programs as a user runs them: from the unpacked folder, on the samples beside them.
cp "$source_dir"/samples/tone16.wav "$folder/ü.wav"
run() { (cd "$folder" && LC_ALL=C.UTF-8 WINEDEBUG=-all "${emulator[@]}" "$@"); }
run ./audiff.exe tone16.wav tone.acm >"$work_dir/report" || fail "audiff.exe tone16.wav tone.acm: status $?"
grep -q $'^tone16.wav\tWAV\t' "$work_dir/report" || fail "no information line for tone16.wav: $(cat "$work_dir/report")"
grep -q $'^Root mean square error: .*\r$' "$work_dir/report" || fail "no CR LF report: $(cat -A "$work_dir/report")"
if grep -q $'[^\r]$' "$work_dir/report"; then fail "a line without CR LF: $(cat -A "$work_dir/report")"; fi
run ./audiff-decode.exe tone.acm decoded.wav || fail "audiff-decode.exe tone.acm decoded.wav: status $?"
run ./audiff.exe decoded.wav tone.acm >"$work_dir/decoded" || fail "audiff.exe decoded.wav tone.acm: status $?"
grep -q $'^Max. error: 0\r$' "$work_dir/decoded" || fail "the decoded samples differ: $(cat "$work_dir/decoded")"
run ./audiff.exe ü.wav tone16.wav >"$work_dir/utf8" || fail "audiff.exe ü.wav tone16.wav: status $?"
grep -q $'^ü.wav\tWAV\t' "$work_dir/utf8" || fail "ü.wav is not named whole: $(cat "$work_dir/utf8")"
grep -q $'^Max. error: 0\r$' "$work_dir/utf8" || fail "ü.wav differs from tone16.wav: $(cat "$work_dir/utf8")"
[ "$failed" = 0 ] && echo "ok: both programs run from the unpacked archive"
exit "$failed"
