#!/usr/bin/env bash
# End-to-end benchmark of audiff: wall time against cat of the same files, peak memory and
# instructions per sample position, at 1/16, 1/4 and the whole input size; the picture of
# --plot and --diff at the whole size.
#
# Usage: bench/end_to_end.sh [data_bytes_per_file]
#   data_bytes_per_file  size of each WAV file's samples (default 1 GiB; env SIZE works too)
# Environment:
#   BUILD_DIR   build folder with audiff and bench/make_wav_pair (default: build)
#   AUDIFF      the audiff binary to measure (default: $BUILD_DIR/audiff)
#   DECODE      the audiff-decode binary to measure (default: $BUILD_DIR/audiff-decode)
#   SHORT_RUNS  runs of each command on the short pair (default 101)
#   STATIC_AUDIFF  the statically linked audiff of the short pair (default: $BUILD_DIR/static/audiff)
#   BASELINE    a second audiff binary, measured in the same runs (e.g. a build of an older commit);
#               its output must match AUDIFF's byte for byte
#   PORTABLE    the tool on the portable copy of its vector loops, whose instructions are counted
#               beside AUDIFF's (default: $BUILD_DIR/bench/audiff_portable, skipped when missing;
#               empty skips it); its output must match AUDIFF's byte for byte
#   RUNS        timed runs per command and size (default 5)
#   CALLGRIND_SAMPLES  samples per file for the instruction counts (default 5 Mi; 0 skips them)
#   WORK_DIR    where the temporary folder is made (default: $TMPDIR or /tmp)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build}
audiff=${AUDIFF:-$build/audiff}
generator=$build/bench/make_wav_pair
baseline=${BASELINE:-}
if [ -z "${PORTABLE+set}" ]; then
    portable=$build/bench/audiff_portable
    [ -x "$portable" ] || { echo "no $portable: portable counts skipped" >&2; portable=; }
else
    portable=$PORTABLE
fi
runs=${RUNS:-5}
size=${1:-${SIZE:-$((1 << 30))}}
callgrind_samples=${CALLGRIND_SAMPLES:-$((5 << 20))}

for tool in "$audiff" "$generator" ${baseline:+"$baseline"} ${portable:+"$portable"}; do
    [ -x "$tool" ] || { echo "missing $tool: build first (cmake --build $build)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d "${WORK_DIR:-${TMPDIR:-/tmp}}/audiff-e2e-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Seconds taken by a command, with its output discarded.
wall() {
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    calc "($end - $start) / 1e9" 4
}

# Evaluates an arithmetic expression, printed with the given number of decimals.
calc() {
    awk "BEGIN { printf \"%.${2}f\", $1 }"
}

median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

peak_kib() {
    /usr/bin/time -v "$@" 2>&1 > /dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}

# Instructions executed in user space (callgrind's total, start-up included).
instructions() {
    local out=$work/callgrind.out
    valgrind --tool=callgrind --callgrind-out-file="$out" "$@" > /dev/null 2>&1
    awk '/^(summary|totals):/ { print $2; exit }' "$out"
    rm -f "$out"
}

# Makes the WAV pair a.wav, b.wav with the given data size in the work folder.
make_pair() {
    "$generator" "$work/a.wav" "$work/b.wav" "$1"
}

# Stops the script unless the two builds print the same report on two files (options after them
# go before the files).
same_report() {
    local other=$1 first=$2 second=$3
    local options=("${@:4}")
    if ! cmp -s <("$audiff" "${options[@]}" "$first" "$second") <("$other" "${options[@]}" "$first" "$second"); then
        echo "output of $audiff and $other differ on $first and $second" >&2
        exit 1
    fi
}

# Times audiff and cat on two files, alternating, and prints one row: the label, the medians, the
# ratio, nanoseconds per position and peak memory (and the same for BASELINE). The reports of
# BASELINE and PORTABLE must match audiff's byte for byte. Options after the two files go to
# audiff (and BASELINE) before them.
time_pair() {
    local label=$1 positions=$2 first=$3 second=$4 run
    local options=("${@:5}")
    cat "$first" "$second" > /dev/null   # into the page cache
    [ -n "$baseline" ] && same_report "$baseline" "$first" "$second" "${options[@]}"
    [ -n "$portable" ] && same_report "$portable" "$first" "$second" "${options[@]}"
    local cat_times=() audiff_times=() baseline_times=()
    for ((run = 0; run < runs; ++run)); do
        cat_times+=("$(wall cat "$first" "$second")")
        audiff_times+=("$(wall "$audiff" "${options[@]}" "$first" "$second")")
        [ -n "$baseline" ] && baseline_times+=("$(wall "$baseline" "${options[@]}" "$first" "$second")")
    done
    local cat_median audiff_median baseline_median
    cat_median=$(median "${cat_times[@]}")
    audiff_median=$(median "${audiff_times[@]}")
    printf '%-14s %-10s %-10s %-8s %-12s %-10s' "$label" "$cat_median" "$audiff_median" \
        "$(calc "$audiff_median / $cat_median" 2)" \
        "$(calc "$audiff_median * 1e9 / $positions" 3)" \
        "$(peak_kib "$audiff" "${options[@]}" "$first" "$second")"
    if [ -n "$baseline" ]; then
        baseline_median=$(median "${baseline_times[@]}")
        printf ' %-11s %-8s %-10s' "$baseline_median" "$(calc "$baseline_median / $cat_median" 2)" \
            "$(peak_kib "$baseline" "${options[@]}" "$first" "$second")"
    fi
    echo
}

echo "== WAV against WAV, 16-bit stereo, in the page cache; $runs runs each, medians =="
echo "audiff:   $audiff"
[ -n "$baseline" ] && echo "baseline: $baseline"
[ -n "$portable" ] && echo "portable: $portable (instruction counts only)"
printf '%-14s %-10s %-10s %-8s %-12s %-10s' "bytes/file" "cat s" "audiff s" "x cat" "ns/sample" "peak KiB"
[ -n "$baseline" ] && printf ' %-11s %-8s %-10s' "baseline s" "x cat" "peak KiB"
echo
for fraction in 16 4 1; do
    bytes=$(( size / fraction / 4 * 4 ))
    make_pair "$bytes"
    time_pair "$bytes" $(( bytes / 2 )) "$work/a.wav" "$work/b.wav"
    if [ "$fraction" = 1 ]; then
        # The detailed reports, from a loop of their own, on the whole size.
        time_pair "--detail" $(( bytes / 2 )) "$work/a.wav" "$work/b.wav" --detail
        time_pair "--json" $(( bytes / 2 )) "$work/a.wav" "$work/b.wav" --json
    fi
    rm -f "$work/a.wav" "$work/b.wav"
done

# --plot: the picture of the whole-size pair, against cat and the plain report in the same runs.
echo
echo "== --plot=FILE.svg on the same pair at the whole size; $runs runs each, medians =="
bytes=$(( size / 4 * 4 ))
make_pair "$bytes"
cat "$work/a.wav" "$work/b.wav" > /dev/null
plot_cat_times=() plot_plain_times=() plot_times=()
for ((run = 0; run < runs; ++run)); do
    plot_cat_times+=("$(wall cat "$work/a.wav" "$work/b.wav")")
    plot_plain_times+=("$(wall "$audiff" "$work/a.wav" "$work/b.wav")")
    plot_times+=("$(wall "$audiff" "--plot=$work/p.svg" "$work/a.wav" "$work/b.wav")")
done
plot_cat_median=$(median "${plot_cat_times[@]}")
printf '%-34s %-10s %-8s %-10s\n' "command" "median s" "x cat" "peak KiB"
printf '%-34s %-10s %-8s %-10s\n' "cat" "$plot_cat_median" "1.00" ""
plain_median=$(median "${plot_plain_times[@]}")
plot_median=$(median "${plot_times[@]}")
printf '%-34s %-10s %-8s %-10s\n' "audiff" "$plain_median" "$(calc "$plain_median / $plot_cat_median" 2)" \
    "$(peak_kib "$audiff" "$work/a.wav" "$work/b.wav")"
printf '%-34s %-10s %-8s %-10s\n' "audiff --plot=p.svg" "$plot_median" "$(calc "$plot_median / $plot_cat_median" 2)" \
    "$(peak_kib "$audiff" "--plot=$work/p.svg" "$work/a.wav" "$work/b.wav")"
rm -f "$work/a.wav" "$work/b.wav" "$work/p.svg"

if [ "$callgrind_samples" -gt 0 ]; then
    if ! command -v valgrind > /dev/null; then
        echo "valgrind not found: instruction counts skipped" >&2
    else
        echo
        echo "== Instructions per sample position (callgrind, user space, start-up included) =="
        printf '%-12s %-14s %-8s' "samples" "audiff Ir" "Ir/sample"
        [ -n "$baseline" ] && printf ' %-14s %-8s' "baseline Ir" "Ir/sample"
        [ -n "$portable" ] && printf ' %-14s %-8s' "portable Ir" "Ir/sample"
        echo
        declare -A ir_at base_ir_at portable_ir_at
        for fraction in 16 4 1; do
            samples=$(( callgrind_samples / fraction / 2 * 2 ))
            make_pair $(( samples * 2 ))
            ir=$(instructions "$audiff" "$work/a.wav" "$work/b.wav")
            ir_at[$fraction]=$ir
            printf '%-12s %-14s %-8s' "$samples" "$ir" "$(calc "$ir / $samples" 2)"
            if [ -n "$baseline" ]; then
                base_ir=$(instructions "$baseline" "$work/a.wav" "$work/b.wav")
                base_ir_at[$fraction]=$base_ir
                printf ' %-14s %-8s' "$base_ir" "$(calc "$base_ir / $samples" 2)"
            fi
            if [ -n "$portable" ]; then
                portable_ir=$(instructions "$portable" "$work/a.wav" "$work/b.wav")
                portable_ir_at[$fraction]=$portable_ir
                printf ' %-14s %-8s' "$portable_ir" "$(calc "$portable_ir / $samples" 2)"
            fi
            echo
            rm -f "$work/a.wav" "$work/b.wav"
        done
        # The growth from 1/16 to the whole size, free of the fixed start-up cost.
        step=$(( callgrind_samples / 2 * 2 - callgrind_samples / 16 / 2 * 2 ))
        printf '%-12s %-14s %-8s' "marginal" "" "$(calc "(${ir_at[1]} - ${ir_at[16]}) / $step" 2)"
        [ -n "$baseline" ] && printf ' %-14s %-8s' "" "$(calc "(${base_ir_at[1]} - ${base_ir_at[16]}) / $step" 2)"
        [ -n "$portable" ] && printf ' %-14s %-8s' "" "$(calc "(${portable_ir_at[1]} - ${portable_ir_at[16]}) / $step" 2)"
        echo
    fi
fi

# ---------------------------------------------------------------------------------------------
# --diff: the difference of the WAV pair of the whole size written as a WAV file in the work
# folder, a new file in each run ("diff s": the file of the run before removed first, untimed)
# and over the one written before ("replace s": ext4 and others write the new data out when a
# rename replaces a file), against cat of the pair and audiff's default report in the same runs.
# ---------------------------------------------------------------------------------------------
echo
echo "== audiff --diff: the WAV pair's difference to a WAV file; $runs runs each, medians =="
printf '%-14s %-10s %-10s %-10s %-8s %-12s %-10s %-10s\n' "bytes/file" "cat s" "audiff s" "diff s" "x cat" \
    "ns/sample" "replace s" "peak KiB"
bytes=$(( size / 4 * 4 ))
make_pair "$bytes"
cat "$work/a.wav" "$work/b.wav" > /dev/null
"$audiff" --diff="$work/d.wav" "$work/a.wav" "$work/b.wav" > /dev/null
cat_times=() audiff_times=() diff_times=() replace_times=()
for ((run = 0; run < runs; ++run)); do
    cat_times+=("$(wall cat "$work/a.wav" "$work/b.wav")")
    audiff_times+=("$(wall "$audiff" "$work/a.wav" "$work/b.wav")")
    replace_times+=("$(wall "$audiff" --diff="$work/d.wav" "$work/a.wav" "$work/b.wav")")
    rm -f "$work/d.wav"
    diff_times+=("$(wall "$audiff" --diff="$work/d.wav" "$work/a.wav" "$work/b.wav")")
done
rm -f "$work/d.wav"
cat_median=$(median "${cat_times[@]}")
diff_median=$(median "${diff_times[@]}")
printf '%-14s %-10s %-10s %-10s %-8s %-12s %-10s %-10s\n' "$bytes" "$cat_median" "$(median "${audiff_times[@]}")" \
    "$diff_median" "$(calc "$diff_median / $cat_median" 2)" "$(calc "$diff_median * 1e9 / ($bytes / 2)" 3)" \
    "$(median "${replace_times[@]}")" "$(peak_kib "$audiff" --diff="$work/d.wav" "$work/a.wav" "$work/b.wav")"
rm -f "$work/a.wav" "$work/b.wav" "$work/d.wav"

# ---------------------------------------------------------------------------------------------
# A short pair, as scripts compare thousands of clips: two 1-second 16-bit stereo WAV files at
# 44.1 kHz (176 KB each), SHORT_RUNS runs of each command in turn, the median time of one run:
# start-up is most of it. The statically linked build of the release archive (build/static/)
# is measured beside the dynamic one when it is there.
# ---------------------------------------------------------------------------------------------
short_runs=${SHORT_RUNS:-101}
static_audiff=${STATIC_AUDIFF:-$build/static/audiff}
echo
echo "== A short pair: 1 s of 16-bit stereo at 44.1 kHz per file; $short_runs runs each, medians of one run =="
make_pair $(( 44100 * 4 ))
cat "$work/a.wav" "$work/b.wav" > /dev/null
short_commands=(cat "$audiff")
[ -x "$static_audiff" ] && short_commands+=("$static_audiff")
[ -n "$baseline" ] && short_commands+=("$baseline")
declare -A short_times=()
for ((run = 0; run < short_runs; ++run)); do
    for command in "${short_commands[@]}"; do
        short_times[$command]+="$(wall "$command" "$work/a.wav" "$work/b.wav") "
    done
done
cat_short=$(median ${short_times[cat]})
printf '%-48s %-10s %-8s\n' "command" "ms a run" "x cat"
for command in "${short_commands[@]}"; do
    # shellcheck disable=SC2086 # the times are words
    run_median=$(median ${short_times[$command]})
    printf '%-48s %-10s %-8s\n' "$command" "$(calc "$run_median * 1000" 2)" "$(calc "$run_median / $cat_short" 2)"
done
rm -f "$work/a.wav" "$work/b.wav"

# ---------------------------------------------------------------------------------------------
# --align: the offset search on a 3-minute 16-bit stereo pair at 44.1 kHz (31.75 MB per file),
# against the same comparison at a given offset (--offset=0), in turn, RUNS runs each: the
# difference of the medians is the search's cost (its FFTs over 11 s of each file).
# ---------------------------------------------------------------------------------------------
echo
echo "== --align against --offset=0: 3 minutes of 16-bit stereo at 44.1 kHz per file; $runs runs each, medians =="
make_pair $(( 180 * 44100 * 4 ))
cat "$work/a.wav" "$work/b.wav" > /dev/null
offset_times=() align_times=()
for ((run = 0; run < runs; ++run)); do
    offset_times+=("$(wall "$audiff" --offset=0 "$work/a.wav" "$work/b.wav")")
    align_times+=("$(wall "$audiff" --align "$work/a.wav" "$work/b.wav")")
done
offset_median=$(median "${offset_times[@]}")
align_median=$(median "${align_times[@]}")
printf '%-12s %-12s %-14s %-16s %-16s\n' "offset s" "align s" "align - offset" "offset peak KiB" "align peak KiB"
printf '%-12s %-12s %-14s %-16s %-16s\n' "$offset_median" "$align_median" "$(calc "$align_median - $offset_median" 4)" \
    "$(peak_kib "$audiff" --offset=0 "$work/a.wav" "$work/b.wav")" "$(peak_kib "$audiff" --align "$work/a.wav" "$work/b.wav")"
rm -f "$work/a.wav" "$work/b.wav"

# ---------------------------------------------------------------------------------------------
# ACM stream: an ACM stream of ACM_SAMPLES (default 64 Mi) samples, levels 7, subblocks 64, fill
# codes 0, 3-8, 17-24, 26, 27 and 29, written by bench/make_acm_stream through the project's ACM
# stream writer, compared with a raw file of as many zero samples; at 1/16, 1/4 and the whole.
# "decode Ir/sample" takes off the cost of the same comparison of the zeros with themselves.
# ---------------------------------------------------------------------------------------------
acm_generator=$build/bench/make_acm_stream
acm_samples=${ACM_SAMPLES:-$((64 << 20))}
if [ ! -x "$acm_generator" ]; then
    echo "missing $acm_generator (built with the tests): ACM part skipped" >&2
    exit 0
fi
make_acm() {
    "$acm_generator" "$work/s.acm" "$work/z.raw" "$1" > /dev/null
}
echo
echo "== ACM (levels 7, subblocks 64) against raw zeros; $runs runs each, medians =="
printf '%-14s %-10s %-10s %-8s %-12s %-10s' "samples" "cat s" "audiff s" "x cat" "ns/sample" "peak KiB"
[ -n "$baseline" ] && printf ' %-11s %-8s %-10s' "baseline s" "x cat" "peak KiB"
echo
for fraction in 16 4 1; do
    samples=$(( acm_samples / fraction ))
    make_acm "$samples"
    time_pair "$samples" "$samples" "$work/s.acm" "$work/z.raw"
    rm -f "$work/s.acm" "$work/z.raw"
done

if [ "$callgrind_samples" -gt 0 ] && command -v valgrind > /dev/null; then
    echo
    echo "== ACM: instructions per sample (callgrind, user space, start-up included) =="
    printf '%-12s %-14s %-10s %-10s' "samples" "audiff Ir" "Ir/sample" "decode"
    [ -n "$baseline" ] && printf ' %-14s %-10s %-10s' "baseline Ir" "Ir/sample" "decode"
    [ -n "$portable" ] && printf ' %-14s %-10s %-10s' "portable Ir" "Ir/sample" "decode"
    echo
    declare -A acm_ir_at acm_base_at acm_portable_at
    for fraction in 16 4 1; do
        samples=$(( callgrind_samples / fraction ))
        make_acm "$samples"
        zeros_ir=$(instructions "$audiff" "$work/z.raw" "$work/z.raw")
        ir=$(instructions "$audiff" "$work/s.acm" "$work/z.raw")
        acm_ir_at[$fraction]=$ir
        printf '%-12s %-14s %-10s %-10s' "$samples" "$ir" "$(calc "$ir / $samples" 2)" "$(calc "($ir - $zeros_ir) / $samples" 2)"
        if [ -n "$baseline" ]; then
            base_zeros=$(instructions "$baseline" "$work/z.raw" "$work/z.raw")
            base_ir=$(instructions "$baseline" "$work/s.acm" "$work/z.raw")
            acm_base_at[$fraction]=$base_ir
            printf ' %-14s %-10s %-10s' "$base_ir" "$(calc "$base_ir / $samples" 2)" "$(calc "($base_ir - $base_zeros) / $samples" 2)"
        fi
        if [ -n "$portable" ]; then
            portable_zeros=$(instructions "$portable" "$work/z.raw" "$work/z.raw")
            portable_ir=$(instructions "$portable" "$work/s.acm" "$work/z.raw")
            acm_portable_at[$fraction]=$portable_ir
            printf ' %-14s %-10s %-10s' "$portable_ir" "$(calc "$portable_ir / $samples" 2)" "$(calc "($portable_ir - $portable_zeros) / $samples" 2)"
        fi
        echo
        rm -f "$work/s.acm" "$work/z.raw"
    done
    step=$(( callgrind_samples - callgrind_samples / 16 ))
    printf '%-12s %-14s %-10s' "marginal" "" "$(calc "(${acm_ir_at[1]} - ${acm_ir_at[16]}) / $step" 2)"
    [ -n "$baseline" ] && printf ' %-10s %-14s %-10s' "" "" "$(calc "(${acm_base_at[1]} - ${acm_base_at[16]}) / $step" 2)"
    [ -n "$portable" ] && printf ' %-10s %-14s %-10s' "" "" "$(calc "(${acm_portable_at[1]} - ${acm_portable_at[16]}) / $step" 2)"
    echo
fi

# ---------------------------------------------------------------------------------------------
# audiff-decode: the same ACM stream of ACM_SAMPLES samples decoded to a new WAV file in the work
# folder ("decode s") and over the one written before ("replace s": ext4 and others write the new
# data out when a rename replaces a file), against cat of the ACM file and cat of the written
# WAV, and audiff's own ACM path (the stream against the zeros) for comparison.
# ---------------------------------------------------------------------------------------------
decode=${DECODE:-$build/audiff-decode}
if [ -x "$decode" ]; then
echo
echo "== audiff-decode: ACM (levels 7, subblocks 64) to a WAV file; $runs runs each, medians =="
printf '%-10s %-10s %-10s %-10s %-10s %-9s %-10s %-12s %-10s %-10s\n' "samples" "cat acm s" "cat wav s" \
    "audiff s" "decode s" "x audiff" "x cat wav" "ns/sample" "replace s" "peak KiB"
make_acm "$acm_samples"
"$decode" "$work/s.acm" "$work/d.wav"
cat "$work/s.acm" "$work/z.raw" "$work/d.wav" > /dev/null
cat_acm_times=() cat_wav_times=() audiff_acm_times=() decode_times=() replace_times=()
for ((run = 0; run < runs; ++run)); do
    cat_acm_times+=("$(wall cat "$work/s.acm")")
    cat_wav_times+=("$(wall cat "$work/d.wav")")
    audiff_acm_times+=("$(wall "$audiff" "$work/s.acm" "$work/z.raw")")
    replace_times+=("$(wall "$decode" "$work/s.acm" "$work/d.wav")")
    rm -f "$work/d.wav"
    decode_times+=("$(wall "$decode" "$work/s.acm" "$work/d.wav")")
done
decode_median=$(median "${decode_times[@]}")
audiff_acm_median=$(median "${audiff_acm_times[@]}")
cat_wav_median=$(median "${cat_wav_times[@]}")
rm -f "$work/d.wav"
printf '%-10s %-10s %-10s %-10s %-10s %-9s %-10s %-12s %-10s %-10s\n' "$acm_samples" \
    "$(median "${cat_acm_times[@]}")" "$cat_wav_median" "$audiff_acm_median" "$decode_median" \
    "$(calc "$decode_median / $audiff_acm_median" 2)" "$(calc "$decode_median / $cat_wav_median" 2)" \
    "$(calc "$decode_median * 1e9 / $acm_samples" 3)" "$(median "${replace_times[@]}")" \
    "$(peak_kib "$decode" "$work/s.acm" "$work/d.wav")"
rm -f "$work/s.acm" "$work/z.raw" "$work/d.wav"
else
    echo "missing $decode: the decode row is skipped" >&2
fi
