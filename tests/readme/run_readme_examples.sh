#!/usr/bin/env bash
# Runs the shell examples of a README that are marked as runnable, so that they cannot rot.
#
# Usage: run_readme_examples.sh README SOURCE_DIR BUILD_DIR
#
# A runnable example is a fenced block whose opening line is exactly ```sh runnable (fences start
# in the first column and close with ```). Each one runs on its own, as a script of
# `bash -e -o pipefail`, in a fresh empty directory that holds a link `build` to BUILD_DIR and a
# link to every top-level entry of SOURCE_DIR except .git and build directories, so a command
# written as if typed at the top of a clone after the set-up (./build/audiff samples/x.wav ...)
# runs as it stands. Its environment has:
#   AUDIFF_SOURCE  the absolute path of the source tree
#   AUDIFF_BUILD   the absolute path of the build directory
#   PATH           with the directory of the built audiff in front
# If the next fenced block after it (with only blank lines between) opens with exactly
# ```text output, the example's standard output must equal that block, tabs expanded on both sides.
# The run fails when an example fails or prints something else, and when there is none.
set -euo pipefail
readme=$1
source_dir=$(cd "$2" && pwd -P)
build_dir=$(cd "$3" && pwd -P)

[ -f "$readme" ] || { echo "FAIL: no $readme" >&2; exit 1; }
work_dir=$(mktemp -d "${TMPDIR:-/tmp}/audiff-readme.XXXXXX")
trap 'rm -rf "$work_dir"' EXIT

# Splits the README into example.N.sh, example.N.line (where its code starts) and, when an
# output block follows, example.N.expected.
awk -v dir="$work_dir" '
    # pending: the example whose block closed last, while only blank lines have followed it.
    in_block && /^```[ \t]*$/ { close(file); in_block = 0; pending = closing; next }
    in_block { print > file; next }
    /^```/ {
        info = substr($0, 4)
        sub(/[ \t]+$/, "", info)
        closing = 0
        file = "/dev/null"
        if (info == "sh runnable") {
            n++
            closing = n
            file = dir "/example." n ".sh"
            print NR + 1 > (dir "/example." n ".line")
            close(dir "/example." n ".line")
        } else if (info == "text output" && pending) {
            file = dir "/example." pending ".expected"
        }
        printf "" > file
        in_block = 1
        pending = 0
        next
    }
    /^[ \t]*$/ { next }
    { pending = 0 }
    END {
        if (in_block) { print "FAIL: a fenced block is not closed" > "/dev/stderr"; exit 1 }
        print n + 0 > (dir "/count")
    }
' "$readme"
count=$(cat "$work_dir/count")
if [ "$count" -eq 0 ]; then
    echo "FAIL: $readme has 0 runnable examples (fenced blocks opened with \`\`\`sh runnable)" >&2
    exit 1
fi

failed=0
for ((i = 1; i <= count; i++)); do
    line=$(cat "$work_dir/example.$i.line")
    run_dir=$work_dir/run.$i
    mkdir "$run_dir"
    for entry in "$source_dir"/* "$source_dir"/.[!.]*; do
        [ -e "$entry" ] || continue
        case ${entry##*/} in .git | build | build-*) continue ;; esac
        ln -s "$entry" "$run_dir/${entry##*/}"
    done
    ln -s "$build_dir" "$run_dir/build"
    status=0
    (cd "$run_dir" && AUDIFF_SOURCE=$source_dir AUDIFF_BUILD=$build_dir PATH="$build_dir:$PATH" \
        bash -e -o pipefail "$work_dir/example.$i.sh") >"$work_dir/example.$i.out" 2>"$work_dir/example.$i.err" \
        || status=$?
    if [ "$status" -ne 0 ]; then
        echo "FAIL: example $i ($readme line $line) exits with status $status:" >&2
        sed 's/^/    | /' "$work_dir/example.$i.sh" >&2
        cat "$work_dir/example.$i.out" "$work_dir/example.$i.err" >&2
        failed=1
    elif [ -f "$work_dir/example.$i.expected" ] \
        && ! cmp -s <(expand "$work_dir/example.$i.expected") <(expand "$work_dir/example.$i.out"); then
        echo "FAIL: example $i ($readme line $line) prints other output than the README shows (- README, + run):" >&2
        diff -u <(expand "$work_dir/example.$i.expected") <(expand "$work_dir/example.$i.out") >&2 || true
        failed=1
    else
        checked=""
        [ -f "$work_dir/example.$i.expected" ] && checked=", output as shown"
        echo "ok: example $i ($readme line $line)$checked"
    fi
done
[ "$failed" -eq 0 ] && echo "ok: $count runnable examples of $readme"
exit "$failed"
