#!/usr/bin/env bash
# Inputs whose cost must follow their bytes, not what their headers or blocks claim: the WAV
# chunk walk over a run of empty chunks, and ACM blocks that each fail at an invalid fill code in
# their last column. Prints the median wall time of each (and the peak RSS of one run under
# /usr/bin/time -v), and the ratios that have a bound:
#   50 MB WAV of 8-byte chunks           within 10 x a plain 50 MB WAV
#   2 MB ACM, levels 4, 4095 rows        within 0.3 s, and within 5 x the same stream with 1 row
#   2 MB ACM, levels 15, 4095 rows       within 1 s, and within 5 x the same stream with 1 row
#
# Usage: bench/input_costs.sh
# Environment:
#   BUILD_DIR   build folder with audiff and bench/make_costly_inputs (default: build)
#   AUDIFF      the audiff binary to measure (default: $BUILD_DIR/audiff)
#   BASELINE    a second audiff binary, run in turn with AUDIFF; its output must match
#   RUNS        timed runs per command (default 7)
#   WORK_DIR    where the temporary folder is made (default: $TMPDIR or /tmp)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build}
audiff=${AUDIFF:-$build/audiff}
generator=$build/bench/make_costly_inputs
baseline=${BASELINE:-}
runs=${RUNS:-7}
for tool in "$audiff" "$generator" ${baseline:+"$baseline"}; do
    [ -x "$tool" ] || { echo "missing $tool: build first (cmake --build $build)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d "${WORK_DIR:-${TMPDIR:-/tmp}}/audiff-costs-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$generator" chunks "$work/chunks.wav" 50000000
"$generator" plain "$work/plain.wav" 50000000
for shape in "4 4095" "4 1" "15 4095" "15 1"; do
    set -- $shape
    "$generator" invalid "$work/invalid_$1_$2.acm" $((2 << 20)) "$1" "$2"
done
: > "$work/empty.raw"

calc() {
    awk "BEGIN { printf \"%.${2}f\", $1 }"
}

# Seconds of one run, its output discarded.
wall() {
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null 2>&1 || true
    end=$(date +%s%N)
    calc "($end - $start) / 1e9" 4
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

peak_kib() {
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ { print $2 }'
}

# Times the command's arguments under AUDIFF (and BASELINE, in turn); sets a_median, b_median.
measure() {
    local a_times=() b_times=()
    if [ -n "$baseline" ] && ! cmp -s <("$audiff" "$@" 2>&1) <("$baseline" "$@" 2>&1); then
        echo "the two builds print different reports for: $*" >&2
        exit 1
    fi
    for ((i = 0; i < runs; i++)); do
        a_times+=("$(wall "$audiff" "$@")")
        [ -z "$baseline" ] || b_times+=("$(wall "$baseline" "$@")")
    done
    a_median=$(printf '%s\n' "${a_times[@]}" | median)
    a_peak=$(peak_kib "$audiff" "$@")
    b_median=
    if [ -n "$baseline" ]; then
        b_median=$(printf '%s\n' "${b_times[@]}" | median)
        b_peak=$(peak_kib "$baseline" "$@")
    fi
}

row() {
    local name=$1
    shift
    measure "$@"
    eval "t_$name=$a_median"
    if [ -n "$baseline" ]; then
        eval "b_$name=$b_median"
        printf '| %s | %s s, %s KiB | %s s, %s KiB |\n' "$name" "$a_median" "$a_peak" "$b_median" "$b_peak"
    else
        printf '| %s | %s s, %s KiB |\n' "$name" "$a_median" "$a_peak"
    fi
}

echo "medians of $runs runs"
if [ -n "$baseline" ]; then
    echo "| input | audiff | baseline |"
    echo "|---|---|---|"
else
    echo "| input | audiff |"
    echo "|---|---|"
fi
row wav_chunks "$work/chunks.wav" "$work/chunks.wav"
row wav_plain "$work/plain.wav" "$work/plain.wav"
for shape in "4 4095" "4 1" "15 4095" "15 1"; do
    set -- $shape
    row "acm_$1_$2" -acm "$work/invalid_$1_$2.acm" "$work/empty.raw"
done

for p in t ${baseline:+b}; do
    [ "$p" = t ] && echo "audiff:" || echo "baseline:"
    wc=$(eval echo \$${p}_wav_chunks); wp=$(eval echo \$${p}_wav_plain)
    a4=$(eval echo \$${p}_acm_4_4095); a41=$(eval echo \$${p}_acm_4_1)
    a15=$(eval echo \$${p}_acm_15_4095); a151=$(eval echo \$${p}_acm_15_1)
    echo "  WAV of 8-byte chunks / plain WAV: $(calc "$wc / $wp" 2) x (bound 10)"
    echo "  ACM levels 4, 4095 rows: $a4 s (bound 0.3 s); / 1 row: $(calc "$a4 / $a41" 2) x (bound 5)"
    echo "  ACM levels 15, 4095 rows: $a15 s (bound 1 s); / 1 row: $(calc "$a15 / $a151" 2) x (bound 5)"
done
