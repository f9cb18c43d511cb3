#!/usr/bin/env bash
# Files of the formats that libsndfile reads, end to end: a FLAC file that sox made from a WAV
# master is identical to it, type FLAC; MP3, Opus and Ogg Vorbis encodes of a 48 kHz master
# against it with --align: the offset found and the figures at it equal those that numpy
# computes on the same decode (libsndfile's own decode of the file by name, apart from the tool's
# reader), the offset being the delay that the library leaves in the decode: none where it trims
# the encoder's delay (an MP3 with its LAME header, Opus's pre-skip, Vorbis), the encoder's and
# the decoder's delay in an MP3 without its Xing frame. audiff-decode writes the FLAC file's
# samples as they are and the Vorbis decode at 16 bits, rounded, with its warning.
# Run only in a build with libsndfile; skipped without sox, sndfile-convert or numpy.
# Usage: library_formats_test.sh AUDIFF AUDIFF_DECODE
set -euo pipefail
audiff=$1
decoder=$2
here=$(cd "$(dirname "$0")" && pwd)
work_dir=$(mktemp -d "${TMPDIR:-/tmp}/audiff-library.XXXXXX")
trap 'rm -rf "$work_dir"' EXIT
cd "$work_dir"
python=
for candidate in python3 /usr/bin/python3; do
    if command -v "$candidate" >/dev/null && "$candidate" -c 'import numpy' 2>/dev/null; then
        python=$candidate
        break
    fi
done
[ -n "$python" ] || { echo "skipped: no Python 3 with numpy"; exit 77; }
for program in sox sndfile-convert; do
    command -v "$program" >/dev/null || { echo "skipped: no $program"; exit 77; }
done
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# same NAME EXPECTED GOT: the texts agree.
same() {
    if [ -z "$2" ] || [ "$2" != "$3" ]; then
        fail "$1"
        diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") >&2 || true
    else
        echo "ok: $1"
    fi
}

# A sweep in one channel and pink noise in the other, well below full scale, so that no decode
# reaches it: a correlation with one clear peak.
sox -R -n -r 48000 -c 2 -b 16 master.wav synth 2 sine 200-3000 pinknoise gain -8
# The lossy encoders get the master's exact values as floats: from 16-bit integers sndfile-convert
# would scale the signal up to full scale.
sox master.wav -e floating-point -b 32 master.f32.wav

# FLAC: identical, and --quiet says so by its status alone.
sox master.wav mix.flac
# Its decode as 16-bit integers, which sndfile-convert copies as they are.
sndfile-convert -pcm16 mix.flac mix.flac.wav
out=$("$audiff" mix.flac master.wav 2>err.txt) || fail "FLAC: exit status $?"
same "FLAC against its master" "$("$python" "$here/pair_report.py" mix.flac FLAC mix.flac.wav master.wav WAV master.wav)" \
    "$(tail -n +2 <<<"$out")"
grep -qx "Max. error: 0" <<<"$out" || fail "FLAC: not identical"
[ ! -s err.txt ] || fail "FLAC: standard error: $(cat err.txt)"
quiet=$("$audiff" --quiet mix.flac master.wav 2>&1) || fail "FLAC --quiet: exit status $?"
[ -z "$quiet" ] || fail "FLAC --quiet: $quiet"

# The lossy encodes, and an MP3 without its first frame, the Xing frame with the LAME header.
sndfile-convert master.f32.wav a.mp3
sndfile-convert -opus master.f32.wav a.opus
sndfile-convert -vorbis master.f32.wav a.ogg
read -r encoder_delay < <("$python" - <<'PY'
data = open("a.mp3", "rb").read()
kbps = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320][data[2] >> 4]
frame = 144 * kbps * 1000 // 48000 + (data[2] >> 1 & 1)
lame = data.find(b"LAME", 0, frame)
assert data[36:40] == b"Xing" and lame > 0
open("bare.mp3", "wb").write(data[frame:])
# The LAME header's 12-bit delay, 21 bytes behind its mark.
print(data[lame + 21] << 4 | data[lame + 22] >> 4)
PY
)
# MPEG Layer III decoders deliver 528 + 1 samples of their own delay before the first. The
# decode is the first file: where it begins late, the offset is negative.
decoder_delay=529
for case in "a.mp3 MP3 0" "a.opus OPUS 0" "a.ogg OGG 0" "bare.mp3 MP3 -$((encoder_delay + decoder_delay))"; do
    read -r file type delay <<<"$case"
    "$python" "$here/library_decode.py" "$file" "$file.wav"
    out=$("$audiff" --align "$file" master.wav 2>err.txt) || fail "$file: exit status $?"
    offset=$(sed -n 's/^Offset \(-\{0,1\}[0-9]*\) .*/\1/p' <<<"$out")
    [ "$offset" = "$delay" ] || fail "$file: offset '$offset', not the delay $delay"
    same "$file --align against the master" \
        "$("$python" "$here/pair_report.py" "$file" "$type" "$file.wav" master.wav WAV master.wav "${offset:-0}")" \
        "$(tail -n +2 <<<"$out")"
    [ ! -s err.txt ] || fail "$file: standard error: $(cat err.txt)"
done

# audiff-decode: FLAC as it is; Vorbis, a float decode, at 16 bits with the warning.
"$decoder" mix.flac flac.wav 2>err.txt || fail "audiff-decode FLAC: exit status $?"
[ ! -s err.txt ] || fail "audiff-decode FLAC: standard error: $(cat err.txt)"
"$python" "$here/wav_samples.py" flac.wav flac.raw >/dev/null
"$python" "$here/wav_samples.py" master.wav master.raw >/dev/null
cmp -s flac.raw master.raw && echo "ok: audiff-decode FLAC" || fail "audiff-decode FLAC: not the master's samples"
out=$("$audiff" flac.wav master.wav 2>&1) || fail "audiff of the decoded FLAC: exit status $?"
same "the decoded FLAC against the master" \
    "$("$python" "$here/pair_report.py" flac.wav WAV flac.wav master.wav WAV master.wav)" "$(tail -n +2 <<<"$out")"
"$decoder" a.ogg ogg.wav 2>err.txt || fail "audiff-decode Vorbis: exit status $?"
same "audiff-decode Vorbis: the warning" \
    "Warning: The samples are wider than 16 bits; they are written at 16 bits: 'a.ogg'" "$(cat err.txt)"
# The library's decode, times 32768, rounded half to even and clipped, as numpy does it.
"$python" "$here/wav_samples.py" ogg.wav ogg.raw >/dev/null
"$python" "$here/wav_samples.py" a.ogg.wav ogg_rounded.raw >/dev/null
cmp -s ogg.raw ogg_rounded.raw && echo "ok: audiff-decode Vorbis" || fail "audiff-decode Vorbis: not the rounded decode"

[ "$failed" -eq 0 ] && echo "ok: the formats of libsndfile end to end"
exit "$failed"
