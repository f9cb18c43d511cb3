# Small sound files and the report that audiff gives on them, for the installation tests.
# Sourced by the test scripts of this directory; needs only printf.

# write_fixtures DIR: writes DIR/tone.wav, a 16-bit mono PCM WAV of 8 samples
# (0 1000 2000 1000 0 -1000 -2000 -1000), and DIR/tone.raw, raw 16-bit PCM of 10 samples that
# differ from it by 2 at the third position and go on with 0 and 3.
write_fixtures() {
    # RIFF size 52, fmt size 16, tag 1, 1 channel, 8000 Hz, 16000 bytes/s, align 2, 16 bits, D 16.
    printf 'RIFF\064\000\000\000WAVEfmt \020\000\000\000\001\000\001\000\100\037\000\000' >"$1/tone.wav"
    printf '\200\076\000\000\002\000\020\000data\020\000\000\000' >>"$1/tone.wav"
    printf '\000\000\350\003\320\007\350\003\000\000\030\374\060\370\030\374' >>"$1/tone.wav"
    printf '\000\000\350\003\322\007\350\003\000\000\030\374\060\370\030\374\000\000\003\000' >"$1/tone.raw"
}

# check_fixture_run AUDIFF DIR: runs AUDIFF on the two fixtures inside DIR and fails unless its
# standard output, standard error and exit status are the expected ones.
check_fixture_run() {
    local audiff=$1 dir=$2 status=0
    (cd "$dir" && "$audiff" tone.wav tone.raw >run.out 2>run.err) || status=$?
    printf '%s\n' \
        'Sound signal comparator v1.0 beta  Copyright (C) 2026 The audiff developers' \
        "tone.wav	WAV	8 samples" \
        "tone.raw	RAW16	10 samples" \
        'Comparing...' \
        'The files are of different sizes. The gap is filled with zero.' \
        'Max. abs. value in the 1st file: 2000' \
        'Max. abs. value in the 2nd file: 2002' \
        'Max. error: 3' \
        'Mean square error: 1.3' \
        'Root mean square error:      1.140' >"$dir/run.expected"
    if [ "$status" -ne 0 ] || [ -s "$dir/run.err" ] || ! cmp -s "$dir/run.expected" "$dir/run.out"; then
        echo "FAIL: $audiff tone.wav tone.raw: exit status $status" >&2
        cat "$dir/run.err" >&2
        diff -u "$dir/run.expected" "$dir/run.out" >&2 || true
        return 1
    fi
    echo "ok: $audiff compares the fixtures"
}

# check_decode_run DECODE AUDIFF DIR: decodes DIR/tone.wav with DECODE, to a file and to a pipe,
# and fails unless each output is byte for byte the fixture (a 16-bit mono WAV with the plain
# header is written back as it stands) and AUDIFF finds no difference.
check_decode_run() {
    local decode=$1 audiff=$2 dir=$3 status=0
    (cd "$dir" && "$decode" tone.wav decoded.wav 2>decode.err && "$decode" tone.wav - >piped.wav 2>>decode.err) \
        || status=$?
    if [ "$status" -ne 0 ] || [ -s "$dir/decode.err" ] || ! cmp -s "$dir/tone.wav" "$dir/decoded.wav" \
        || ! cmp -s "$dir/tone.wav" "$dir/piped.wav"; then
        echo "FAIL: $decode tone.wav decoded.wav: exit status $status" >&2
        cat "$dir/decode.err" >&2
        cmp "$dir/tone.wav" "$dir/decoded.wav" >&2 || true
        return 1
    fi
    if ! (cd "$dir" && "$audiff" tone.wav decoded.wav) | grep -qx 'Max. error: 0'; then
        echo "FAIL: $audiff finds the decoded fixture different" >&2
        return 1
    fi
    echo "ok: $decode writes the fixture back as it stands"
}

# make_work_dir: sets work_dir to a fresh directory that is removed when the script exits.
make_work_dir() {
    work_dir=$(mktemp -d "${TMPDIR:-/tmp}/audiff-test.XXXXXX")
    trap 'rm -rf "$work_dir"' EXIT
}

# require COMMAND PACKAGE: fails the test at once, naming the Debian package, when COMMAND is missing.
require() {
    command -v "$1" >/dev/null || { echo "FAIL: $1 is not installed (Debian package $2)" >&2; exit 1; }
}
