#!/usr/bin/env bash
# WAV files as real writers make them (sox, Python's wave module, espeak-ng), and some of sox's in
# their RF64 and BW64 forms, are read: each set against its samples as numpy reads them, written
# out as raw 16-bit PCM (or, for samples wider than 16 bits and floats, at their exact values as a
# WAV file of 64-bit floats), gives a maximum error of 0, the same length and numpy's largest
# magnitude, with nothing on standard error. A writer that is absent skips its files; with none of
# them, or without numpy, the test is skipped.
# Usage: real_writers_test.sh AUDIFF [EMULATOR...]
set -euo pipefail
audiff=$1
shift
emulator=("$@")
here=$(cd "$(dirname "$0")" && pwd)
work_dir=$(mktemp -d "${TMPDIR:-/tmp}/audiff-writers.XXXXXX")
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
failed=0 checked=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# check FILE WIDE [READ TYPE]: audiff FILE (or READ, a file of the same samples, of type TYPE)
# against numpy's reading of FILE.
check() {
    local file=$1 wide=$2 read=${3:-$1} type=${4:-WAV}
    read -r count channels rate max_abs exact_max_abs < <("$python" "$here/wav_samples.py" "$file" "$file.raw" "$file.f64.wav")
    local out err
    if [ "$wide" = wide ]; then
        max_abs=$exact_max_abs
        out=$("${emulator[@]}" "$audiff" "$read" "$file.f64.wav" 2>"$read.err") || fail "$read: exit status $?"
    else
        out=$("${emulator[@]}" "$audiff" "$read" -16 "$file.raw" 2>"$read.err") || fail "$read: exit status $?"
    fi
    err=$(cat "$read.err")
    file=$read
    grep -qxF "$file	$type	$count samples" <<<"$out" || fail "$file: not $count samples as $type: $out"
    grep -qx "Max. error: 0" <<<"$out" || fail "$file: not equal to numpy's samples: $out"
    grep -qx "Max. abs. value in the 1st file: $max_abs" <<<"$out" || fail "$file: largest magnitude not $max_abs: $out"
    [ -z "$err" ] || fail "$file: standard error: $err"
    echo "ok: $file: $count samples, $channels channels at $rate Hz, largest $max_abs"
    checked=$((checked + 1))
}

if command -v sox >/dev/null; then
    # A chord, loud enough that the top bits matter, with a fade so that samples run through many values.
    synth=(synth 0.05 sine 440 sine 660 fade 0 0.05 0.02 gain -1)
    sox -n -r 22050 -c 1 -b 16 s16.wav "${synth[@]}"
    sox -n -r 44100 -c 2 -b 24 s24.wav "${synth[@]}"
    sox -n -r 44100 -c 1 -e floating-point -b 32 f32.wav "${synth[@]}"
    sox -n -r 48000 -c 4 -b 16 c4.wav "${synth[@]}"
    sox -n -r 8000 -c 1 -b 8 -e unsigned u8.wav "${synth[@]}"
    sox -n -r 44100 -c 1 -b 32 s32.wav "${synth[@]}"
    check s16.wav narrow
    check s24.wav wide
    check f32.wav wide
    check c4.wav narrow
    check u8.wav narrow
    check s32.wav wide
    # sox writes the extensible header for 24 bits and for more than two channels.
    for f in s24.wav c4.wav; do
        [ "$(od -An -tx1 -j20 -N2 "$f" | tr -d ' ')" = feff ] || fail "$f: sox did not write the extensible header"
    done
    # Their RF64 and BW64 forms, as RF64 writers lay them out (this sox writes none): a ds64 chunk
    # first, the 32-bit sizes 0xffffffff. Where sox reads RF64 through libsndfile, it finds the
    # same samples in the RF64 form as in the WAV file.
    for f in s24.wav f32.wav c4.wav; do
        "$python" - "$f" <<'PY'
import struct, sys
name = sys.argv[1]
d = open(name, "rb").read()
at, chunks, data_size = 12, b"", 0
while at + 8 <= len(d):
    cid, size = d[at:at + 4], struct.unpack("<I", d[at + 4:at + 8])[0]
    if cid == b"data":
        data_size = size
        chunks += b"data" + struct.pack("<I", 0xFFFFFFFF) + d[at + 8:]
        break
    chunks += d[at:at + 8 + size + (size & 1)]
    at += 8 + size + (size & 1)
for form, suffix in ((b"RF64", ".rf64"), (b"BW64", ".bw64")):
    ds64 = b"ds64" + struct.pack("<IQQQI", 28, 4 + 36 + len(chunks), data_size, 0, 0)
    open(name + suffix, "wb").write(form + struct.pack("<I", 0xFFFFFFFF) + b"WAVE" + ds64 + chunks)
PY
    done
    check s24.wav wide s24.wav.rf64 RF64
    check f32.wav wide f32.wav.bw64 RF64
    check c4.wav narrow c4.wav.rf64 RF64
    if sox -t sndfile s24.wav.rf64 -t raw rf64.raw 2>/dev/null; then
        sox s24.wav -t raw wav.raw
        cmp -s rf64.raw wav.raw || fail "libsndfile reads other samples in s24.wav.rf64"
    fi
    # Through a pipe, as in `sox in.flac -t wav - | audiff - ref.wav`.
    out=$(sox s24.wav -t wav - | "${emulator[@]}" "$audiff" - s24.wav 2>/dev/null) || fail "sox | audiff -: exit status $?"
    grep -qx "Max. error: 0" <<<"$out" || fail "sox | audiff -: $out"
else
    echo "no sox: its files are left out"
fi

# Python's wave module: 16-bit stereo with a LIST chunk added behind the fmt chunk by hand.
"$python" - <<'PY'
import struct, wave
import numpy as np
t = np.arange(3000)
left = (12000 * np.sin(t / 7.0)).astype("<i2")
right = (-9000 * np.cos(t / 11.0)).astype("<i2")
with wave.open("py.wav", "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(16000)
    w.writeframes(np.column_stack([left, right]).tobytes())
d = open("py.wav", "rb").read()
info = b"INFOISFT" + struct.pack("<I", 5) + b"test\0" + b"\0"
chunk = b"LIST" + struct.pack("<I", len(info) - 1) + info   # odd size, with its pad byte
body = d[12:36] + chunk + d[36:]
open("py_list.wav", "wb").write(b"RIFF" + struct.pack("<I", 4 + len(body)) + b"WAVE" + body)
PY
check py.wav narrow
check py_list.wav narrow

if command -v espeak-ng >/dev/null; then
    # espeak-ng writes placeholder sizes to a pipe: the data runs to the end of the file.
    espeak-ng --stdout "Two renderings of the same speech." > speech.wav
    check speech.wav narrow
    out=$(espeak-ng --stdout "Two renderings of the same speech." | "${emulator[@]}" "$audiff" - speech.wav 2>&1) \
        || fail "espeak-ng | audiff -: exit status $?"
    grep -qx "Max. error: 0" <<<"$out" || fail "espeak-ng | audiff -: $out"
else
    echo "no espeak-ng: its file is left out"
fi

[ "$checked" -gt 0 ] || { echo "skipped: no writer"; exit 77; }
[ "$failed" -eq 0 ] && echo "ok: $checked files of real writers"
exit "$failed"
