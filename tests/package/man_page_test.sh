#!/usr/bin/env bash
# A manual page renders without a single warning, has its sections, and agrees with its tool
# on the first line that --version prints (audiff's banner) and on every diagnostic text.
# Usage: man_page_test.sh PAGE TOOL MESSAGES_HEADER[:MESSAGES_HEADER...] [EXTRA_SECTION...]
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

# Every text of the diagnostics header is described on the page, where a long one may be broken
# across lines.
tr -s ' \n' '  ' <"$work_dir/page.txt" >"$work_dir/page-folded.txt"
while IFS= read -r text; do
    grep -qF -- "$text" "$work_dir/page-folded.txt" || fail "the page does not mention the diagnostic \"$text\""
done < <(IFS=: read -ra headers <<<"$messages_header"; grep -ho '"[^"]*"' "${headers[@]}" | sed 's/^"//; s/"$//; s/\\n$//')

[ "$failed" -eq 0 ] && echo "ok: $page renders cleanly and matches the tool"
exit "$failed"
