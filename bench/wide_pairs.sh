#!/usr/bin/env bash
# The comparison of a wide pair end to end against cat of the same two files: the default report
# and --detail, in rounds that run each command once in turn (cat, audiff, and BASELINE when it
# is given), and the median wall time of each with its ratio to cat's. The outputs of AUDIFF and
# BASELINE (default, --detail, --json) must be the same bytes.
#
# Usage: bench/wide_pairs.sh first.wav second.wav
#   The pair is made, for instance in /dev/shm, by
#   build/bench/make_wide_wav_pair first.wav second.wav 268435456 float32   (or pcm24)
# Environment:
#   BUILD_DIR   build folder with audiff (default: build)
#   AUDIFF      the audiff binary to measure (default: $BUILD_DIR/audiff)
#   BASELINE    a second audiff binary, run in turn with AUDIFF
#   ROUNDS      rounds (default 9)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build}
audiff=${AUDIFF:-$build/audiff}
baseline=${BASELINE:-}
rounds=${ROUNDS:-9}
[ $# -eq 2 ] || { echo "usage: $0 first.wav second.wav" >&2; exit 2; }
first=$1
second=$2
for tool in "$audiff" ${baseline:+"$baseline"}; do
    [ -x "$tool" ] || { echo "missing $tool: build first (cmake --build $build)" >&2; exit 1; }
done

if [ -n "$baseline" ]; then
    for option in "" --detail --json; do
        cmp <("$audiff" $option "$first" "$second" 2>&1) <("$baseline" $option "$first" "$second" 2>&1) ||
            { echo "the outputs differ with '$option'" >&2; exit 1; }
    done
fi

# Microseconds of one run of the command.
elapsed() {
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}

for _ in $(seq "$rounds"); do
    echo "cat $(elapsed sh -c 'cat "$0" "$1" > /dev/null' "$first" "$second")"
    for option in default --detail; do
        flag=${option#default}
        echo "audiff$flag $(elapsed "$audiff" $flag "$first" "$second")"
        [ -z "$baseline" ] || echo "baseline$flag $(elapsed "$baseline" $flag "$first" "$second")"
    done
done | awk '
    { times[$1] = times[$1] " " $2; if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } }
    function median(list,    v, k, i, j, t) {
        k = split(list, v, " ")
        for (i = 2; i <= k; ++i)
            for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
        return k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
    }
    END {
        base = median(times["cat"])
        for (i = 1; i <= n; ++i)
            printf "%-16s %.4f s  %.3f x cat\n", order[i], median(times[order[i]]) / 1e6, median(times[order[i]]) / base
    }'
