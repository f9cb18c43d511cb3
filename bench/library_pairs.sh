#!/usr/bin/env bash
# A FLAC file against WAV end to end, against sndfile-cmp of the same pair and against the
# library's decoding alone: the pair that is the same samples (the FLAC file made from the first
# WAV) and the pair that differs (the second WAV against the FLAC file), in rounds that run each
# command once in turn, and the median wall time of each with its ratio to sndfile-cmp's.
# sndfile-cmp stops at the first frame that differs, so only the identical pair, which it reads
# to the end, is its figure. The outputs of AUDIFF and BASELINE (default, --detail, --json) on
# both pairs must be the same bytes.
#
# Usage: bench/library_pairs.sh first.wav second.wav first.flac
#   The files are made, for instance in /dev/shm, by
#   build/bench/make_wav_pair first.wav second.wav 1073741824 && sox first.wav first.flac
# Environment:
#   BUILD_DIR   build folder with audiff and bench/library_decode (default: build)
#   AUDIFF      the audiff binary to measure (default: $BUILD_DIR/audiff)
#   BASELINE    a second audiff binary, run in turn with AUDIFF
#   ROUNDS      rounds (default 7)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build}
audiff=${AUDIFF:-$build/audiff}
decode=$build/bench/library_decode
baseline=${BASELINE:-}
rounds=${ROUNDS:-7}
[ $# -eq 3 ] || { echo "usage: $0 first.wav second.wav first.flac" >&2; exit 2; }
first=$1
second=$2
flac=$3
for tool in "$audiff" "$decode" ${baseline:+"$baseline"}; do
    [ -x "$tool" ] || { echo "missing $tool: build first (cmake --build $build)" >&2; exit 1; }
done
command -v sndfile-cmp > /dev/null || { echo "missing sndfile-cmp (sndfile-programs)" >&2; exit 1; }

if [ -n "$baseline" ]; then
    for pair in "$flac $first" "$second $flac"; do
        for option in "" --detail --json; do
            cmp <("$audiff" $option $pair 2>&1) <("$baseline" $option $pair 2>&1) ||
                { echo "the outputs differ with '$option' on $pair" >&2; exit 1; }
        done
    done
fi

# Microseconds of one run of the command.
elapsed() {
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null 2>&1 || true
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}

for _ in $(seq "$rounds"); do
    echo "sndfile-cmp $(elapsed sndfile-cmp "$flac" "$first")"
    echo "decode-alone $(elapsed "$decode" "$flac")"
    echo "audiff-same $(elapsed "$audiff" "$flac" "$first")"
    [ -z "$baseline" ] || echo "baseline-same $(elapsed "$baseline" "$flac" "$first")"
    echo "audiff-differ $(elapsed "$audiff" "$second" "$flac")"
    [ -z "$baseline" ] || echo "baseline-differ $(elapsed "$baseline" "$second" "$flac")"
done | awk '
    { times[$1] = times[$1] " " $2; if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } }
    function median(list,    v, k, i, j, t) {
        k = split(list, v, " ")
        for (i = 2; i <= k; ++i)
            for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
        return k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
    }
    END {
        base = median(times["sndfile-cmp"])
        for (i = 1; i <= n; ++i)
            printf "%-16s %.4f s  %.3f x sndfile-cmp\n", order[i], median(times[order[i]]) / 1e6, median(times[order[i]]) / base
    }'
