#!/usr/bin/env bash
# The README runner runs what is marked runnable, and only that, in the promised surroundings,
# and fails on a failing command, a failing pipe, other output, or no example at all.
# Usage: runner_test.sh RUNNER
set -euo pipefail
runner=$1
work_dir=$(mktemp -d "${TMPDIR:-/tmp}/audiff-runner.XXXXXX")
trap 'rm -rf "$work_dir"' EXIT

# A source tree with a sample and a build directory with a stand-in for the tool.
mkdir -p "$work_dir/source/samples" "$work_dir/build"
echo "sample data" >"$work_dir/source/samples/tone.txt"
printf '#!/bin/sh\nprintf "compared\\t%%s\\n" "$*"\n' >"$work_dir/build/audiff"
chmod +x "$work_dir/build/audiff"

fence='```'
passing="Set-up:

${fence}sh
exit 1
${fence}

${fence}sh runnable
audiff a.wav b.wav
./build/audiff c.wav
cat samples/tone.txt
test \"\$AUDIFF_SOURCE\" = \"$work_dir/source\"
test \"\$AUDIFF_BUILD\" = \"$work_dir/build\"
test \"\$(ls -A | sort | tr '\\n' ' ')\" = 'build samples '
echo made >new.txt
${fence}

${fence}text output
compared	a.wav b.wav
compared        c.wav
sample data
${fence}

${fence}sh runnable
test ! -e new.txt
${fence}
"
failed=0
check() { # check NAME EXPECTED_STATUS LINE_PATTERN README_TEXT
    printf '%s' "$4" >"$work_dir/README.md"
    local status=0
    bash "$runner" "$work_dir/README.md" "$work_dir/source" "$work_dir/build" >"$work_dir/log" 2>&1 || status=$?
    if [ "$status" -ne "$2" ] || ! grep -qE -- "$3" "$work_dir/log"; then
        echo "FAIL: $1: status $status, wanted $2 and a line matching \"$3\":" >&2
        cat "$work_dir/log" >&2
        failed=1
    else
        echo "ok: $1"
    fi
}
check "runnable examples pass" 0 "^ok: 2 runnable examples" "$passing"
check "the output block is compared" 0 "^ok: example 1 .*, output as shown$" "$passing"
check "no runnable example" 1 "0 runnable examples" "${fence}sh
true
${fence}
"
check "a failing command in the middle" 1 "exits with status 1" "${fence}sh runnable
false
true
${fence}
"
check "a failing pipe" 1 "exits with status 1" "${fence}sh runnable
false | cat
${fence}
"
check "other output than shown" 1 "prints other output" "${fence}sh runnable
audiff x
${fence}
${fence}text output
compared	y
${fence}
"
check "an output block after text belongs to no example" 0 "^ok: example 1 \\([^)]*\\)$" "${fence}sh runnable
echo hello
${fence}
Then:
${fence}text output
goodbye
${fence}
"
exit "$failed"
