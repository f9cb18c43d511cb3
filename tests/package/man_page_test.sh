#!/usr/bin/env bash
# A manual page renders without a single warning, has its sections, and agrees with its tool
# on the first line that --version prints (audiff's banner) and on every diagnostic text.
# Usage: man_page_test.sh PAGE TOOL MESSAGES[:MESSAGES...] [EXTRA_SECTION...]
# where each MESSAGES is a header, all of whose texts count, or HEADER@NAMESPACE[,NAMESPACE...],
# of which only the texts inside those namespaces count.
set -euo pipefail
page=$1 audiff=$2 messages_header=$3
shift 3
extra_sections=("$@")
source "$(dirname "$0")/fixtures.sh"
make_work_dir
require groff groff-base
export LC_ALL=C.UTF-8
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# groff prints its warnings on standard error; -ww turns all of them on.
if ! groff -man -Tutf8 -ww -z "$page" 2>"$work_dir/groff.err" || [ -s "$work_dir/groff.err" ]; then
    fail "groff -man -Tutf8 -ww warns about $page:"
    cat "$work_dir/groff.err" >&2
fi
# The way a reader sees it, when man is installed.
if command -v man >/dev/null; then
    if ! MANWIDTH=80 man --warnings -l "$page" >/dev/null 2>"$work_dir/man.err" || [ -s "$work_dir/man.err" ]; then
        fail "man --warnings -l warns about $page:"
        cat "$work_dir/man.err" >&2
    fi
fi

groff -man -Tutf8 -P-cbou "$page" >"$work_dir/page.txt" 2>/dev/null
for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' DIAGNOSTICS EXAMPLES ${extra_sections[@]+"${extra_sections[@]}"}; do
    grep -qx "$section" "$work_dir/page.txt" || fail "the page has no section $section"
done

status=0
"$audiff" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "$(basename "$audiff") without arguments exits with $status, not 2"
"$audiff" --version >"$work_dir/version.out" 2>/dev/null || true
banner=$(head -n 1 "$work_dir/version.out")
[ -n "$banner" ] || fail "$(basename "$audiff") --version prints nothing"
grep -qF -- "$banner" "$work_dir/page.txt" || fail "the page does not show the first line of --version: $banner"

# The quoted texts of one MESSAGES argument, one a line. A namespace runs from its
# "namespace NAME {" line to its "} // namespace NAME" line.
texts_of() {
    local header=${1%%@*} names=
    if [[ $1 == *@* ]]; then names=${1#*@}; fi
    if [ ! -r "$header" ]; then
        fail "there is no header $header"
        return
    fi
    if [ -z "$names" ]; then
        cp "$header" "$work_dir/selected.h"
    elif ! awk -v names=",$names," '
            $1 == "namespace" && $3 == "{" { inside = index(names, "," $2 ",") > 0; found[$2] = 1 }
            inside { print }
            $1 == "}" && $3 == "namespace" { inside = 0 }
            END { n = split(names, wanted, ",")
                  for (i = 1; i <= n; ++i) if (wanted[i] != "" && !(wanted[i] in found)) exit 1 }' \
            "$header" >"$work_dir/selected.h"; then
        fail "$header lacks one of the namespaces $names"
        return
    fi
    grep -o '"[^"]*"' "$work_dir/selected.h" | sed 's/^"//; s/"$//; s/\\n$//' || fail "$1 holds no text"
}

# Every text of the diagnostics headers is described on the page, where a long one may be
# broken across lines.
tr -s ' \n' '  ' <"$work_dir/page.txt" >"$work_dir/page-folded.txt"
IFS=: read -ra headers <<<"$messages_header"
for header in "${headers[@]}"; do
    texts_of "$header" >"$work_dir/texts"
    while IFS= read -r text; do
        grep -qF -- "$text" "$work_dir/page-folded.txt" || fail "the page does not mention the diagnostic \"$text\""
    done <"$work_dir/texts"
done

[ "$failed" -eq 0 ] && echo "ok: $page renders cleanly and matches the tool"
exit "$failed"
